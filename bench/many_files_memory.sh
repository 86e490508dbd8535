#!/usr/bin/env bash
# Peak resident size of talve-batch against grep -r on one folder of many
# empty files (and a few subfolders), without and with --subfolders. Memory
# should stay flat: what the walk keeps per listed entry is its name and kind.
#
#   bench/many_files_memory.sh [--build DIR] [--files N] [--dir DIR]
#
# Prints the peak resident size and the wall-clock time of each command.
#
# The folder (default: a new one below $TMPDIR, else /tmp) is made on first
# use and removed at the end unless --dir names it. GNU time (/usr/bin/time)
# (/usr/bin/time -f) is used when installed, else talve-peak-rss.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build"
files=1000000
dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "many_files_memory.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
batch="$build/bin/talve-batch"
[ -x "$batch" ] || { echo "many_files_memory.sh: $batch is missing" >&2; exit 2; }

if [ -z "$dir" ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/talve-many-XXXXXX")"
  trap 'rm -rf "$dir"' EXIT
fi
if [ ! -e "$dir/.complete-$files" ]; then
  echo "making $files empty files in $dir ..." >&2
  mkdir -p "$dir"
  (cd "$dir" && seq -f 'file%07.0f.txt' 1 "$files" | xargs touch)
  # A few subfolders with a little content, so that --subfolders has work.
  for i in 1 2 3; do
    mkdir -p "$dir/sub$i"
    seq -f "line %.0f" 1 100 > "$dir/sub$i/text.txt"
  done
  touch "$dir/.complete-$files"
fi

# "peak-KB seconds" of one command, its output thrown away.
measure() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M %e' -o "$dir.time" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$dir.time"
    rm -f "$dir.time"
  else
    local start end kb
    start=$(date +%s%N)
    kb="$("$build/bin/talve-peak-rss" "$@" 2>&1 > /dev/null | awk '/^peak_rss_kib / { print $2 }')"
    end=$(date +%s%N)
    echo "$kb $(((end - start) / 1000000)).000e-3"
  fi
}

printf '%-30s %12s %10s\n' "command ($files files)" "peak RSS MB" "seconds"
run() {
  local label="$1"; shift
  measure "$@" | awk -v label="$label" '{ printf "%-30s %12.1f %10.2f\n", label, $1 / 1024, $2 }'
}
run "talve-batch" "$batch" "$dir" needle
run "talve-batch --subfolders" "$batch" --subfolders "$dir" needle
run "grep -rnFi" grep -rnFi needle "$dir"
