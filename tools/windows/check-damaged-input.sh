#!/usr/bin/env bash
# The Windows renderer under Wine on damaged input, against the Linux one: a WAV whose data size
# promises far more than the file holds renders the frames really there, the same bytes as the
# Linux build and as the whole file, with one line on standard error; a WAV cut inside its format
# chunk is refused in one line and leaves no output and no scratch file. Says what failed.
#   check-damaged-input.sh NATIVE_RENDER WINDOWS_RENDER_EXE
set -uo pipefail
native="$1" windows="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$here/wine-steps.sh" || { echo "FAILED: cannot read wine-steps.sh beside $0" >&2; exit 1; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A stereo 16-bit WAV at 48 kHz holding 100 frames, its data chunk stating the given size.
write_wav() {
  local file="$1" data_size="$2"
  {
    printf 'RIFF\xb4\x01\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00'
    printf 'data%b' "$data_size"
    for _ in $(seq 100); do printf '\x21\x03\xde\xfc'; done
  } >"$file"
}

write_wav "$work/whole.wav" '\x90\x01\x00\x00'   # 400 bytes, as written
write_wav "$work/runaway.wav" '\xf0\xff\xff\x7f' # 0x7ffffff0 bytes
head -c 30 "$work/whole.wav" >"$work/cut.wav"    # inside the format chunk

# Damaged: the frames there, the same bytes everywhere, one line saying so.
"$native" "$work/whole.wav" "$work/whole-linux.wav" >/dev/null 2>&1 || fail "the Linux renderer refused the whole file"
"$native" "$work/runaway.wav" "$work/runaway-linux.wav" 2>"$work/linux.err" ||
  fail "the Linux renderer refused the file cut short: $(cat "$work/linux.err")"
mkdir "$work/out"
"$here/wine-run.sh" "$windows" "$(windows_path "$work/runaway.wav")" "$(windows_path "$work/out/runaway-windows.wav")" \
  >/dev/null 2>"$work/windows.err" || fail "the Windows renderer refused the file cut short: $(cat "$work/windows.err")"
tr -d '\r' <"$work/windows.err" >"$work/windows-lines.err"
if [ "$(grep -c . "$work/windows-lines.err")" -ne 1 ] || ! grep -q 'is cut short: its header promises 536870908 frames, the file holds 100; rendering those' "$work/windows-lines.err"; then
  fail "the Windows renderer's note on the file cut short is not the one line expected: $(cat "$work/windows-lines.err")"
fi
cmp -s "$work/whole-linux.wav" "$work/out/runaway-windows.wav" ||
  fail "the Windows render of the file cut short differs from the Linux render of the whole file"
cmp -s "$work/runaway-linux.wav" "$work/out/runaway-windows.wav" ||
  fail "the Windows and Linux renders of the file cut short differ"

# Cut inside its format chunk: refused in one line, nothing left in the output folder.
if "$here/wine-run.sh" "$windows" "$(windows_path "$work/cut.wav")" "$(windows_path "$work/out/cut-windows.wav")" \
  >/dev/null 2>"$work/cut.err"; then
  fail "the Windows renderer rendered a file cut inside its format chunk"
fi
grep -q 'has a damaged header' "$work/cut.err" || fail "the Windows renderer's refusal does not name the damage: $(cat "$work/cut.err")"
leftover="$(cd "$work/out" && ls -A | grep -v '^runaway-windows.wav$')"
[ -z "$leftover" ] || fail "the refused render left files behind: $leftover"

[ "$failures" -eq 0 ] && echo "damaged input: the frames there, the same bytes as Linux; a cut header refused, nothing left"
exit "$failures"
