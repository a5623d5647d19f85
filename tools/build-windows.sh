#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 module on this Debian machine with MinGW-w64, and its test
# programs, which run under Wine. Everything the cross build needs is fetched and built here:
#   - JUCE, copied and patched for MinGW (tools/windows/patches) so the Linux build is untouched;
#   - libpng and libjpeg for the target, from Debian's sources (Debian's JUCE leaves out its own
#     copies and Debian ships no MinGW builds of them), libpng with the security fixes of Debian 13's
#     latest update applied; zlib is Debian's MinGW package;
#   - expat for the target, which checks saved states, from the sources of Debian 13's package,
#     built into the build folder;
#   - the Direct2D and UI Automation headers of mingw-w64 12, which Debian 12's mingw-w64 10 lacks.
# Ends with build-windows/Halvane.vst3 (the bundle) and build-windows/Halvane-windows-x64.zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
external="$root/external"
windows="$root/tools/windows"
deps="$external/windows"

"$root/tools/setup.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine googletest zip curl nsis

# Source tarballs as Debian's archive holds them, checked against their known digests.
fetch_orig() {
  local path="$1" digest="$2" file
  file="$external/downloads/$(basename "$path")"
  [[ -f "$file" ]] && echo "$digest  $file" | sha256sum --quiet -c - 2>/dev/null && return 0
  mkdir -p "$external/downloads"
  local mirror
  mirror="$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)"
  [[ -n "$mirror" ]] || mirror="$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -n1)"
  curl -sSfL -o "$file.part" "${mirror%/}/$path"
  echo "$digest  $file.part" | sha256sum --quiet -c -
  mv "$file.part" "$file"
}

fetch_orig pool/main/m/mingw-w64/mingw-w64_12.0.0.orig.tar.bz2 \
  cc41898aac4b6e8dd5cffd7331b9d9515b912df4420a3a612b5ea2955bbeed2f
fetch_orig pool/main/libp/libpng1.6/libpng1.6_1.6.48.orig.tar.gz \
  b17e99026055727e8cba99160c3a9a7f9af788e9f786daeadded5a42243f1dd0
png_debian=libpng1.6_1.6.48-1+deb13u5.debian.tar.xz
fetch_orig "pool/main/libp/libpng1.6/${png_debian//+/%2B}" \
  b38d5929b9a6139f2ce02a0e831d0f3f5365410b050dc429ea079a73253fe97a
fetch_orig pool/main/libj/libjpeg-turbo/libjpeg-turbo_2.1.5.orig.tar.gz \
  254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
fetch_orig pool/main/e/expat/expat_2.7.1.orig.tar.gz \
  85372797ff0673a8fc4a6be16466bb5a0ca28c0dcf3c6f7ac1686b4a3ba2aabb
fetch_orig pool/main/b/benchmark/benchmark_1.7.1.orig.tar.gz \
  6430e4092653380d9dc4ccb45a1e2dc9259d581f4866dc0759713126056bc1d7

toolchain="$windows/mingw-w64-x86_64.cmake"

