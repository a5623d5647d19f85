#!/usr/bin/env bash
# Sets up a fresh machine, builds the Halvane VST3 module and installs it where Linux hosts look.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target Halvane_VST3

bundle="$build/Halvane_artefacts/Release/VST3/Halvane.vst3"
vst3_dir="$HOME/.vst3"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Halvane.vst3"
cp -R "$bundle" "$vst3_dir/"
echo "Halvane.vst3 installed in $vst3_dir/Halvane.vst3"
