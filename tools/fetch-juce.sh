#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's source package (trixie) and unpacks it with Debian's patches
# into external/juce, then applies the project's own framework patches (tools/juce/patches), which
# every system's build takes. Uses a private apt state folder so the machine's own apt set-up is
# untouched.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
version="8.0.6+ds-2"
dest="$root/external/juce"
stamp="$dest/.halvane-version"
patches=("$root"/tools/juce/patches/*.patch)
# The stamp names the patches too, so that a tree unpacked with other patches is fetched anew.
expected="$version $(cat "${patches[@]}" | sha256sum | cut -c1-16)"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$expected" ]]; then
  exit 0
fi

# The mirror is whatever this machine already uses for Debian.
mirror="$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)"
if [[ -z "$mirror" ]]; then
  mirror="$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -n1 || true)"
fi
[[ -n "$mirror" ]] || { echo "fetch-juce: no Debian mirror found in the apt sources" >&2; exit 1; }

work="$root/external/.apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
cat > "$work/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
SRC
opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
      -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
      -o "Dir::State::Status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
apt-get "${opts[@]}" update -qq
(cd "$work/src" && apt-get "${opts[@]}" source --download-only "juce=$version")
rm -rf "$dest"
(cd "$work/src" && dpkg-source -x juce_*.dsc "$dest")
for patch in "${patches[@]}"; do
  patch -d "$dest" -p1 --quiet --binary < "$patch"
done
echo "$expected" > "$stamp"
rm -rf "$work"
echo "fetch-juce: JUCE $version unpacked into $dest with ${#patches[@]} patch(es) of tools/juce/patches"
