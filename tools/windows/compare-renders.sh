#!/usr/bin/env bash
# Renders the same files with the Linux build's halvane-render and with halvane-render.exe under
# Wine, in every mode, mono and stereo, with the knobs moving through a timeline, and fails unless
# every output file is the same byte for byte.
#   compare-renders.sh NATIVE_RENDER NATIVE_DEMO_INPUT WINDOWS_RENDER_EXE
set -euo pipefail
native="$1" demo_input="$2" windows="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$demo_input" "$work/stereo.wav" --seconds 2 --rate 48000 >/dev/null
"$demo_input" "$work/mono.wav" --seconds 2 --rate 44100 --mono >/dev/null
cat > "$work/timeline.txt" <<'TIMELINE'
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

windows_path() { winepath -w "$1" 2>/dev/null; }

failures=0
for input in stereo mono; do
  for mode in coil dynamo generator; do
    name="$input-$mode"
    arguments=(--mode "$mode" --induction 1 --timeline)
    "$native" "$work/$input.wav" "$work/$name-linux.wav" "${arguments[@]}" "$work/timeline.txt" >/dev/null
    "$here/wine-run.sh" "$windows" "$(windows_path "$work/$input.wav")" "$(windows_path "$work/$name-windows.wav")" \
      "${arguments[@]}" "$(windows_path "$work/timeline.txt")" >/dev/null
    if cmp -s "$work/$name-linux.wav" "$work/$name-windows.wav"; then
      echo "same bytes: $name ($(stat -c %s "$work/$name-linux.wav") bytes)"
    else
      echo "DIFFERENT: $name" >&2
      failures=$((failures + 1))
    fi
  done
done
exit "$failures"
