#!/usr/bin/env bash
# Checks that the engine's two copies of its stage code keep apart: the copy compiled for AVX2
# may define as shared (weak) code only the functions instantiated for StageIsa::Avx2 (a helper
# the baseline copy calls too would otherwise be kept by the linker from either file, and a
# processor without AVX2 would stop at its first AVX2 instruction), and the baseline's file
# instantiates none of them.
#   check-stage-copies.sh ENGINE_ARCHIVE
#
# Every listing is read whole into a variable before it is searched: a search that stops at its
# first match (grep -q) would end the listing's writer with SIGPIPE, which pipefail turns into
# "not found".
set -uo pipefail
archive="$1"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

[[ -f "$archive" ]] || fail "no engine archive at $archive"
if ! listing="$(nm -C --defined-only "$archive")"; then
  fail "nm could not read the engine archive $archive"
fi
member_symbols() {
  awk -v member="$1:" '$0 == member { inside = 1; next } /:$/ { inside = 0 } inside' <<< "$listing"
}
avx2_symbols="$(member_symbols HalvaneDSPAvx2.cpp.o)"
baseline_symbols="$(member_symbols HalvaneDSP.cpp.o)"
[[ -n "$avx2_symbols" ]] || fail "the archive $archive holds no HalvaneDSPAvx2.cpp.o with symbols"
[[ -n "$baseline_symbols" ]] || fail "the archive $archive holds no HalvaneDSP.cpp.o with symbols"

# Shared code only (weak data, such as a class's constants or type information, holds no
# instruction); clang's own helper that calls std::terminate holds no vector instruction.
avx2_weak="$(awk '$2 == "W" && !/__clang_call_terminate/' <<< "$avx2_symbols")"
[[ -n "$avx2_weak" ]] || fail "the AVX2 copy of the stages defines no stage code"
strays="$(awk '!/StageIsa::Avx2/' <<< "$avx2_weak")"
if [[ -n "$strays" ]]; then
  fail "the AVX2 copy of the stages defines shared code the baseline may call:"$'\n'"$strays"
fi
baseline_avx2="$(awk '/StageIsa::Avx2/' <<< "$baseline_symbols")"
if [[ -n "$baseline_avx2" ]]; then
  fail "the baseline's file instantiates the AVX2 stages itself:"$'\n'"$baseline_avx2"
fi
echo "the AVX2 copy defines only its own $(wc -l <<< "$avx2_weak") stage functions"
