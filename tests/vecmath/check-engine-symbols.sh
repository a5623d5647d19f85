#!/usr/bin/env bash
# Fails unless every symbol the engine's archive takes from outside itself is on the short list
# below: the C++ runtime's support, the memory functions the compiler calls, square roots and
# roundings to integers (which IEEE arithmetic defines exactly, so they may come from anywhere)
# and the sanitizers' hooks. Anything else, every C library float function above all (the engine
# computes its own), fails by name, so no such function can slip past a list of forbidden names.
#   check-engine-symbols.sh ENGINE_ARCHIVE
set -uo pipefail
archive="$1"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

allowed=(
  # The C++ runtime: exceptions, static initialisation, type information, operator new and delete
  # in every form, the standard library's throw helpers, std::terminate, iostreams' initialiser.
  '__cxa_[a-z_]+' '__gxx_personality_v0' '_Unwind_Resume' '__dso_handle' '_GLOBAL_OFFSET_TABLE_'
  '_ZTVN10__cxxabiv1[0-9]+__[a-z_]+_type_infoE' '_Z(nw|na|dl|da)[A-Za-z_0-9]*'
  '_ZSt[0-9]+__throw_[a-z_]+P?K?c?' '_ZSt9terminatev' '_ZNSt8ios_base4InitC1Ev' '_ZNSt8ios_base4InitD1Ev'
  # GCC's and clang's processor feature detection.
  '__cpu_indicator_init' '__cpu_model' '__cpu_features2'
  # What the compiler calls for copies and fills, and for a failed check.
  'memset' 'memcpy' 'memmove' 'abort' '__stack_chk_fail'
  # Exact in IEEE arithmetic: the square root and the roundings to an integer.
  'sqrtf?' '(floor|ceil|trunc|round|lround|nearbyint|rint|lrint)f?'
  # The framework's check that every unit of a program is built in the same mode.
  '_ZN4juce[0-9]+this_will_fail_to_link_if_some_of_your_compile_units_are_built_in_(release|debug)_modeC1Ev'
  # The sanitizers' and the fuzzer's instrumentation.
  '__(asan|ubsan|tsan|msan|lsan|sanitizer|sancov)_[A-Za-z0-9_]+' '__(start|stop)___sancov_[a-z_]+'
)
allowed_pattern="^($(
  IFS='|'
  echo "${allowed[*]}"
))(@.*)?$"

[[ -f "$archive" ]] || fail "no engine archive at $archive"
# Read whole, with nm's status checked: a listing nm could not make must not pass as an empty one.
if ! undefined="$(nm -u --format=just-symbols "$archive" 2>&1)"; then
  fail "nm could not list the undefined symbols of $archive: $undefined"
fi
if ! defined="$(nm --defined-only --format=just-symbols "$archive" 2>&1)"; then
  fail "nm could not list the defined symbols of $archive: $defined"
fi
[[ -n "$defined" ]] || fail "$archive defines no symbols: not the engine's archive"

# Archive members refer to one another; only what no member defines comes from outside.
external="$(comm -23 <(sed -e '/^$/d' -e '/:$/d' <<< "$undefined" | sort -u) \
  <(sed -e '/^$/d' -e '/:$/d' <<< "$defined" | sort -u))"
unexpected="$(grep -Ev "$allowed_pattern" <<< "$external")"
if [[ -n "$unexpected" ]]; then
  fail "the engine takes symbols from outside itself that it must not use:"$'\n'"$unexpected"
fi
echo "the engine takes only the $(grep -c . <<< "$external") allowed symbols from outside itself"
