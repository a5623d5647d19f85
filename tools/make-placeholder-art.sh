#!/usr/bin/env bash
# Writes stand-in artwork of the right pixel sizes and formats: a grey pedal body with the
# knob, foot switch, LED and lever landmarks marked, and a three-frame lever strip.
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/resources}"
mkdir -p "$out"

knobs=""
for xy in 245,210 432,210 625,210 817,211 1010,211; do
  x=${xy%,*}; y=${xy#*,}
  knobs+=" -fill gray20 -draw \"circle $x,$y $((x + 58)),$y\" -fill white -draw \"rectangle $((x - 3)),$((y - 55)) $((x + 3)),$((y - 25))\""
done

eval convert -size 1254x1254 xc:black \
  -fill gray55 -draw "\"roundrectangle 65,15 1184,1204 40,40\"" \
  $knobs \
  -fill gray70 -draw "\"circle 630,829 690,829\"" \
  -fill orange -draw "\"circle 625,736 639,736\"" \
  -fill gray30 -draw "\"circle 950,398 966,398\"" \
  -type TrueColor -define png:color-type=2 "PNG24:$out/skin.png"

convert -size 100x390 xc:none \
  -fill silver -draw "rectangle 44,20 56,65" \
  -draw "circle 50,195 50,175" \
  -draw "rectangle 44,325 56,370" \
  -define png:color-type=6 "PNG32:$out/lever.png"
