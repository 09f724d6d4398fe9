#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the tests, the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests under valgrind's memcheck, a
# short run of every fuzz target, and the arm64 suite. With --quick, only
# the tests. With --arm64, only the arm64 suite: the tree cross-built into
# build-arm64/ and its tests run under qemu-user (the end-to-end tests
# against the same Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--arm64" ]; then
  bash tools/setup.sh --arm64
  BUILD_DIR=build-arm64 bash tools/build.sh \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DGLIMOR_BUILD_BENCH=OFF
  start=$(date +%s)
  (cd build-arm64 && ctest --output-on-failure -j "$(nproc)")
  echo "arm64 suite under emulation: $(( $(date +%s) - start )) s"
  exit 0
fi
bash tools/setup.sh
bash tools/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)")
[ "${1:-}" = "--quick" ] && exit 0

echo "== sanitizer build of the test suite"
bash tools/sanitize.sh
echo "== memcheck of the unit tests"
bash tools/memcheck.sh
echo "== fuzz targets, ${FUZZ_SECONDS:-20} s each"
bash tools/fuzz.sh "${FUZZ_SECONDS:-20}"
echo "== arm64: cross build and suite under qemu-user"
# The packages of that suite are arm64's: they are not installed on this
# machine (but checked like the native ones when asked for).
GLIMOR_TEST_PACKAGE_INSTALL=0 bash tools/test.sh --arm64
