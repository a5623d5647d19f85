#!/usr/bin/env bash
# Renders the same files with the Linux build's halvane-render and with halvane-render.exe under
# Wine, in every mode, mono and stereo, with the knobs moving through a timeline, and fails unless
# every output file is the same byte for byte. Every step says what failed.
#   compare-renders.sh NATIVE_RENDER NATIVE_DEMO_INPUT WINDOWS_RENDER_EXE
set -uo pipefail
native="$1" demo_input="$2" windows="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-steps.sh" || { echo "FAILED: cannot read $here/wine-steps.sh" >&2; exit 1; }
require_file "the Linux build's renderer (build the Linux build in build/ first)" "$native"
require_file "the Linux build's demo input generator (build the Linux build in build/ first)" "$demo_input"
require_file "the Windows renderer" "$windows"
work="$(mktemp -d)" || fail "cannot make a scratch folder"
trap 'rm -rf "$work"' EXIT

step "making the stereo input" "$demo_input" "$work/stereo.wav" --seconds 2 --rate 48000 >/dev/null
step "making the mono input" "$demo_input" "$work/mono.wav" --seconds 2 --rate 44100 --mono >/dev/null
cat > "$work/timeline.txt" <<'TIMELINE' || fail "cannot write the timeline"
0 field 0.9
0.3 mix 0.3
0.5 current 0.8
0.7 flux 0.95
0.9 induction 0.2
1.1 active off
1.2 active on
1.4 mode dynamo
1.7 mode generator
TIMELINE

timeline="$(windows_path "$work/timeline.txt")" || exit 1
failures=0
for input in stereo mono; do
  input_path="$(windows_path "$work/$input.wav")" || exit 1
  for mode in coil dynamo generator; do
    name="$input-$mode"
    arguments=(--mode "$mode" --induction 1 --timeline)
    step "the Linux renderer on $name" \
      "$native" "$work/$input.wav" "$work/$name-linux.wav" "${arguments[@]}" "$work/timeline.txt" >/dev/null
    output_path="$(windows_path "$work/$name-windows.wav")" || exit 1
    step "the Windows renderer under Wine on $name" \
      timeout 120 "$here/wine-run.sh" "$windows" "$input_path" "$output_path" "${arguments[@]}" "$timeline" >/dev/null
    if cmp -s "$work/$name-linux.wav" "$work/$name-windows.wav"; then
      echo "same bytes: $name ($(stat -c %s "$work/$name-linux.wav") bytes)"
    else
      echo "DIFFERENT: $name" >&2
      failures=$((failures + 1))
    fi
  done
done
((failures == 0)) || fail "$failures of the 6 renders differ between Windows and Linux"