deps_stamp="$deps/.halvane-deps"
deps_version="mingw-w64-12.0.0 libpng-1.6.48-1+deb13u5 libjpeg-turbo-2.1.5 $(sha256sum "$toolchain" | cut -c1-16)"
if [[ ! -f "$deps_stamp" || "$(cat "$deps_stamp")" != "$deps_version" ]]; then
  echo "== Windows: building libpng and libjpeg for the target"
  rm -rf "$deps" && mkdir -p "$deps/src" "$deps/overlay-include"
  # The headers mingw-w64 10 lacks or gets wrong, taken whole from version 12 and searched
  # before the compiler's own.
  tar -xjf "$external/downloads/mingw-w64_12.0.0.orig.tar.bz2" -C "$deps/src" \
    --wildcards '*/mingw-w64-headers/include/*'
  headers="$deps/src/mingw-w64-v12.0.0/mingw-w64-headers/include"
  while read -r header; do
    [[ -z "$header" || "$header" == \#* ]] || cp "$headers/$header" "$deps/overlay-include/"
  done < "$windows/overlay-headers.txt"

  cached=(-DCMAKE_C_COMPILER_LAUNCHER="$root/tools/ccache-launcher.sh")
  tar -xzf "$external/downloads/libpng1.6_1.6.48.orig.tar.gz" -C "$deps/src"
  # Debian's patch series as its package applies it (lines starting with # are left out there too).
  tar -xJf "$external/downloads/${png_debian//+/%2B}" -C "$deps/src"
  grep -v -e '^#' -e '^$' "$deps/src/debian/patches/series" | while read -r png_patch; do
    patch -d "$deps/src/libpng-1.6.48" -p1 --quiet --batch < "$deps/src/debian/patches/$png_patch"
  done
  tar -xzf "$external/downloads/libjpeg-turbo_2.1.5.orig.tar.gz" -C "$deps/src"
  cmake -S "$deps/src/libjpeg-turbo-2.1.5" -B "$deps/build-jpeg" -G Ninja "${cached[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
    -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$deps/build-jpeg" --target install >/dev/null
  # The framework's JPEG reader reaches into the library's internal declarations.
  cp "$deps/src/libjpeg-turbo-2.1.5/jpegint.h" "$deps/include/"
  cmake -S "$deps/src/libpng-1.6.48" -B "$deps/build-png" -G Ninja "${cached[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF >/dev/null
  cmake --build "$deps/build-png" --target install >/dev/null
  rm -rf "$deps/build-jpeg" "$deps/build-png" "$deps/src"
  echo "$deps_version" > "$deps_stamp"
fi

# JUCE for MinGW: a copy of the fetched tree with the project's patches applied.
juce_mingw="$external/juce-mingw"
juce_stamp="$juce_mingw/.halvane-patches"
juce_version="$(cat "$external/juce/.halvane-version") $(cat "$windows"/patches/*.patch | sha256sum | cut -c1-16)"
if [[ ! -f "$juce_stamp" || "$(cat "$juce_stamp")" != "$juce_version" ]]; then
  rm -rf "$juce_mingw"
  cp -R "$external/juce" "$juce_mingw"
  for patch in "$windows"/patches/*.patch; do
    patch -d "$juce_mingw" -p1 --quiet --binary < "$patch"
  done
  echo "$juce_version" > "$juce_stamp"
fi

# Builds a CMake project from an orig tarball for the target and installs it into PREFIX, once:
#   build_for_target NAME TARBALL SOURCE_SUBFOLDER PREFIX STAMP_FILE [CMAKE_OPTION...]
build_for_target() {
  local name="$1" tarball="$2" subfolder="$3" prefix="$4" stamp="$5"
  shift 5
  [[ -f "$prefix/$stamp" ]] && return 0
  echo "== Windows: building $name for the target"
  rm -rf "$prefix" && mkdir -p "$prefix/src"
  tar -xzf "$external/downloads/$tarball" -C "$prefix/src" --strip-components=1
  cmake -S "$prefix/src/$subfolder" -B "$prefix/build" -G Ninja \
    -DCMAKE_C_COMPILER_LAUNCHER="$root/tools/ccache-launcher.sh" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$root/tools/ccache-launcher.sh" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >/dev/null
  cmake --build "$prefix/build" --target install >/dev/null
  rm -rf "$prefix/src" "$prefix/build"
}

# Expat, static. It lives in the build folder rather than beside libpng and libjpeg, so that adding
# it left the shared, already built libraries as they are.
expat="$build/expat-2.7.1"
build_for_target expat expat_2.7.1.orig.tar.gz expat "$expat" lib/libexpat.a \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF

# Google Benchmark 1.7.1, Debian 12's, for the engine's benchmark built for Windows.
benchmark="$build/benchmark-1.7.1"
build_for_target "Google Benchmark" benchmark_1.7.1.orig.tar.gz . "$benchmark" \
  lib/cmake/benchmark/benchmarkConfig.cmake \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
  -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF

# The framework's build tool runs on this machine: a native build's copy is used when there is
# one (the test command makes the Release build first), saving a second build of it.
host_juceaide="$root/build/juce/tools/extras/Build/juceaide/juceaide_artefacts/Debug/juceaide"
[[ -x "$host_juceaide" ]] && "$host_juceaide" version >/dev/null 2>&1 || host_juceaide=""

echo "== Windows: configuring and building"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_HOST_JUCEAIDE="$host_juceaide" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHALVANE_JUCE_DIR="$juce_mingw" \
  -DEXPAT_INCLUDE_DIR="$expat/include" -DEXPAT_LIBRARY="$expat/lib/libexpat.a" \
  -DHALVANE_BUILD_TOOLS=ON -DHALVANE_BUILD_BENCHMARKS=ON -DHALVANE_NATIVE_BUILD_DIR="$root/build" \
  -Dbenchmark_DIR="$benchmark/lib/cmake/benchmark" >/dev/null
# The VST3 and CLAP modules, the standalone app, the file renderer, their tests and the engine's
# benchmark.
cmake --build "$build" --target Halvane_VST3 Halvane_CLAP Halvane_Standalone halvane-render halvane_windows_tests \
  engine_bench "$@"

# The zip: the module, the app, the renderer and, where the Linux build has written them, the
# factory presets (the same files serve every system), staged in package/, which the installer
# takes too.
artefacts="$build/Halvane_artefacts/Release"
package="$build/package"
rm -rf "$build/Halvane.vst3" "$build/Halvane.exe" "$build/halvane-render.exe" "$package" \
  "$build/Halvane-windows-x64.zip"
cp -R "$artefacts/VST3/Halvane.vst3" "$build/Halvane.vst3"
cp "$artefacts/CLAP/Halvane.clap" "$build/Halvane.clap"
cp "$artefacts/Standalone/Halvane.exe" "$build/Halvane.exe"
cp "$build/tools/halvane-render.exe" "$build/halvane-render.exe"
mkdir -p "$package"
cp -R "$build/Halvane.vst3" "$build/Halvane.clap" "$build/Halvane.exe" "$build/halvane-render.exe" "$package/"
if compgen -G "$root/build/presets/Halvane/*.vstpreset" >/dev/null; then
  mkdir -p "$package/presets"
  cp "$root"/build/presets/Halvane/*.vstpreset "$package/presets/"
fi
(cd "$package" && zip -qr ../Halvane-windows-x64.zip .)
echo "Windows: $build/Halvane.vst3, $build/Halvane.clap, $build/Halvane.exe, $build/halvane-render.exe, zipped with the presets as $build/Halvane-windows-x64.zip"

# The installer (a 64-bit one, which this machine's 64-bit-only Wine runs), where the presets are.
installer="$build/Halvane-0.3.0-windows-x64-setup.exe"
rm -f "$installer"
if [[ -d "$package/presets" ]]; then
  makensis -V2 -DSTAGE="$package" -DOUTFILE="$installer" "$windows/installer.nsi"
  echo "Windows installer: $installer"
else
  echo "Windows installer: not made, the Linux build has written no presets (build it first)"
fi
