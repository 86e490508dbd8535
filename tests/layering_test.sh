#!/bin/sh
# Prints which folders of the program include which, and fails on an include
# that runs against the layers:
#   ui  ->  results  ->  settings  ->  core  ->  platform
# (results keeps the application box's command in the settings record);
# headless (the tests' in-memory dialog) stands beside settings, and
# talve-batch on core; libjre32 uses only the platform's header-only helpers. The
# folders below ui include nothing of Qt.
# Usage: tests/layering_test.sh [source folder]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# What each folder may include besides itself.
allowed() {
  case $1 in
    platform) echo "" ;;
    core) echo "platform" ;;
    settings | headless) echo "core platform" ;;
    talve-batch) echo "core platform" ;;
    results) echo "settings core platform" ;;
    ui) echo "results settings core platform" ;;
    jre32) echo "platform" ;;
    *) echo "-" ;;
  esac
}

# One line per quoted include with a folder: "from to file:line".
edges=$(find src tools -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  from=$(basename "$(dirname "$file")")
  [ "$from" = codegen ] && from=platform
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*/' "$file" |
    sed "s|^\([0-9]*\):[^\"]*\"\([^/]*\)/.*|$from \2 $file:\1|"
done)

echo "Includes between the folders (from -> to: count):"
printf '%s\n' "$edges" | awk 'NF == 3 && $1 != $2 { print $1 " -> " $2 }' | sort | uniq -c |
  awk '{ printf "  %-12s -> %-10s %d\n", $2, $4, $1 }'

failed=0
printf '%s\n' "$edges" | {
  while read -r from to where; do
    [ -z "$from" ] || [ "$from" = "$to" ] && continue
    case " $(allowed "$from") " in
      *" $to "*) ;;
      *) echo "backwards include: $from -> $to at $where"; failed=1 ;;
    esac
  done
  exit $failed
} || failed=1

for folder in src/platform src/core src/settings src/headless src/jre32 tools; do
  if qt=$(grep -rn '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$folder"); then
    echo "Qt below the user interface:"
    echo "$qt"
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "Layers: no backwards include."
exit "$failed"
