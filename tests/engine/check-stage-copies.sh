#!/usr/bin/env bash
# Checks that the engine's two copies of its stage code keep apart: the copy compiled for AVX2
# may define as shared (weak) code only the functions instantiated for StageIsa::Avx2 (a helper
# the baseline copy calls too would otherwise be kept by the linker from either file, and a
# processor without AVX2 would stop at its first AVX2 instruction), and the baseline's file
# instantiates none of them.
#   check-stage-copies.sh ENGINE_ARCHIVE
set -euo pipefail
archive="$1"
member_symbols() {
  nm -C --defined-only "$archive" | awk -v member="$1:" '$0 == member { inside = 1; next } /:$/ { inside = 0 } inside'
}
# Shared code only (weak data, such as a class's constants or type information, holds no
# instruction); clang's own helper that calls std::terminate holds no vector instruction.
avx2_weak="$(member_symbols HalvaneDSPAvx2.cpp.o | awk '$2 == "W"' | grep -v -e '__clang_call_terminate' || true)"
if [[ -z "$avx2_weak" ]]; then
  echo "the AVX2 copy of the stages defines no stage code" >&2
  exit 1
fi
strays="$(grep -v 'StageIsa::Avx2' <<< "$avx2_weak" || true)"
if [[ -n "$strays" ]]; then
  echo "the AVX2 copy of the stages defines shared code the baseline may call:" >&2
  echo "$strays" >&2
  exit 1
fi
if member_symbols HalvaneDSP.cpp.o | grep -q 'StageIsa::Avx2'; then
  echo "the baseline's file instantiates the AVX2 stages itself" >&2
  exit 1
fi
echo "the AVX2 copy defines only its own $(wc -l <<< "$avx2_weak") stage functions"
