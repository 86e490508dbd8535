#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (address and
# undefined-behaviour sanitizers on) and runs each for a bounded time on its
# seeds. New inputs collect in BUILD/corpus-TARGET; a crash leaves its input
# in BUILD and makes the script fail.
#
#   bench/run_fuzz.sh [--seconds N] [--build DIR]
#
# Needs clang and its libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds=60
build="$root/build/fuzz"

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "run_fuzz.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if ! command -v clang++ > /dev/null; then
  echo "run_fuzz.sh: clang++ is missing (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

# Only what the targets link is built; neither Qt nor the tests are needed.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVE_FUZZ=ON -DTALVE_BUILD_UI=OFF -DBUILD_TESTING=OFF > /dev/null

# target:seed folder
targets=(settings_fuzz:tests/settings/fuzz/seeds)
for entry in "${targets[@]}"; do
  target="${entry%%:*}"
  seeds="$root/${entry#*:}"
  cmake --build "$build" --target "$target"
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzzing $target for $seconds s"
  "$build/bin/$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$corpus" "$seeds"
done
