#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in the Wine prefix named by
# HALVANE_WINEPREFIX (default: one beside this machine's user home, made on first use).
set -euo pipefail
export WINEPREFIX="${HALVANE_WINEPREFIX:-$HOME/.cache/halvane-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Headless unless the caller hands over a display on purpose.
[[ -n "${HALVANE_WINE_DISPLAY:-}" ]] && export DISPLAY="$HALVANE_WINE_DISPLAY" || unset DISPLAY
exec wine "$@"
