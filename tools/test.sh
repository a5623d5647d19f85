#!/usr/bin/env bash
# Sets up a fresh machine, builds every test and runs them all through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
jobs="$(nproc)"

"$root/tools/setup.sh"

echo "== Release build and tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
