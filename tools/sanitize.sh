#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (plain byte loops, no reads past a text's end) and runs the
# whole test suite, the end-to-end tests of the sanitized glimor included.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-sanitize bash tools/build.sh -DGLIMOR_SANITIZE=ON -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd build-sanitize
# The packages do not depend on this build: the native suite checks them.
unset GLIMOR_TEST_PACKAGE_CHECK
# The suppressions name Tcl's frames, which only the slow unwinder sees
# (Tcl is built without frame pointers).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}"
export LSAN_OPTIONS="suppressions=$PWD/../tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --output-on-failure -j "$(nproc)"
