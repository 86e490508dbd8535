#!/usr/bin/env bash
# Times talve-batch against ripgrep and GNU grep on a generated corpus and on
# /usr/include, in one run: warm cache, rounds interleaved (every tool once
# per round), output to real files (GNU grep stops at a file's first match
# when its output is /dev/null). Prints per tree the median time of each
# tool, talve's time divided by the tool's, the peak resident size and the
# number of result lines.
#
#   bench/compare.sh [--files N] [--seed S] [--rounds R] [--needle TEXT]
#                    [--build DIR] [--corpus DIR] [--tree DIR]... [--threads N]
#                    [--mask GLOB] [--only "TOOL..."] [--no-corpus] [--case]
#                    [--before BUILD]
#
# talve-batch runs with its default threads (one per core) unless --threads
# is given, once finding each file's encoding (its default) and once as
# talve-sys reading every file in the system's code page; ripgrep once with all its threads (unsorted) and once with
# --sort path (one thread, the order talve keeps). The corpus is generated on
# first use (about 40 KB per file) into BUILD/corpus-N-S unless --corpus names
# another folder. Never commit it. --tree replaces /usr/include (repeatable).
# --mask searches only the files whose names match GLOB (talve --mask, rg -g,
# grep --include); --only keeps the named tools (talve, talve-sys, grep, rg,
# rg-sorted, talve-before; talve first); --no-corpus leaves the corpus out; --before adds
# talve-before, the same search with BUILD's talve-batch. --case searches
# with case on every side (talve --case, rg and grep without -i).
set -euo pipefail
# The commands are split into words unquoted: a mask must reach them as typed.
set -f

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/timing.sh
source "$here/timing.sh"
files=20000
seed=1
rounds=7
needle=talvemarker
build="$here/../build"
corpus=""
trees=()
threads=""
mask=""
only=""
with_corpus=1
before=""
case_option=""
ignore_case="-i"

while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --needle) needle="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --corpus) corpus="$2"; shift 2 ;;
    --tree) trees+=("$2"); shift 2 ;;
    --threads) threads="--threads $2"; shift 2 ;;
    --mask) mask="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --no-corpus) with_corpus=0; shift ;;
    --before) before="$2"; shift 2 ;;
    --case) case_option="--case"; ignore_case=""; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#trees[@]} -gt 0 ] || trees=(/usr/include)

bin="$build/bin"
for tool in talve-batch talve-corpus talve-peak-rss; do
  if [ ! -x "$bin/$tool" ]; then
    echo "compare.sh: $bin/$tool is missing; build first (cmake --build $build)" >&2
    exit 2
  fi
done
[ -n "$corpus" ] || corpus="$build/corpus-$files-$seed"

if [ "$with_corpus" = 1 ] && [ ! -f "$corpus/.complete" ]; then
  need_kb=$((files * 45))
  free_kb=$(df -Pk "$(dirname "$corpus")" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt $((need_kb * 2)) ]; then
    echo "compare.sh: not enough room for a corpus of about $((need_kb / 1024)) MB" >&2
    exit 2
  fi
  rm -rf "$corpus"
  echo "generating $files files (seed $seed) in $corpus"
  "$bin/talve-corpus" "$files" "$seed" "$corpus"
  touch "$corpus/.complete"
fi

out="$(mktemp -d "$build/compare-XXXXXX")"
trap 'rm -rf "$out"' EXIT

# The commands for one tree, talve first: names[i] runs commands[i].
set_commands() {
  local tree="$1" talve_mask="" rg_mask="" grep_mask="" i
  if [ -n "$mask" ]; then
    talve_mask="--mask $mask"
    rg_mask="-g $mask"
    grep_mask="--include=$mask"
  fi
  names=(talve talve-sys grep)
  commands=(
    "$bin/talve-batch $threads $case_option $talve_mask --subfolders $tree $needle"
    "$bin/talve-batch $threads $case_option $talve_mask --encoding system --subfolders $tree $needle"
    "grep -rnF $ignore_case $grep_mask $needle $tree"
  )
  if [ -n "$before" ]; then
    names+=(talve-before)
    commands+=("$before/bin/talve-batch $threads $case_option $talve_mask --subfolders $tree $needle")
  fi
  if command -v rg > /dev/null; then
    names+=(rg rg-sorted)
    commands+=(
      "rg $ignore_case -F -n --no-ignore --hidden $rg_mask $needle $tree"
      "rg $ignore_case -F -n --no-ignore --hidden --sort path $rg_mask $needle $tree"
    )
  fi
  [ -n "$only" ] || return 0
  local kept_names=() kept_commands=()
  for i in "${!names[@]}"; do
    if [[ " $only " == *" ${names[$i]} "* ]]; then
      kept_names+=("${names[$i]}")
      kept_commands+=("${commands[$i]}")
    fi
  done
  names=("${kept_names[@]}")
  commands=("${kept_commands[@]}")
}

# Runs tool i once with its output in a real file; prints milliseconds.
run_once() {
  # shellcheck disable=SC2086  # the command's words
  time_command compare.sh "${names[$1]}" "$out/${names[$1]}" ${commands[$1]}
}

peak_rss_kb() {
  local i="$1"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "peak_rss_kib %M" ${commands[$i]} > "$out/rss.out" 2> "$out/rss.err" || true
  else
    "$bin/talve-peak-rss" ${commands[$i]} > "$out/rss.out" 2> "$out/rss.err" || true
  fi
  awk '/^peak_rss_kib/ { print $2 }' "$out/rss.err" | tail -1
}

compare_tree() {
  local tree="$1"
  set_commands "$tree"
  echo
  echo "tree: $tree ($(du -sh "$tree" 2> /dev/null | cut -f1), $(find "$tree" -type f | wc -l) files);" \
    "needle: $needle"
  for i in "${!names[@]}"; do run_once "$i" > /dev/null; done

  declare -A times
  for ((r = 1; r <= rounds; ++r)); do
    for i in "${!names[@]}"; do
      times[$i]+="$(run_once "$i") "
    done
  done

  local talve_ms ms ratio rss rss_mb lines
  talve_ms=$(echo "${times[0]}" | median)
  printf '%-9s %10s %12s %12s %10s  %s\n' tool median_ms talve/tool peak_rss_MB lines command
  for i in "${!names[@]}"; do
    ms=$(echo "${times[$i]}" | median)
    ratio=$(awk -v a="$talve_ms" -v b="$ms" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
    rss=$(peak_rss_kb "$i")
    rss_mb=$(awk -v k="${rss:-0}" 'BEGIN { printf "%.1f", k / 1024 }')
    run_once "$i" > /dev/null
    lines=$(wc -l < "$out/${names[$i]}.out")
    printf '%-9s %10s %12s %12s %10s  %s\n' "${names[$i]}" "$ms" "$ratio" "$rss_mb" "$lines" \
      "${commands[$i]}"
    echo "          rounds (ms): ${times[$i]}"
  done
  grep '^status' "$out/talve.err" || true
}

echo "locale: $(locale charmap); cores: $(nproc); rounds: $rounds (after one warm-up run each)"
[ "$with_corpus" = 0 ] || compare_tree "$corpus"
for tree in "${trees[@]}"; do compare_tree "$tree"; done
