#!/usr/bin/env bash
# Regenerates docs/halvane.png, the editor at its opening size, under a private X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target halvane-snapshot
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/halvane-snapshot" "$root/docs/halvane.png"
