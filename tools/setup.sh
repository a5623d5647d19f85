#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build and test Halvane, and any further
# Debian packages named as arguments, then fetches JUCE and the CLAP headers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libxcomposite-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  xvfb xauth x11-utils xdotool imagemagick gnuplot-nox
  calf-plugins liblilv-dev qemu-user
  # JACK's client library and ALSA's plug-ins (its JACK device among them), as on most Linux
  # audio machines: the standalone app's tests run where the app meets them.
  libjack-jackd2-0 libasound2-plugins
  # Ardour 7, whose headless Lua session tool the tests run the built bundle in.
  ardour
  # Known-good CLAP plug-ins (/usr/lib/clap) the tests check their own CLAP host against.
  zam-plugins
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$root/tools/fetch-juce.sh"
"$root/tools/fetch-clap.sh"
