#!/usr/bin/env bash
# Draws the pictures of the sound into docs/plots: every mode's voice delays over 10 s and its wet
# spectrum for a 440 Hz tone, from the engine alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target halvane-plots
"$build/tools/halvane-plots" "$root/docs/plots"
