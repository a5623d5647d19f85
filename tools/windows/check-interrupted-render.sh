#!/usr/bin/env bash
# The Windows renderer under Wine interrupted by Ctrl-C (Wine hands a SIGINT to the program as the
# console's Ctrl-C event): the temporary file goes, an existing output stays as it was, and the
# status is a Ctrl-C's (0xC000013A, of which the shell sees the low byte, 58). Says what failed.
#   check-interrupted-render.sh WINDOWS_RENDER_EXE
set -uo pipefail
windows="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
renderer=""
cleanup() {
  [ -n "$renderer" ] && kill -KILL "$renderer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/wine-steps.sh" || { echo "FAILED: cannot read wine-steps.sh beside $0" >&2; exit 1; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Two minutes of stereo silence at 48 kHz, 16 bits, rendered a frame a block: far longer than the
# moment it takes to interrupt it.
{
  printf 'RIFF\x24\x90\x5f\x01WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00'
  printf 'data\x00\x90\x5f\x01'
  head -c 23040000 /dev/zero
} >"$work/long.wav"
echo "an earlier render" >"$work/out.wav"
cp "$work/out.wav" "$work/earlier.wav"

"$here/wine-run.sh" "$windows" "$(windows_path "$work/long.wav")" "$(windows_path "$work/out.wav")" --block 1 \
  >/dev/null 2>"$work/render.err" &
renderer=$!

started=""
for _ in $(seq 600); do
  if compgen -G "$work/.out_temp*" >/dev/null; then
    started=yes
    break
  fi
  kill -0 "$renderer" 2>/dev/null || break
  sleep 0.1
done

if [ -z "$started" ]; then
  fail "the render never wrote its temporary file: $(cat "$work/render.err")"
else
  kill -INT "$renderer"
  wait "$renderer"
  status=$?
  renderer=""
  [ "$status" -eq 58 ] || fail "the interrupted render ended with status $status, not a Ctrl-C's (58)"
  leftover="$(compgen -G "$work/.out_temp*")"
  [ -z "$leftover" ] || fail "the interrupted render left its temporary file: $leftover"
  cmp -s "$work/out.wav" "$work/earlier.wav" || fail "the interrupted render changed the existing output"
fi

[ "$failures" -eq 0 ] && echo "interrupted render: temporary file removed, earlier output kept, status 58"
exit "$failures"
