#!/usr/bin/env bash
# Searching compressed files: talve-batch --archives against zgrep and
# ugrep -z, on one gzip log of about 400 MB uncompressed and on the .gz
# files of a documentation tree (/usr/share/doc). Warm runs; the median of
# ROUNDS, in ms. The log is written to the build folder, never committed.
#
#     bench/archives.sh --build build/release [--rounds 5] [--tree /usr/share/doc]
set -euo pipefail
build=build/release
rounds=5
tree=/usr/share/doc
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
batch=$build/bin/talve-batch
[ -x "$batch" ] || { echo "$batch is not built" >&2; exit 2; }
for tool in zgrep ugrep gzip; do
  command -v $tool > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$build/bench-archives
mkdir -p "$work/log"
log=$work/log/app.log.gz
if [ ! -f "$log" ]; then
  # Log-like lines, a rare needle every 100,000 lines: about 400 MB.
  awk 'BEGIN {
    srand(7);
    for (i = 0; i < 5000000; i++) {
      printf "2026-01-%02d %02d:%02d:%02d host app[%d]: request %d took %d ms from 10.0.%d.%d%s\n",
        i % 28 + 1, i % 24, i % 60, (i * 7) % 60, 1000 + i % 500, i, int(rand() * 900),
        i % 250, (i * 13) % 250, (i % 100000 == 99999) ? " talvemarker" : " ok";
    }
  }' | gzip -6 > "$log"
fi

# Median wall time in ms of a command, its output to a file.
median_ms() {
  local times=() start end
  "$@" > "$work/out" 2> /dev/null || true
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s%N)
    "$@" > "$work/out" 2> /dev/null || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p"
}
lines() { wc -l < "$work/out"; }

report() {  # name, then the command
  local name=$1
  shift
  local ms
  ms=$(median_ms "$@")
  printf '  %-34s %7s ms  %6s lines\n' "$name" "$ms" "$(lines)"
}

echo "one gzip log, $(gzip -l "$log" | awk 'NR == 2 { printf "%d MB", $2 / 1e6 }') uncompressed:"
report "talve-batch --archives --case" "$batch" --archives --case --mask '*.gz' "$work/log" talvemarker
report "zgrep -n" zgrep -n talvemarker "$log"
report "ugrep -z -n (all threads)" ugrep -z -n talvemarker "$log"
report "ugrep -z -n -J1" ugrep -z -n -J1 talvemarker "$log"

count=$(find "$tree" -name '*.gz' -type f | wc -l)
echo "$tree, $count .gz files, needle 'talvemarker' (no hits, every file read whole):"
report "talve-batch --archives --threads 1" "$batch" --archives --subfolders --threads 1 \
  --case --mask '*.gz' "$tree" talvemarker
# zgrep has no -r: one zgrep for every file, as find hands them over.
report "find | xargs zgrep -n (one thread)" sh -c \
  "find '$tree' -name '*.gz' -type f -print0 | xargs -0 zgrep -n -H talvemarker"
report "ugrep -z -r -n -J1 --include='*.gz'" ugrep -z -r -n -J1 --include='*.gz' talvemarker "$tree"
