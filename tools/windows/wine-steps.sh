# Shared by the Wine test scripts (sourced, not run): steps that say what failed, and waits with
# deadlines for a Wine that may be slow to start, to settle or to let go of a file.

# fail MESSAGE...: ends the script, saying what failed.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# step DESCRIPTION COMMAND...: runs a step that must succeed, or ends the script naming it.
step() {
  local what="$1" status=0
  shift
  "$@" || status=$?
  ((status == 0)) || fail "$what (status $status: $*)"
}

# settle_wine SECONDS: waits for every program of the Wine prefix to end (wineserver -w), at most
# SECONDS, or ends the script.
settle_wine() {
  local seconds="$1" status=0
  timeout "$seconds" wineserver -w || status=$?
  ((status != 124)) || fail "Wine's programs were still running after $seconds s (wineserver -w)"
  ((status == 0)) || fail "wineserver -w ended with status $status"
}

# eventually SECONDS COMMAND...: true once COMMAND succeeds, asked again every half second for at
# most SECONDS; false if it never does (a file Wine is still writing or removing, a registry key it
# is still saving).
eventually() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}

# wine_path_of PATH: prints PATH as Windows programs in the prefix see it; false, saying so, when
# winepath never answers. winepath starts the prefix's wineserver when none runs and can fail while
# one is going away, so it is asked a few times.
wine_path_of() {
  local converted attempt
  for attempt in 1 2 3 4 5; do
    if converted="$(winepath -w "$1" 2>/dev/null)" && [[ -n "$converted" ]]; then
      printf '%s\n' "$converted"
      return 0
    fi
    sleep 2
  done
  echo "FAILED: winepath could not convert $1 to a Windows path (5 tries)" >&2
  return 1
}

# windows_path PATH: as wine_path_of, but ends the script when winepath never answers.
windows_path() {
  wine_path_of "$1" || exit 1
}

# require_file DESCRIPTION PATH: ends the script, naming the file, when it is missing.
require_file() {
  [[ -e "$2" ]] || fail "$1 is missing: $2"
}
