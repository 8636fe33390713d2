#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all, printing the figures.
#   bench/run.sh [build-dir]
# The benchmarks are built with the tests off; the fixtures the scheduler and console benches
# borrow from the tests are built by bench/CMakeLists.txt then. The scheduler runs take about
# five minutes.
# The long soak of the console (bench/soak.sh [seconds], an hour by default) is not run here.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/packages.sh"
# check_tcp is the yardstick for a whole kvport run.
kv_install_packages "${kv_build_packages[@]}" monitoring-plugins-basic
# fping and check_icmp (in monitoring-plugins-basic) are the yardsticks for a kvping echo.
kv_install_packages fping
# check_http and check_curl are the yardsticks for a whole kvhtml run.
kv_install_packages monitoring-plugins-standard liburiparser1 openssl
# pyftpdlib serves the files of the kvftp benchmark; curl and check_ftp are its yardsticks.
kv_install_packages python3-pyftpdlib curl
# aiosmtpd and dovecot serve the mail benches; check_smtp and check_pop are the yardsticks.
kv_install_packages python3-aiosmtpd dovecot-core dovecot-pop3d
build=${1:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON \
    -DKV_BUILD_TESTS=OFF
cmake --build "$build"
for bench in "$build"/bench/*_bench; do
    name=$(basename "$bench")
    case "$name" in
        scheduler_bench)
            # The many-task cases: 1,000 tasks at Interval 1, 10,000 at Interval 5.
            for args in "1000 150 1" "10000 150 5"; do
                echo "== $name $args"
                # shellcheck disable=SC2086
                "$bench" $args
            done
            ;;
        *)
            echo "== $name"
            "$bench"
            ;;
    esac
done
