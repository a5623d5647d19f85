#!/usr/bin/env bash
# Runs the Windows editor test under Wine on a private X server, then compares the editor's
# photograph with the Linux window's picture at the same size: the mean difference over every
# channel of every pixel must stay under one step of 255, as the software renderer
# draws the same skin (measured: about 0.2 of a step).
#   check-editor-picture.sh EMULATOR TEST_PROGRAM PHOTOGRAPH LINUX_PICTURE
set -euo pipefail
emulator="$1" program="$2" photo="$3" linux="$4"
limit="1.0" # mean absolute difference, in steps of 255
rm -f "$photo"
xvfb-run -a -s "-screen 0 1024x768x24" env HALVANE_WINE_USE_DISPLAY=1 "$emulator" "$program"
# compare prints the mean absolute error in quantum units and normalised; it exits 1 when the
# pictures differ at all, which is expected.
mae="$(compare -metric MAE "$photo" "$linux" null: 2>&1 >/dev/null | sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' || true)"
steps="$(awk -v n="$mae" 'BEGIN { printf "%.3f", n * 255 }')"
echo "editor under Wine against the Linux picture: mean difference $steps of 255 per channel (limit $limit)"
awk -v s="$steps" -v l="$limit" 'BEGIN { exit !(s < l) }'
