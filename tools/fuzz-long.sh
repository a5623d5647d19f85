#!/usr/bin/env bash
# The long fuzzing run: ten million inputs of the state reader alone and one million of restoring
# through the whole processor, the two side by side (a core each), at low priority. Run it before
# changing anything that reads saved state. It uses the test command's sanitizer build
# (build-sanitize). The corpora are kept in build-sanitize/long-corpus-* and grow from run to run;
# each target logs to build-sanitize/long-TARGET.log; a crash leaves its input in
# build-sanitize/long-TARGET-* and ends the run with a non-zero status.
#
#   tools/fuzz-long.sh [READER_RUNS [PROCESSOR_RUNS [SEED]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz="$root/build-sanitize"
reader_runs="${1:-10000000}"
processor_runs="${2:-1000000}"
seed="${3:-1}"

cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVANE_SANITIZERS=address,undefined,fuzzer-no-link -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz" --target state_reader_fuzzer state_fuzzer

run() {
  local target="$1" runs="$2" start=$SECONDS
  local corpus="$fuzz/long-corpus-$target"
  mkdir -p "$corpus"
  echo "== $target: $runs inputs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 10 "$fuzz/tests/fuzz/$target" -seed="$seed" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$fuzz/long-$target-" -print_final_stats=1 \
    "$corpus" "$root/tests/data/states" "$root/tests/data/damaged-states"
  echo "== $target: $runs inputs clean in $((SECONDS - start)) s"
}

run state_reader_fuzzer "$reader_runs" >"$fuzz/long-state_reader_fuzzer.log" 2>&1 &
reader=$!
run state_fuzzer "$processor_runs" >"$fuzz/long-state_fuzzer.log" 2>&1 &
processor=$!
status=0
wait "$reader" || status=1
wait "$processor" || status=1
tail -n 1 "$fuzz/long-state_reader_fuzzer.log" "$fuzz/long-state_fuzzer.log"
exit "$status"
