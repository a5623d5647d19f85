#!/usr/bin/env bash
# Cross-builds Halvane for Linux on 64-bit ARM (aarch64) on this Debian machine, with Debian's GCC
# for aarch64 and the arm64 builds of the libraries the framework needs (multiarch), and the test
# programs, which run under qemu-user. Ends with build-arm64/Halvane.vst3 (its module in
# Contents/aarch64-linux/Halvane.so), build-arm64/halvane-render, the factory presets and
# build-arm64/Halvane-linux-arm64.tar.gz.
#   build-arm64.sh [TARGET...]   (the targets are built besides the package's; default: the tests)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-arm64"
native="$root/build"
toolchain="$root/tools/arm64/aarch64-linux-gnu.cmake"

fail() {
  echo "build-arm64: $*" >&2
  exit 1
}

# The arm64 packages come from the same archive as the machine's own, once the architecture is
# added (dpkg and apt need root, as tools/setup.sh does).
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "build-arm64: adding the arm64 architecture to dpkg"
  $sudo dpkg --add-architecture arm64 || fail "dpkg --add-architecture arm64 failed"
  $sudo apt-get update -qq || fail "apt-get update failed"
fi
"$root/tools/setup.sh" g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64 \
  libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64 libx11-dev:arm64 \
  libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64 libxext-dev:arm64 \
  libxcomposite-dev:arm64 libgl-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 \
  libexpat1-dev:arm64 libbenchmark-dev:arm64 googletest file ||
  fail "installing the cross compiler and the arm64 libraries failed"

# The framework's build tool runs on this machine: the framework builds it for this machine itself,
# in a nested configure with the machine's compilers (through the shared compiler cache, so after
# the native build it costs little).
echo "== arm64: configuring and building"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHALVANE_NATIVE_BUILD_DIR="$native" \
  -DHALVANE_BUILD_TOOLS=ON -DHALVANE_BUILD_BENCHMARKS=ON >/dev/null || fail "configuring $build failed"
targets=("$@")
((${#targets[@]})) || targets=(halvane_arm64_tests)
cmake --build "$build" --target Halvane_VST3 Halvane_CLAP halvane-render "${targets[@]}" || fail "building failed"

module="$build/Halvane_artefacts/Release/VST3/Halvane.vst3/Contents/aarch64-linux/Halvane.so"
[[ -f "$module" ]] || fail "the module is not where the VST3 layout puts it: $module"
file -b "$module" | grep -q 'ARM aarch64' || fail "$module is not an aarch64 module: $(file -b "$module")"

# The package, unpacked into the home folder: the bundle and the presets into ~/.vst3, where Linux
# hosts look, and the renderer into ~/.local/bin. The presets are the native build's files (the
# same bytes serve every system); the presets' tests check them against this module.
stage="$build/package"
rm -rf "$build/Halvane.vst3" "$build/Halvane.clap" "$build/halvane-render" "$stage" "$build/Halvane-linux-arm64.tar.gz"
cp -R "$build/Halvane_artefacts/Release/VST3/Halvane.vst3" "$build/Halvane.vst3" || fail "copying the bundle failed"
cp "$build/tools/halvane-render" "$build/halvane-render" || fail "copying the renderer failed"
clap_module="$build/Halvane_artefacts/Release/CLAP/Halvane.clap"
file -b "$clap_module" | grep -q 'ARM aarch64' || fail "$clap_module is not an aarch64 module: $(file -b "$clap_module")"
cp "$clap_module" "$build/Halvane.clap" || fail "copying the CLAP module failed"
mkdir -p "$stage/.vst3" "$stage/.local/bin"
cp -R "$build/Halvane.vst3" "$stage/.vst3/" || fail "staging the bundle failed"
# The CLAP plug-in beside it, into ~/.clap, where Linux CLAP hosts look.
mkdir -p "$stage/.clap"
cp "$build/Halvane.clap" "$stage/.clap/" || fail "staging the CLAP module failed"
cp "$build/halvane-render" "$stage/.local/bin/" || fail "staging the renderer failed"
if compgen -G "$native/presets/Halvane/*.vstpreset" >/dev/null; then
  mkdir -p "$stage/.vst3/presets/Corvessa/Halvane"
  cp "$native"/presets/Halvane/*.vstpreset "$stage/.vst3/presets/Corvessa/Halvane/" ||
    fail "staging the presets failed"
else
  echo "build-arm64: no factory presets in the package: the native build has written none (tools/build.sh first)" >&2
fi
# The folders themselves, not ".": unpacking must not change the home folder's own mode.
tar -czf "$build/Halvane-linux-arm64.tar.gz" -C "$stage" --owner=0 --group=0 .vst3 .clap .local ||
  fail "packing the tarball failed"
echo "arm64: $build/Halvane.vst3, $build/Halvane.clap, $build/halvane-render, packed with the presets as $build/Halvane-linux-arm64.tar.gz"
echo "  (tar -xzf Halvane-linux-arm64.tar.gz -C ~ puts them into ~/.vst3, ~/.clap and ~/.local/bin)"
