#!/usr/bin/env bash
# A long soak of the real console: kv under Xvfb checks 200 tasks of the six kinds against real
# servers on loopback while module processes are killed, servers stop and come back and the
# program folder's filesystem fills up; then runs done, results lost, log lines lost, alert
# mails lost and the console's memory are printed. Exits non-zero when anything was lost.
#   bench/soak.sh [seconds] [build-dir]      (seconds: or SOAK_SECONDS, default 3600)
#   SOAK_SEED=N repeats the disturbances of an earlier run; SOAK_KEEP=DIR keeps its logs.
# Runs as root (tmpfs mount, nft, dovecot, raw ICMP). Not part of bench/run.sh: it is long.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
kv_install_packages "${kv_build_packages[@]}" "${kv_test_packages[@]}"
duration=${1:-${SOAK_SECONDS:-3600}}
build=${2:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON \
    -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kv kvsmail kvping kvport kvhtml kvftp kvsmtp kvpop3

state=$(mktemp /tmp/kvsoak-state.XXXXXX)
driver=0
# Whatever the driver could not clean up (killed itself, say): its processes, mount and table.
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ "$driver" -gt 0 ] && kill -0 "$driver" 2>/dev/null; then
        kill -TERM "$driver" 2>/dev/null || true
        wait "$driver" 2>/dev/null || true
    fi
    if [ -s "$state" ]; then
        local key value
        while IFS='=' read -r key value; do
            case "$key" in
                pids)
                    for pid in $value; do
                        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
                    done
                    ;;
                table) if [ -n "$value" ]; then nft delete table ip "$value" 2>/dev/null || true; fi ;;
                mount) if [ -n "$value" ]; then umount "$value" 2>/dev/null || true; fi ;;
                work) if [ -n "$value" ] && [ -d "$value" ]; then rm -rf "$value"; fi ;;
            esac
        done <"$state"
    fi
    rm -f "$state"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

args=(--build "$build" --duration "$duration" --state "$state")
[ -n "${SOAK_SEED:-}" ] && args+=(--seed "$SOAK_SEED")
[ -n "${SOAK_KEEP:-}" ] && args+=(--keep "$SOAK_KEEP")
/usr/bin/python3 "$here/bench/soak.py" "${args[@]}" &
driver=$!
wait "$driver"
