#!/usr/bin/env bash
# Installs Halvane with its installer into a fresh Wine prefix, silently; checks that every file,
# the Start-menu entry and the uninstall entry are where they belong and that the installed module
# plays the Linux build's samples in the test host; then uninstalls silently and checks that none
# of it is left. Every step says what failed; the waits for Wine have deadlines.
#   check-installer.sh SETUP_EXE BUNDLE_TEST_EXE [CLAP_TEST_EXE]
set -uo pipefail
setup="$1" bundle_test="$2" clap_test="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-steps.sh" || { echo "FAILED: cannot read $here/wine-steps.sh" >&2; exit 1; }
require_file "the installer (tools/build-windows.sh makes it once the Linux build has written the presets)" "$setup"
require_file "the bundle test program" "$bundle_test"
scratch="$(mktemp -d)" || fail "cannot make a scratch folder"
export HALVANE_WINEPREFIX="$scratch/prefix" WINEPREFIX="$scratch/prefix"
trap 'timeout 30 wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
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
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
preset_count_is() { (($(compgen -G "$presets/*.vstpreset" | wc -l) == $1)); }
uninstall_entry_present() { run reg query "$key" /v UninstallString >/dev/null 2>&1; }
uninstall_entry_gone() { ! run reg query "$key" >/dev/null 2>&1; }

# The whole test takes about 25 s and CTest stops it after 300: each step's deadline is well under
# that, so that a step that hangs is named. A fresh prefix takes a while to make; made here, its
# time is not charged to the installer.
step "making the Wine prefix" timeout 120 "$here/wine-run.sh" wineboot --init
settle_wine 90
step "running the installer silently" timeout 90 "$here/wine-run.sh" "$setup" /S
settle_wine 90
expect "the module in Common Files\\VST3" eventually 10 test -f "$bundle/Contents/x86_64-win/Halvane.vst3"
expect "the CLAP module in Common Files\\CLAP" eventually 10 test -f "$clap"
expect "the twelve presets in ProgramData\\VST3 Presets" eventually 10 preset_count_is 12
expect "the app, the renderer and the uninstaller in Program Files" \
  eventually 10 test -f "$app/Halvane.exe" -a -f "$app/halvane-render.exe" -a -f "$app/Uninstall.exe"
expect "the Start-menu entry" eventually 10 test -f "$menu/Halvane.lnk"
expect "the uninstall entry" eventually 30 uninstall_entry_present
module="$(windows_path "$bundle/Contents/x86_64-win/Halvane.vst3")" || exit 1
expect "the installed module plays the Linux build's samples" env HALVANE_VST3_MODULE="$module" \
  timeout 90 "$here/wine-run.sh" "$bundle_test" --gtest_filter='*BundleSound*:*BundleState*'
settle_wine 90
if [[ -n "$clap_test" ]]; then
  clap_module="$(windows_path "$clap")" || exit 1
  expect "the installed CLAP module answers the CLAP test host" env HALVANE_CLAP_MODULE="$clap_module" \
    timeout 90 "$here/wine-run.sh" "$clap_test" --gtest_filter='*Factory*:*Extensions*:*Ports*'
  settle_wine 90
fi

# The uninstaller copies itself elsewhere and returns at once; wineserver -w waits for the copy.
step "running the uninstaller silently" timeout 90 "$here/wine-run.sh" "$app/Uninstall.exe" /S
settle_wine 90
expect "no module left" eventually 10 test ! -e "$bundle"
expect "no CLAP module left" eventually 10 test ! -e "$clap"
expect "no presets left" eventually 10 test ! -e "$c/ProgramData/VST3 Presets/Corvessa"
expect "no program folder left" eventually 10 test ! -e "$c/Program Files/Corvessa"
expect "no Start-menu entry left" eventually 10 test ! -e "$menu"
expect "no uninstall entry left" eventually 30 uninstall_entry_gone
((failures == 0)) || fail "$failures of the installer's checks"
echo "the installer installs and uninstalls"
