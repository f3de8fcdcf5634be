#!/bin/bash
# Runs every fuzz target for a bounded time over a copy of its committed seed corpus.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Prints each target's run time and number of executions; fails on any crash, sanitizer
# report or time-out, leaving the reproducer in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2

# target and its largest input: enough key strokes or line events for whole sessions
targets=(
    "fuzz_state_load 512"
    "fuzz_link 2048"
    "fuzz_editor 1024"
    "fuzz_profile 4096"
    "fuzz_keys 512"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/kq57-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
failed=0

for entry in "${targets[@]}"; do
    read -r name maxlen <<<"$entry"
    binary="$build/fuzz/$name"
    if [ ! -x "$binary" ]; then
        echo "$name: not built ($binary missing)" >&2
        failed=1
        continue
    fi
    corpus="$work/$name"
    mkdir -p "$corpus" "$work/artifacts-$name"
    cp "$root/fuzz/corpus/$name/"* "$corpus/"
    log="$work/$name.log"
    start=$(date +%s.%N)
    status=0
    (cd "$work" && "$binary" -max_total_time="$seconds" -max_len="$maxlen" -timeout=30 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts-$name/" "$corpus" >"$log" 2>&1) || status=$?
    end=$(date +%s.%N)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    if [ "$status" -ne 0 ]; then
        echo "$name: FAILED after ${elapsed} s (exit status $status)"
        grep -E "ERROR|SUMMARY|^fuzz_|runtime error|deadly signal|timeout" "$log" | head -n 20 || true
        mkdir -p "$artifacts"
        cp "$work/artifacts-$name/"* "$artifacts/" 2>/dev/null || true
        echo "$name: reproducer(s) in $artifacts; full log follows (last 40 lines)"
        tail -n 40 "$log"
        failed=1
        continue
    fi
    echo "$name: ran ${elapsed} s, ${runs:-?} executions"
done

if [ "$failed" -ne 0 ]; then
    echo "fuzzing found a failure" >&2
    exit 1
fi
