#!/usr/bin/env bash
# Runs the two saved-state fuzz targets of a sanitizer build side by side, a core each, at low
# priority, seeded with the committed states: the state reader alone and restoring through the
# whole processor. Any crash, sanitizer report, leak or input slower than 10 s ends the run with a
# non-zero status. A fixed seed makes every run walk the same inputs, so a result repeats.
#
#   tools/fuzz-state.sh BUILD PREFIX SEED "READER_LIMIT" "PROCESSOR_LIMIT"
#
# Each target keeps its corpus in BUILD/PREFIXcorpus-TARGET, logs to BUILD/PREFIXTARGET.log and
# leaves a failing input as BUILD/PREFIXTARGET-*. A limit is libFuzzer's, e.g. -runs=1000000 or
# -max_total_time=30.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1" prefix="$2" seed="$3"
declare -A limit=([state_reader_fuzzer]="$4" [state_fuzzer]="$5")

fuzz() {
  local target="$1" start=$SECONDS
  local corpus="$build/${prefix}corpus-$target"
  mkdir -p "$corpus"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 10 "$build/tests/fuzz/$target" -seed="$seed" "${limit[$target]}" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$build/$prefix$target-" -print_final_stats=1 \
    "$corpus" "$root/tests/data/states" "$root/tests/data/damaged-states"
  echo "== $target: clean in $((SECONDS - start)) s"
}

declare -A running
for target in state_reader_fuzzer state_fuzzer; do
  fuzz "$target" >"$build/$prefix$target.log" 2>&1 &
  running[$target]=$!
done

status=0
for target in state_reader_fuzzer state_fuzzer; do
  if wait "${running[$target]}"; then
    echo "-- $target"
    grep '^Done\|^stat::\|^== ' "$build/$prefix$target.log"
  else
    status=1
    echo "-- $target found a fault (input in $build/$prefix$target-*):"
    tail -n 60 "$build/$prefix$target.log"
  fi
done
exit "$status"
