#!/usr/bin/env bash
# Runs the Windows standalone app under Wine on a private X server with no audio device: it must
# open its window, keep running while left alone, and end by itself, without an error, once its
# window is asked to close the way a window manager's close button asks.
#   check-standalone-app.sh APP_EXE REQUEST_WINDOW_CLOSE
set -uo pipefail
app="$1"
request_close="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-steps.sh" || { echo "FAILED: cannot read $here/wine-steps.sh" >&2; exit 1; }
require_file "the Windows app" "$app"
[[ -x "$request_close" ]] ||
  fail "the Linux build's request_window_close is missing (build the Linux build in build/ first): $request_close"
if [[ -z "${HALVANE_IN_XVFB:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env HALVANE_IN_XVFB=1 HALVANE_WINE_USE_DISPLAY=1 "$0" "$@"
fi
export WINEPREFIX="${HALVANE_WINEPREFIX:-$HOME/.cache/halvane-wine}"

"$here/wine-run.sh" "$app" &
pid=$!
# Ends the app and the prefix's other programs before saying what failed.
fail() {
  echo "FAILED: $1" >&2
  kill "$pid" 2>/dev/null
  timeout 30 wineserver -k 2>/dev/null
  exit 1
}

# Asked again until it answers: Wine opens and closes helper windows while the app starts, and a
# window that goes away while xdotool inspects it ends xdotool with an X error.
deadline=$((SECONDS + 90))
until window="$(xdotool search --onlyvisible --name '^Halvane$' 2>/dev/null | head -n 1)" && [[ -n "$window" ]]; do
  ((SECONDS <= deadline)) || fail "no window named Halvane appeared"
  sleep 0.5
done
echo "the app's window is open"
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the app ended while idle"
echo "the app idles"

"$request_close" "$window" || fail "the close request could not be sent"
deadline=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null; do
  ((SECONDS <= deadline)) || fail "the app was still running 30 s after its window was asked to close"
  sleep 0.2
done
status=0
wait "$pid" || status=$?
((status == 0)) || fail "the app ended with status $status after its window was asked to close"
echo "the app quit when its window was closed"
