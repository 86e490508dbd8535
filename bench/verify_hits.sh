#!/usr/bin/env bash
# Checks talve-batch --subfolders against grep -rnFi on a real tree: for each
# STRING both must report the same file:line hits, apart from files that grep
# cannot number the same way (lines over 2047 bytes, which talve counts in
# pieces), binary files (grep only says that they match) and symbolic links
# (grep -r does not follow them below the start). Prints both timings.
#
#   bench/verify_hits.sh [--build DIR] FOLDER STRING...
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build"
if [ "${1:-}" = "--build" ]; then build="$2"; shift 2; fi
if [ $# -lt 2 ]; then sed -n '2,9p' "$0"; exit 2; fi
folder="$(cd "$1" && pwd -P)"; shift
batch="$build/bin/talve-batch"
[ -x "$batch" ] || { echo "verify_hits.sh: $batch is missing" >&2; exit 2; }

work="$(mktemp -d "$build/verify-XXXXXX")"
trap 'rm -rf "$work"' EXIT
find "$folder" -type l > "$work/links"

failed=0
printf '%-14s %8s %8s %9s %9s %8s %s\n' string talve grep talve_ms grep_ms excluded result
for string in "$@"; do
  start=$(date +%s%N)
  "$batch" --subfolders "$folder" "$string" > "$work/talve.raw" 2> "$work/talve.err" || true
  middle=$(date +%s%N)
  grep -rnFiZ -- "$string" "$folder" > "$work/grep.raw" 2> "$work/grep.err" || true
  end=$(date +%s%N)
  if grep -q '^status1:.*(512)' "$work/talve.err"; then
    echo "verify_hits.sh: \"$string\" reaches 512 files; pick a rarer string" >&2
    failed=1
    continue
  fi

  # file<TAB>line for both tools.
  perl -ne 'print "$1\t$2\n" if /^([^[]*)\[(\d+)\]: /' "$work/talve.raw" | sort -u > "$work/talve"
  perl -ne 'print "$1\t$2\n" if /^([^\0]*)\0(\d+):/' "$work/grep.raw" | sort -u > "$work/grep"
  # Files to leave out of the comparison.
  {
    cat "$work/links"
    perl -ne 'print "$1\n" if /^(?:grep: )?(.*): binary file matches$/' \
      "$work/grep.raw" "$work/grep.err"
    cut -f1 "$work/talve" "$work/grep" | sort -u | while IFS= read -r file; do
      [ -L "$file" ] && continue
      if LC_ALL=C awk 'length($0) > 2046 { found = 1; exit } END { exit !found }' "$file"; then
        echo "$file"
      fi
    done
  } | sort -u > "$work/excluded"
  for tool in talve grep; do
    awk -F'\t' 'NR == FNR { skip[$0] = 1; next } !($1 in skip)' \
      "$work/excluded" "$work/$tool" > "$work/$tool.kept"
  done
  result=same
  if ! cmp -s "$work/talve.kept" "$work/grep.kept"; then
    result=DIFFERENT
    failed=1
    diff "$work/talve.kept" "$work/grep.kept" | head -20 >&2 || true
  fi
  printf '%-14s %8s %8s %9s %9s %8s %s\n' "$string" "$(wc -l < "$work/talve.kept")" \
    "$(wc -l < "$work/grep.kept")" $(((middle - start) / 1000000)) $(((end - middle) / 1000000)) \
    "$(grep -c . "$work/excluded" || true)" "$result"
done
exit "$failed"
