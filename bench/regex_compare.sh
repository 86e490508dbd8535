#!/usr/bin/env bash
# Times talve-batch's regular-expression and fuzzy searches against ripgrep on
# the generated corpus and on a real tree (default /usr/include): warm cache,
# every command once as warm-up, then R rounds with the commands interleaved,
# every output into a real file. Prints per row the median of each command,
# the ratios and the number of result lines.
#
#   bench/regex_compare.sh [--build DIR] [--before DIR] [--files N] [--seed S]
#                          [--rounds R] [--corpus DIR] [--tree DIR]
#
# Rows: talve --regex P against rg -e P and talve --regex (?i)P against
# rg -i -e P, each with one thread on both sides and with every thread on both
# sides (talve's default); talve --fuzzy W against a plain talve search of W
# on as many threads. --before DIR adds the one-thread talve commands from
# another build (say, of an earlier commit).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/timing.sh
source "$here/timing.sh"
build="$here/../build"
before=""
files=20000
seed=1
rounds=7
corpus=""
tree=/usr/include

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --before) before="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --corpus) corpus="$2"; shift 2 ;;
    --tree) tree="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "regex_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

talve="$build/bin/talve-batch"
for tool in "$talve" "$build/bin/talve-corpus"; do
  if [ ! -x "$tool" ]; then
    echo "regex_compare.sh: $tool is missing; build first (cmake --build $build)" >&2
    exit 2
  fi
done
if ! command -v rg > /dev/null; then
  echo "regex_compare.sh: ripgrep (rg) is missing: apt-get install ripgrep" >&2
  exit 2
fi
[ -z "$before" ] || [ -x "$before/bin/talve-batch" ] || {
  echo "regex_compare.sh: $before/bin/talve-batch is missing" >&2
  exit 2
}
[ -n "$corpus" ] || corpus="$build/corpus-$files-$seed"
if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  echo "generating $files files (seed $seed) in $corpus"
  "$build/bin/talve-corpus" "$files" "$seed" "$corpus"
  touch "$corpus/.complete"
fi

out="$(mktemp -d "${TMPDIR:-/tmp}/regex-compare-XXXXXX")"
trap 'rm -rf "$out"' EXIT
rg_flags=(--no-ignore --hidden -n)

# Runs command number i of the current row once, its output in a real file;
# prints milliseconds.
run_once() {
  time_command regex_compare.sh "command $1" "$out/$1" "${row[@]:${offsets[$1]}:${lengths[$1]}}"
}

# Adds one command (its words as arguments) with a short label to the row.
add() {
  local label="$1"
  shift
  labels+=("$label")
  offsets+=("${#row[@]}")
  lengths+=("$#")
  row+=("$@")
}

# Times the commands of the row, interleaved, and prints their medians; the
# ratio column divides each talve command by the one named `versus`.
time_row() {
  local title="$1" i r
  declare -A times=()
  for i in "${!labels[@]}"; do run_once "$i" > /dev/null; done
  for ((r = 1; r <= rounds; ++r)); do
    for i in "${!labels[@]}"; do times[$i]+="$(run_once "$i") "; done
  done
  echo "$title"
  declare -A medians=()
  for i in "${!labels[@]}"; do medians[$i]=$(echo "${times[$i]}" | median); done
  for i in "${!labels[@]}"; do
    local lines versus="${against[$i]:-}" ratio=""
    lines=$(wc -l < "$out/$i.out")
    if [ -n "$versus" ]; then
      ratio=$(awk -v a="${medians[$i]}" -v b="${medians[$versus]}" \
        'BEGIN { printf "%.2fx ", (b > 0) ? a / b : 0 }')"${labels[$versus]}"
    fi
    printf '  %-26s %7s ms %8s lines  %s\n' "${labels[$i]}" "${medians[$i]}" "$lines" "$ratio"
  done
}

new_row() {
  row=()
  labels=()
  offsets=()
  lengths=()
  against=()
}

regex_rows() {
  local folder="$1" pattern
  shift
  for pattern in "$@"; do
    new_row
    add "talve -j1 --regex" "$talve" --threads 1 --subfolders --regex "$folder" "$pattern"
    local previous=-1
    if [ -n "$before" ]; then
      add "before -j1 --regex" "$before/bin/talve-batch" --threads 1 --subfolders --regex \
        "$folder" "$pattern"
      previous=1
    fi
    add "rg -j1" rg "${rg_flags[@]}" -j1 -e "$pattern" "$folder"
    local rgAt=$((${#labels[@]} - 1))
    add "talve --regex" "$talve" --subfolders --regex "$folder" "$pattern"
    local allAt=$((${#labels[@]} - 1))
    add "rg (all threads)" rg "${rg_flags[@]}" -e "$pattern" "$folder"
    local rgAllAt=$((${#labels[@]} - 1))
    add "talve -j1 --regex (?i)" "$talve" --threads 1 --subfolders --regex "$folder" "(?i)$pattern"
    local foldedAt=$((${#labels[@]} - 1))
    add "rg -i -j1" rg "${rg_flags[@]}" -i -j1 -e "$pattern" "$folder"
    local rgFoldedAt=$((${#labels[@]} - 1))
    add "talve --regex (?i)" "$talve" --subfolders --regex "$folder" "(?i)$pattern"
    local foldedAllAt=$((${#labels[@]} - 1))
    add "rg -i (all threads)" rg "${rg_flags[@]}" -i -e "$pattern" "$folder"
    against[0]=$rgAt
    [ "$previous" -lt 0 ] || against[$previous]=$rgAt
    against[$allAt]=$((allAt + 1))
    against[$foldedAt]=$rgFoldedAt
    against[$foldedAllAt]=$((foldedAllAt + 1))
    time_row "$(basename "$folder"): $pattern"
  done
}

fuzzy_rows() {
  local folder="$1" word
  shift
  for word in "$@"; do
    new_row
    add "talve -j1 (plain)" "$talve" --threads 1 --subfolders "$folder" "$word"
    add "talve -j1 --fuzzy" "$talve" --threads 1 --subfolders --fuzzy "$folder" "$word"
    add "talve (plain)" "$talve" --subfolders "$folder" "$word"
    add "talve --fuzzy" "$talve" --subfolders --fuzzy "$folder" "$word"
    against[1]=0
    against[3]=2
    if [ -n "$before" ]; then
      add "before -j1 --fuzzy" "$before/bin/talve-batch" --threads 1 --subfolders --fuzzy \
        "$folder" "$word"
      against[4]=0
    fi
    add "rg -i -j1 -F" rg "${rg_flags[@]}" -i -j1 -F -e "$word" "$folder"
    add "rg -i -F (all threads)" rg "${rg_flags[@]}" -i -F -e "$word" "$folder"
    time_row "$(basename "$folder"): fuzzy $word"
  done
}

echo "corpus: $corpus ($(du -sh "$corpus" | cut -f1)); tree: $tree ($(du -sh "$tree" | cut -f1))"
echo "locale: $(locale charmap); rounds: $rounds (after one warm-up run each); $(nproc) CPUs"
regex_rows "$corpus" 'talvemarker\);' 'talvemarker|TalveMarker|TALVEMARKER' \
  '[Tt]alve[Mm]arker' '^ *[a-z]+ .*TalveMarker' '[A-Z]{5}M'
fuzzy_rows "$corpus" talvemarker 'てきすと確認保存終了'
regex_rows "$tree" '__attribute__\(\(packed\)\)' 'timerfd|eventfd|signalfd' \
  '[Mm]utex[Ll]ock' '^#define [A-Z_]+_H_$'
fuzzy_rows "$tree" pthread_mutex_timedlock
