#!/usr/bin/env bash
# Runs the file renderer's input fuzz target of a sanitizer build at low priority, seeded with the
# committed small files of every kind the renderer reads (tests/data/render-inputs: WAV, RF64,
# AIFF and AIFC encodings, a timeline, command lines). Any crash, sanitizer report, leak, input
# slower than 10 s or allocation past 2 GB ends the run with a non-zero status. A fixed seed makes
# every run walk the same inputs, so a result repeats.
#
#   tools/fuzz-render.sh BUILD PREFIX SEED LIMIT
#
# The target keeps its corpus in BUILD/PREFIXcorpus-render_input_fuzzer, logs to
# BUILD/PREFIXrender_input_fuzzer.log and leaves a failing input as BUILD/PREFIXrender_input_fuzzer-*.
# The limit is libFuzzer's, e.g. -runs=1000000 or -max_total_time=30.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -ne 4 ]; then
  echo "usage: $0 BUILD PREFIX SEED LIMIT" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" prefix="$2" seed="$3" limit="$4"
target=render_input_fuzzer
program="$build/tests/fuzz/$target"
corpus="$build/${prefix}corpus-$target"
log="$build/$prefix$target.log"

if [ ! -x "$program" ]; then
  echo "-- $target is not built: $program is missing" >&2
  exit 1
fi
mkdir -p "$corpus"

start=$SECONDS
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  nice -n 10 "$program" -seed="$seed" "$limit" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tests/fuzz/render.dict" -artifact_prefix="$build/$prefix$target-" -print_final_stats=1 \
  "$corpus" "$root/tests/data/render-inputs" >"$log" 2>&1
status=$?

if [ "$status" -eq 0 ]; then
  echo "-- $target: clean in $((SECONDS - start)) s"
  grep '^Done\|^stat::' "$log"
else
  echo "-- $target found a fault, status $status (input in $build/$prefix$target-*):"
  tail -n 60 "$log"
fi
exit "$status"
