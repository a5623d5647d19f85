#!/usr/bin/env bash
# Renders the pedal's artwork from pedal.pov and writes the two images that the plug-in embeds:
#   skin.png   1254 x 1254, 8-bit RGB, the whole pedal with the lever reduced to its nut
#   lever.png  100 x 390, 8-bit RGBA, the lever handle up, pointing at the viewer and down,
#              each frame carrying the handle and its soft shadow on transparent ground
# Usage: tools/artwork/render.sh [output folder, default resources/] [quality: final|draft]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/resources}"
quality="${2:-final}"
mkdir -p "$out"

fonts=(DejaVuSerifCondensed-BoldItalic.ttf DejaVuSansCondensed-Bold.ttf DejaVuSans.ttf)
font_dir=/usr/share/fonts/truetype/dejavu

install_missing() {
  local missing=()
  command -v povray >/dev/null || missing+=(povray)
  command -v convert >/dev/null || missing+=(imagemagick)
  [[ -f "$font_dir/DejaVuSans.ttf" ]] || missing+=(fonts-dejavu-core)
  [[ -f "$font_dir/DejaVuSansCondensed-Bold.ttf" ]] || missing+=(fonts-dejavu-extra)
  if ((${#missing[@]})); then
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    echo "artwork: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

install_missing

# POV-Ray reads files only below its working folder, so the scene and fonts are copied there.
work="$(mktemp -d /tmp/halvane-artwork.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$here/pedal.pov" "$work/"
for f in "${fonts[@]}"; do cp "$font_dir/$f" "$work/"; done
cd "$work"

if [[ $quality == draft ]]; then
  aa=(-A)
else
  aa=(+A0.1 +AM2 +R2)
fi

render() { # part frame width height output [extra options]
  local part=$1 frame=$2 width=$3 height=$4 output=$5
  shift 5
  povray -D -V +Ipedal.pov +O"$output" +W"$width" +H"$height" "${aa[@]}" +FN8 \
    Declare=Part="$part" Declare=Frame="$frame" "$@" 2>"$output.log" ||
    { cat "$output.log" >&2; exit 1; }
}

# No dates or render comments in the files, so that a render of the same scene gives the same bytes.
stamp_free="-strip -define png:exclude-chunks=date,time"

echo "artwork: rendering the skin"
render 0 0 1254 1254 skin-render.png

# A film-like grain over the pedal only, so that the ground stays pure black.
convert skin-render.png -seed 7 -attenuate 0.1 +noise Gaussian grain.png
convert skin-render.png -colorspace Gray -threshold 0 mask.png
# Anti-aliasing samples reach half a pixel over each pixel's edge; the ground outside the body's
# rectangle is set back to pure black.
convert skin-render.png grain.png mask.png -composite \
  -fill black -draw 'rectangle 0,0 1253,14' -draw 'rectangle 0,0 64,1253' \
  -draw 'rectangle 1185,0 1253,1253' -draw 'rectangle 0,1205 1253,1253' \
  -alpha off -depth 8 -type TrueColor -define png:color-type=2 -define png:compression-level=9 $stamp_free \
  "PNG24:$out/skin.png"

for frame in 0 1 2; do
  echo "artwork: rendering lever frame $frame"
  render 1 "$frame" 100 130 "with-$frame.png"
  render 2 "$frame" 100 130 "without-$frame.png"
  render 3 "$frame" 100 130 "handle-$frame.png" +UA
  # The handle's shadow is how much darker the ground gets with the handle in place, faded out
  # towards the frame's border so that it never ends in a hard edge.
  convert "with-$frame.png" "without-$frame.png" -colorspace Gray \
    -fx '(v <= 0 ? 0 : max(0, min(1, (1 - u / v - 0.05) * 0.8))) * min(1, min(min(i, w - 1 - i), min(j, h - 1 - j)) / 12)' \
    "shadow-alpha-$frame.png"
  convert -size 100x130 xc:black "shadow-alpha-$frame.png" -alpha off -compose CopyOpacity -composite \
    "shadow-$frame.png"
  convert "shadow-$frame.png" "handle-$frame.png" -compose Over -composite "frame-$frame.png"
done

convert frame-0.png frame-1.png frame-2.png -append +repage \
  -depth 8 -type TrueColorAlpha -define png:color-type=6 -define png:compression-level=9 $stamp_free \
  "PNG32:$out/lever.png"

echo "artwork: wrote $out/skin.png and $out/lever.png"
