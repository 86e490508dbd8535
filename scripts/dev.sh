#!/usr/bin/env bash
# dev.sh run   : install what is missing, build (Release) and start talve
# dev.sh test  : install what is missing, build (Release) and run every test headless
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
case "$mode" in
  run)
    if [ -x "$build/bin/talve" ]; then
      exec "$build/bin/talve"
    fi
    # Built without the dialog: the batch front end shows what it can do.
    exec "$build/bin/talve-batch" --help ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
