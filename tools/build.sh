#!/usr/bin/env bash
# Sets up a fresh machine, builds the Halvane VST3 and CLAP modules, the standalone app and the
# file renderer, installs them where Linux hosts and shells look, and renders a demo through every
# mode.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target Halvane_VST3 Halvane_CLAP Halvane_Standalone halvane-render halvane-demo-input \
  halvane_factory_presets

artefacts="$build/Halvane_artefacts/Release"
vst3_dir="$HOME/.vst3"
clap_dir="$HOME/.clap"
preset_dir="$vst3_dir/presets/Corvessa/Halvane"
bin_dir="$HOME/.local/bin"
mkdir -p "$vst3_dir" "$clap_dir" "$bin_dir" "$(dirname "$preset_dir")"

# Each install copies beside its target first and then swaps it in, so that a second install
# replaces the first whole and an interrupted one leaves the previous install working.
install_bundle() {
  local source="$1" target="$2"
  rm -rf "$target.new"
  cp -R "$source" "$target.new"
  rm -rf "$target"
  mv "$target.new" "$target"
}

install_program() {
  local source="$1" target="$2"
  install -m 755 "$source" "$target.new"
  mv -f "$target.new" "$target"
}

install_bundle "$artefacts/VST3/Halvane.vst3" "$vst3_dir/Halvane.vst3"
install_bundle "$build/presets/Halvane" "$preset_dir"
install_program "$artefacts/CLAP/Halvane.clap" "$clap_dir/Halvane.clap"
install_program "$artefacts/Standalone/Halvane" "$bin_dir/halvane"
install_program "$build/tools/halvane-render" "$bin_dir/halvane-render"
echo "Halvane.vst3 installed in $vst3_dir/Halvane.vst3, its factory presets in $preset_dir"
echo "Halvane.clap installed in $clap_dir/Halvane.clap"
echo "Standalone app installed as $bin_dir/halvane, file renderer as $bin_dir/halvane-render"
case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *) echo "($bin_dir is not on your PATH; add it to run them by name)" ;;
esac

# A short strummed-chord demo, generated here so that nothing is downloaded, through each mode.
demo="$root/demo"
mkdir -p "$demo"
"$build/tools/halvane-demo-input" "$demo/chords-dry.wav" --seconds 12 >/dev/null
for mode in coil dynamo generator; do
  "$bin_dir/halvane-render" "$demo/chords-dry.wav" "$demo/chords-$mode.wav" --mode "$mode"
done
"$bin_dir/halvane-render" "$demo/chords-dry.wav" "$demo/chords-timeline.wav" \
  --timeline "$root/tools/render/demo-timeline.txt"

# And once through every factory preset, named after it in lower case with dashes.
rm -rf "$demo/presets"
mkdir -p "$demo/presets"
for preset in "$preset_dir"/*.vstpreset; do
  name="$(basename "$preset" .vstpreset)"
  slug="$(echo "$name" | tr '[:upper:] ' '[:lower:]-')"
  "$bin_dir/halvane-render" "$demo/chords-dry.wav" "$demo/presets/chords-$slug.wav" --preset "$preset"
done
echo "Demo renders in $demo: chords-dry.wav (input), chords-coil.wav, chords-dynamo.wav, chords-generator.wav," \
  "chords-timeline.wav (the knobs, the lever and the switch moving), and one per factory preset in presets/"
