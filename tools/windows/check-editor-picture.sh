#!/usr/bin/env bash
# Runs the Windows editor test under Wine on a private X server, then compares the editor's
# photograph with the Linux window's picture at the same size: the mean difference over every
# channel of every pixel must stay under one step of 255, as the software renderer
# draws the same skin (measured: about 0.2 of a step).
#   check-editor-picture.sh EMULATOR TEST_PROGRAM PHOTOGRAPH LINUX_PICTURE
#
# A photograph that is missing, empty, cut short or unreadable fails, as does one of another
# size than the Linux picture: compare's error text is never read as a difference.
set -uo pipefail
emulator="$1" program="$2" photo="$3" linux="$4"
limit="1.0" # mean absolute difference, in steps of 255
source "$(dirname "$0")/wine-steps.sh" || { echo "FAILED: cannot read wine-steps.sh beside $0" >&2; exit 1; }

run_seconds=90 # about 7 s is usual, with a new Wine prefix about 30
rm -f "$photo"
timeout "$run_seconds" xvfb-run -a -s "-screen 0 1024x768x24" env HALVANE_WINE_USE_DISPLAY=1 "$emulator" "$program"
status=$?
if ((status == 124)); then
  # What the stopped test left running in its prefix (wine-run.sh's) goes too.
  WINEPREFIX="${HALVANE_WINEPREFIX:-$HOME/.cache/halvane-wine}" timeout 30 wineserver -k 2>/dev/null
  fail "the editor test under Wine did not end within $run_seconds s"
fi
((status == 0)) || fail "the editor test under Wine ended with status $status"

[[ -f "$photo" ]] || fail "the editor test wrote no photograph at $photo"
photo_bytes="$(stat -c %s "$photo")" || fail "cannot read the size of $photo"
((photo_bytes > 0)) || fail "the photograph $photo is empty"
# A BMP file names its own length in bytes 2 to 5 (little-endian); a shorter file was cut.
declared_bytes="$(od -An -t u4 -j 2 -N 4 "$photo" | tr -d ' ')"
[[ "$declared_bytes" =~ ^[0-9]+$ ]] || fail "the photograph $photo has no BMP header"
((photo_bytes == declared_bytes)) ||
  fail "the photograph $photo holds $photo_bytes bytes where its header says $declared_bytes"
photo_size="$(identify -format '%wx%h' "$photo" 2>&1)" || fail "ImageMagick cannot read $photo: $photo_size"
linux_size="$(identify -format '%wx%h' "$linux" 2>&1)" || fail "ImageMagick cannot read $linux: $linux_size"
[[ "$photo_size" == "$linux_size" ]] ||
  fail "the photograph is $photo_size, the Linux picture $linux_size"

# compare prints the mean absolute error in quantum units and, in brackets, normalised; it exits
# 1 when the pictures differ at all, which is expected, and 2 on an error.
report="$(compare -metric MAE "$photo" "$linux" null: 2>&1 >/dev/null)"
status=$?
((status <= 1)) || fail "compare could not compare $photo with $linux (status $status): $report"
[[ "$report" =~ ^[0-9.e+-]+\ \(([0-9.e+-]+)\)$ ]] || fail "compare reported no difference: $report"
steps="$(awk -v n="${BASH_REMATCH[1]}" 'BEGIN { printf "%.3f", n * 255 }')"
echo "editor under Wine against the Linux picture: mean difference $steps of 255 per channel (limit $limit)"
awk -v s="$steps" -v l="$limit" 'BEGIN { exit !(s < l) }' ||
  fail "the editor under Wine differs from the Linux picture by $steps of 255 per channel (limit $limit)"
