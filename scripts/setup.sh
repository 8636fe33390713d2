#!/usr/bin/env bash
# Takes a fresh Debian 12 machine to a running console: installs what is missing, builds every
# program into build/Korvane/, registers every module in the settings store and starts kv.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/packages.sh"
kv_install_packages "${kv_build_packages[@]}"

build=${KV_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF
cmake --build "$build"

program_dir="$build/Korvane"
mkdir -p "$program_dir/alarm" "$program_dir/log" "$program_dir/work"
for module in kvping kvport kvhtml kvftp kvsmtp kvpop3; do
    if [ -x "$program_dir/$module" ]; then
        "$program_dir/$module" /install /s
        echo "registered $module"
    fi
done
echo "Program directory ready: $program_dir"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here: start the console from a desktop session with $program_dir/kv"
    exit 0
fi
# Detached from this shell; a second start only brings the running console to the front.
nohup "$program_dir/kv" >/dev/null 2>&1 &
echo "Console started: $program_dir/kv"
