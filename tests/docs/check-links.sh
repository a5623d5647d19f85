#!/usr/bin/env bash
# Fails when the README or a page of docs/ links to a file that does not exist, or names a file of
# the source tree (in backticks, under one of its folders) that does not exist.
#   check-links.sh SOURCE_ROOT
set -euo pipefail
root="$1"
folders='definition|processor|engine|editor|resources|presets|tests|bench|tools|docs'
missing=0
for page in "$root/README.md" "$root"/docs/*.md; do
  dir="$(dirname "$page")"
  # Relative link and image targets: ](target) without a scheme or an anchor of its own.
  while IFS= read -r target; do
    target="${target%%#*}"
    [[ -z "$target" || "$target" =~ ^[a-z]+: ]] && continue
    if [[ ! -e "$dir/$target" ]]; then
      echo "${page#"$root"/}: link to missing $target" >&2
      missing=$((missing + 1))
    fi
  done < <(grep -oE '\]\([^)[:space:]]+\)' "$page" | sed -E 's/^\]\((.*)\)$/\1/')
  # Source-tree paths in backticks, with any trailing slash or arguments dropped.
  while IFS= read -r path; do
    if [[ ! -e "$root/$path" ]]; then
      echo "${page#"$root"/}: names missing $path" >&2
      missing=$((missing + 1))
    fi
  done < <(grep -oE "\`($folders)/[A-Za-z0-9_./-]*" "$page" | sed -E 's/^`//; s#/$##' | sort -u)
done
[[ $missing -eq 0 ]] && echo "every link and source path in README.md and docs/ exists"
exit $((missing > 0))
