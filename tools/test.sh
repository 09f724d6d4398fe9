#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the tests, the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests under valgrind's memcheck, and a
# short run of every fuzz target. With --quick, only the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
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
