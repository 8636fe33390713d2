#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build: first each input that ever made it fail (fuzz/crashes/,
# kept as regression cases), then a fixed time of fuzzing from its seed corpus (fuzz/corpus/).
#   fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The targets' scratch files go with the rest.
export TMPDIR="$work"
failed=0
for binary in "$build"/fuzz/fuzz_*; do
    [ -x "$binary" ] || continue
    target=$(basename "$binary")
    crashes="$here/crashes/$target"
    if [ -d "$crashes" ] && [ -n "$(ls -A "$crashes")" ]; then
        echo "== $target: saved crash inputs"
        if ! "$binary" -rss_limit_mb=2048 "$crashes"/* >"$work/$target.regression.log" 2>&1; then
            tail -n 40 "$work/$target.regression.log"
            failed=1
        fi
    fi
    echo "== $target: ${seconds} s"
    mkdir -p "$work/$target"
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are. A fixed
    # seed makes a run a prefix of any longer run with the same seed, so CI explores nothing
    # that a longer run here has not; a different seed is for hunting.
    if ! "$binary" -seed="${KV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" \
        "$here/corpus/$target" >"$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        echo "failing input (add it to fuzz/crashes/$target/ once fixed):"
        ls "$work/$target-"* 2>/dev/null || true
        failed=1
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/$target.log" || true
done
exit $failed
