#!/usr/bin/env bash
# Runs the Windows standalone app under Wine on a private X server with no audio device: it must
# open its window and keep running while left alone.
#   check-standalone-app.sh APP_EXE
set -euo pipefail
app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${HALVANE_IN_XVFB:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env HALVANE_IN_XVFB=1 HALVANE_WINE_USE_DISPLAY=1 "$0" "$@"
fi

"$here/wine-run.sh" "$app" &
pid=$!
if ! timeout 90 xdotool search --sync --onlyvisible --name '^Halvane$' >/dev/null; then
  echo "no window named Halvane appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
echo "the app's window is open"
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the app ended while idle" >&2
  exit 1
fi
echo "the app idles"
# Closing is not checked here yet: under Wine the app keeps its window after the close message
# (WM_CLOSE) and does not end, for a reason still open; so the test ends it, with everything else
# of the Wine prefix.
kill "$pid" 2>/dev/null || true
WINEPREFIX="${HALVANE_WINEPREFIX:-$HOME/.cache/halvane-wine}" wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true
