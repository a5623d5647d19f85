#!/usr/bin/env bash
# Fetches the CLAP plug-in interface headers (CLAP 1.2.2, MIT) from Debian's source package of
# lsp-plugins 1.2.21 (trixie), which carries them complete, checks the tarball's SHA-256 and keeps
# only include/clap (with its LICENSE) in external/clap. Uses a private apt state folder so the
# machine's own apt set-up is untouched.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
version="1.2.21"
package_version="1.2.21-5"
tarball="lsp-plugins_${version}.orig.tar.gz"
sha256="ae2da1d0557ed645371d54a779061240a0295e399c2aa441c96fa236d76e12d9"
dest="$root/external/clap"
stamp="$dest/.halvane-version"
expected="lsp-plugins $version $sha256"

fail() { echo "fetch-clap: $*" >&2; exit 1; }

if [[ -f "$stamp" && "$(cat "$stamp")" == "$expected" && -f "$dest/include/clap/clap.h" ]]; then
  exit 0
fi

work="$root/external/.apt-clap"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src" || fail "cannot make $work"

# A tarball already downloaded (HALVANE_CLAP_TARBALL) spares the download; it is checked the same.
if [[ -n "${HALVANE_CLAP_TARBALL:-}" ]]; then
  cp "$HALVANE_CLAP_TARBALL" "$work/src/$tarball" || fail "cannot copy $HALVANE_CLAP_TARBALL"
else
  # The mirror is whatever this machine already uses for Debian.
  mirror="$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1)"
  if [[ -z "$mirror" ]]; then
    mirror="$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -n1)"
  fi
  [[ -n "$mirror" ]] || fail "no Debian mirror found in the apt sources"
  cat > "$work/sources.list" <<SRC || fail "cannot write $work/sources.list"
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
SRC
  opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
        -o "Dir::State::Status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" update -qq || fail "apt-get update of the trixie sources from $mirror failed"
  # Only the upstream tarball is needed: Debian's patches do not touch the CLAP headers.
  (cd "$work/src" && apt-get "${opts[@]}" source --download-only "lsp-plugins=$package_version") \
    || fail "downloading the lsp-plugins source package failed"
fi

[[ -f "$work/src/$tarball" ]] || fail "$tarball not among the downloaded files: $(ls "$work/src")"
actual="$(sha256sum "$work/src/$tarball" | cut -d' ' -f1)"
[[ "$actual" == "$sha256" ]] || fail "$tarball has SHA-256 $actual, expected $sha256"

inner="$(tar -tzf "$work/src/$tarball" | grep -E '/modules/lsp-3rd-party/include/clap/clap\.h$' | head -n1)"
[[ -n "$inner" ]] || fail "$tarball holds no modules/lsp-3rd-party/include/clap/clap.h"
include_dir="${inner%/clap/clap.h}"
tar -xzf "$work/src/$tarball" -C "$work/src" "$include_dir/clap" \
  || fail "unpacking the CLAP headers from $tarball failed"

rm -rf "$dest"
mkdir -p "$dest/include" || fail "cannot make $dest"
cp -R "$work/src/$include_dir/clap" "$dest/include/clap" || fail "copying the headers failed"
[[ -f "$dest/include/clap/LICENSE" ]] || fail "the CLAP headers in $tarball come without their LICENSE"
cp "$dest/include/clap/LICENSE" "$dest/LICENSE" || fail "copying the licence failed"
grep -q 'CLAP_VERSION_MAJOR 1' "$dest/include/clap/version.h" || fail "unexpected CLAP version in $dest"
echo "$expected" > "$stamp" || fail "cannot write $stamp"
rm -rf "$work"
echo "fetch-clap: CLAP headers of lsp-plugins $version unpacked into $dest"
