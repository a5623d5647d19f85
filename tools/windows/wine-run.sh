#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in the Wine prefix named by
# HALVANE_WINEPREFIX (default: one beside this machine's user home, made on first use).
set -euo pipefail
export WINEPREFIX="${HALVANE_WINEPREFIX:-$HOME/.cache/halvane-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Headless, unless the caller asks for its display on purpose (HALVANE_WINE_USE_DISPLAY=1): a
# stray DISPLAY would put test windows on somebody's desktop.
[[ "${HALVANE_WINE_USE_DISPLAY:-}" == 1 ]] || unset DISPLAY
exec wine "$@"
