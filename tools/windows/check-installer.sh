#!/usr/bin/env bash
# Installs Halvane with its installer into a fresh Wine prefix, silently; checks that every file,
# the Start-menu entry and the uninstall entry are where they belong and that the installed module
# plays the Linux build's samples in the test host; then uninstalls silently and checks that none
# of it is left.
#   check-installer.sh SETUP_EXE BUNDLE_TEST_EXE [CLAP_TEST_EXE]
set -euo pipefail
setup="$1" bundle_test="$2" clap_test="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
export HALVANE_WINEPREFIX="$scratch/prefix" WINEPREFIX="$scratch/prefix"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
run() { "$here/wine-run.sh" "$@"; }

c="$WINEPREFIX/drive_c"
bundle="$c/Program Files/Common Files/VST3/Halvane.vst3"
clap="$c/Program Files/Common Files/CLAP/Halvane.clap"
presets="$c/ProgramData/VST3 Presets/Corvessa/Halvane"
app="$c/Program Files/Corvessa/Halvane"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvane"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvane'

failures=0
expect() { # expect DESCRIPTION COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

run "$setup" /S
wineserver -w
expect "the module in Common Files\\VST3" test -f "$bundle/Contents/x86_64-win/Halvane.vst3"
expect "the CLAP module in Common Files\\CLAP" test -f "$clap"
expect "the twelve presets in ProgramData\\VST3 Presets" test "$(ls "$presets"/*.vstpreset | wc -l)" -eq 12
expect "the app, the renderer and the uninstaller in Program Files" \
  test -f "$app/Halvane.exe" -a -f "$app/halvane-render.exe" -a -f "$app/Uninstall.exe"
expect "the Start-menu entry" test -f "$menu/Halvane.lnk"
expect "the uninstall entry" run reg query "$key" /v UninstallString
module="$(winepath -w "$bundle/Contents/x86_64-win/Halvane.vst3" 2>/dev/null)"
expect "the installed module plays the Linux build's samples" env HALVANE_VST3_MODULE="$module" \
  "$here/wine-run.sh" "$bundle_test" --gtest_filter='*BundleSound*:*BundleState*'
if [[ -n "$clap_test" ]]; then
  clap_module="$(winepath -w "$clap" 2>/dev/null)"
  expect "the installed CLAP module answers the CLAP test host" env HALVANE_CLAP_MODULE="$clap_module" \
    "$here/wine-run.sh" "$clap_test" --gtest_filter='*Factory*:*Extensions*:*Ports*'
fi

run "$app/Uninstall.exe" /S
wineserver -w
expect "no module left" test ! -e "$bundle"
expect "no CLAP module left" test ! -e "$clap"
expect "no presets left" test ! -e "$c/ProgramData/VST3 Presets/Corvessa"
expect "no program folder left" test ! -e "$c/Program Files/Corvessa"
expect "no Start-menu entry left" test ! -e "$menu"
expect "no uninstall entry left" bash -c "! '$here/wine-run.sh' reg query '$key' >/dev/null 2>&1"
exit $((failures > 0))
