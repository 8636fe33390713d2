#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/packages.sh"
kv_install_packages "${kv_build_packages[@]}" "${kv_test_packages[@]}"

build=${KV_TEST_BUILD_DIR:-$here/build-test}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
