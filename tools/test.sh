#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the tests, the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests built with clang, the vector
# routines' tests under older x86-64 processor models, the unit tests under
# valgrind's memcheck, a short run of every fuzz target, the coverage report
# with its thresholds (tools/coverage.sh), the suite again with every core
# busy and once more on two cores (tools/load.sh), the arm64 suite
# (tools/arm64.sh), and the suite in a fresh Debian 13 system
# (tools/trixie.sh).
#
#   bash tools/test.sh [--quick | --arm64]
#
# With --quick, only the tests; with --arm64, only the arm64 suite.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bash tools/test.sh [--quick | --arm64]"
case "$#:${1:-}" in
  0: | 1:--quick) ;;
  1:--arm64) exec bash tools/arm64.sh ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
bash tools/setup.sh
bash tools/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)")
[ "${1:-}" = "--quick" ] && exit 0

echo "== sanitizer build of the test suite"
bash tools/sanitize.sh
echo "== clang build of the test suite"
bash tools/clang.sh
bash tools/cpu_models.sh
echo "== memcheck of the unit tests"
bash tools/memcheck.sh
echo "== fuzz targets, ${FUZZ_SECONDS:-20} s each"
bash tools/fuzz.sh "${FUZZ_SECONDS:-20}"
echo "== coverage of shell/ and misc/"
bash tools/coverage.sh
bash tools/load.sh
bash tools/load.sh --two-cores
echo "== arm64: cross build and suite under qemu-user"
bash tools/arm64.sh
bash tools/trixie.sh
