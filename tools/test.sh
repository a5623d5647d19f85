#!/usr/bin/env bash
# Sets up a fresh machine, builds every test and runs them all through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
run_start=$SECONDS
build="$root/build"
jobs="$(nproc)"

"$root/tools/setup.sh"

# Each configuration prints how long it took, so that the run's budget stays visible.
section_start=$SECONDS
section_done() { echo "== $1 took $((SECONDS - section_start)) s"; section_start=$SECONDS; }

echo "== Release build and tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs"
section_done "Release"

echo "== Windows: the cross-built module and its tests under Wine"
"$root/tools/build-windows.sh"
ctest --test-dir "$root/build-windows" --no-tests=error --output-on-failure
section_done "Windows"

# The aarch64 build needs the Release build's renderer and presets to compare with.
echo "== Linux on ARM: the aarch64 cross build and its tests under QEMU"
"$root/tools/build-arm64.sh"
ctest --test-dir "$root/build-arm64" --no-tests=error --output-on-failure -j "$jobs"
section_done "Linux on ARM"

# One clang configuration serves the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer and the fuzzers: every object also carries libFuzzer's coverage
# instrumentation, so the framework is compiled for both once. Clang compiles the framework
# with these sanitizers in about a third of the time GCC takes.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: the whole test suite"
san="$root/build-sanitize"
cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVANE_SANITIZERS=address,undefined,fuzzer-no-link -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$san"
# LeakSanitizer scans the threads' dynamic thread-local blocks, which it learns of by intercepting
# __tls_get_addr; clang 14's runtime keeps the range of such a block of a bundle the test has
# unloaded, and its tracer can crash reading it ("Tracer caught signal 11") after a test passed.
# Without the interception those blocks are not scanned as roots, which could only add reports,
# never hide a leak.
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$san" --no-tests=error --output-on-failure -j "$jobs"
section_done "AddressSanitizer and UndefinedBehaviorSanitizer"

echo "== libFuzzer: the state reader alone and restoring through the processor, side by side, seeded with the committed states, then the file renderer's input side"
# Half a minute each, on fresh corpora. tools/fuzz-long.sh runs the same targets for millions of
# inputs.
rm -rf "$san/corpus-state_reader_fuzzer" "$san/corpus-state_fuzzer" "$san/corpus-render_input_fuzzer"
"$root/tools/fuzz-state.sh" "$san" "" 1 -max_total_time=30 -max_total_time=30
"$root/tools/fuzz-render.sh" "$san" "" 1 -max_total_time=30
section_done "libFuzzer"

# Only the programs that race the audio thread against the host's threads are built here.
echo "== ThreadSanitizer: the audio thread against the host's message thread"
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_SANITIZERS=thread \
  -DHALVANE_BUILD_TOOLS=OFF -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan" --target robustness_concurrency_tests halvane_clap_module_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "$tsan/tests/robustness/robustness_concurrency_tests"
# And the CLAP module's audio thread against the host's main thread (and its other checks).
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "$tsan/tests/clap/halvane_clap_module_tests"
section_done "ThreadSanitizer"

echo "== The whole test command took $((SECONDS - run_start)) s"
