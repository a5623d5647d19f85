#!/usr/bin/env bash
# Fails when the engine's archive calls any of the C library's transcendental functions: the
# engine computes its own (square roots and roundings to integers, which IEEE arithmetic defines
# exactly, may come from anywhere).
#   check-engine-symbols.sh ENGINE_ARCHIVE
set -euo pipefail
functions='sin|cos|tan|sincos|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|exp10|expm1|log|log2|log10|log1p|pow|cbrt|hypot'
calls="$(nm -u --format=just-symbols "$1" | grep -E "^(${functions})[fl]?(@.*)?$" | sort -u || true)"
if [[ -n "$calls" ]]; then
  echo "the engine calls the C library's" $calls >&2
  exit 1
fi
echo "the engine calls none of the C library's transcendental functions"
