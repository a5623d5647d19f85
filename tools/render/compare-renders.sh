#!/usr/bin/env bash
# Renders the same files with the native build's halvane-render and with another build's, run by
# the command given (an emulator and its arguments, then the renderer), in every mode, mono and
# stereo, with every control moving through a timeline, and fails unless every output file is the
# same byte for byte. Paths are passed as they are, so the other renderer must see this machine's
# files (qemu-user does; Wine's renderer has tools/windows/compare-renders.sh).
#   compare-renders.sh NATIVE_RENDER NATIVE_DEMO_INPUT COMMAND...
set -uo pipefail
if (($# < 3)); then
  echo "usage: compare-renders.sh NATIVE_RENDER NATIVE_DEMO_INPUT COMMAND..." >&2
  exit 2
fi
native="$1" demo_input="$2"
shift 2
other=("$@")
work="$(mktemp -d)" || { echo "compare-renders: cannot make a scratch folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT

for input in "stereo.wav --seconds 2 --rate 48000" "mono.wav --seconds 2 --rate 44100 --mono"; do
  read -r -a made <<< "$input"
  if ! "$demo_input" "$work/${made[0]}" "${made[@]:1}" >/dev/null; then
    echo "compare-renders: the demo input $demo_input could not write ${made[0]}" >&2
    exit 1
  fi
done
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

failures=0
for input in stereo mono; do
  for mode in coil dynamo generator; do
    name="$input-$mode"
    arguments=(--mode "$mode" --induction 1 --timeline "$work/timeline.txt")
    if ! "$native" "$work/$input.wav" "$work/$name-native.wav" "${arguments[@]}" >/dev/null; then
      echo "FAILED: the native renderer on $name" >&2
      failures=$((failures + 1))
      continue
    fi
    if ! "${other[@]}" "$work/$input.wav" "$work/$name-other.wav" "${arguments[@]}" >/dev/null; then
      echo "FAILED: ${other[*]} on $name" >&2
      failures=$((failures + 1))
      continue
    fi
    if cmp -s "$work/$name-native.wav" "$work/$name-other.wav"; then
      echo "same bytes: $name ($(stat -c %s "$work/$name-native.wav") bytes)"
    else
      echo "DIFFERENT: $name ($(cmp "$work/$name-native.wav" "$work/$name-other.wav" 2>&1 | head -n1))" >&2
      failures=$((failures + 1))
    fi
  done
done
if ((failures > 0)); then
  echo "compare-renders: $failures of 6 renders failed or differ" >&2
  exit 1
fi
echo "compare-renders: all 6 renders the same byte for byte"
