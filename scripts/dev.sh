#!/usr/bin/env bash
# dev.sh run      : install what is missing, build (Release) and start talve
# dev.sh test     : install what is missing, build (Release) and run every test headless
# dev.sh sanitize : the same tests on a Debug build with the address and
#                   undefined-behaviour sanitizers (in build/sanitize)
# dev.sh package  : install what is missing, build (Release, in build/package,
#                   only what the package ships: no tests, no benchmarks) the
#                   Debian package talve_VERSION_ARCH.deb there and check it
# TALVE_WERROR=ON makes compiler warnings errors; CMAKE_BUILD_PARALLEL_LEVEL
# caps the parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# configure_and_build FOLDER CMAKE-OPTIONS...
# TALVE_WERROR reaches CMake only when set, so that switching modes does not
# rebuild everything.
configure_and_build() {
  local build="$1"
  shift
  local options=("$@")
  [ -z "${TALVE_WERROR:-}" ] || options+=(-DTALVE_WERROR="$TALVE_WERROR")
  cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$build" -j"$jobs"
}

# A build without tests must not pass for a tested one.
run_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure --no-tests=error -j"$jobs"
}

case "$mode" in
  run)
    bash scripts/install-deps.sh
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release
    if [ -x build/release/bin/talve ]; then
      exec build/release/bin/talve
    fi
    # Built without the dialog: the batch front end shows what it can do.
    exec build/release/bin/talve-batch --help ;;
  test)
    bash scripts/install-deps.sh
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
    run_tests build/release ;;
  sanitize)
    bash scripts/install-deps.sh
    configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVE_SANITIZE=ON \
      -DBUILD_TESTING=ON
    run_tests build/sanitize ;;
  package)
    bash scripts/install-deps.sh package
    # A folder of its own, so that the tested build keeps its tests.
    configure_and_build build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTALVE_BUILD_BENCH=OFF
    rm -f build/package/talve_*.deb
    (cd build/package && cpack -G DEB)
    bash packaging/check-deb.sh build/package ;;
  *)
    echo "usage: $0 run|test|sanitize|package" >&2; exit 2 ;;
esac
