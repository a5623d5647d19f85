#!/usr/bin/env bash
# Renders the diagrams of docs/ from their Graphviz sources (docs/diagrams/*.dot) into SVG beside
# them; installs Debian's graphviz first where it is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/setup.sh" graphviz >/dev/null
for source in "$root"/docs/diagrams/*.dot; do
  dot -Tsvg "$source" -o "${source%.dot}.svg"
  echo "${source%.dot}.svg"
done
