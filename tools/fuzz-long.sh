#!/usr/bin/env bash
# The long fuzzing run: ten million inputs of the state reader alone and one million of restoring
# through the whole processor, side by side (tools/fuzz-state.sh), then five million of the file
# renderer's input side (tools/fuzz-render.sh). Run it before changing anything
# that reads saved state. It uses the test command's sanitizer build (build-sanitize). The corpora
# are kept in build-sanitize/long-corpus-* and grow from run to run; each target logs to
# build-sanitize/long-TARGET.log; a crash leaves its input in build-sanitize/long-TARGET-* and ends
# the run with a non-zero status.
#
#   tools/fuzz-long.sh [READER_RUNS [PROCESSOR_RUNS [SEED [RENDER_INPUT_RUNS]]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz="$root/build-sanitize"
reader_runs="${1:-10000000}"
processor_runs="${2:-1000000}"
seed="${3:-1}"
render_input_runs="${4:-5000000}"

cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVANE_SANITIZERS=address,undefined,fuzzer-no-link -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz" --target state_reader_fuzzer state_fuzzer render_input_fuzzer

"$root/tools/fuzz-state.sh" "$fuzz" long- "$seed" -runs="$reader_runs" -runs="$processor_runs"
"$root/tools/fuzz-render.sh" "$fuzz" long- "$seed" -runs="$render_input_runs"
