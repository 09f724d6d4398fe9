#!/usr/bin/env bash
# Builds the tests into build-memcheck/ and runs those labelled unit under
# valgrind's memcheck (ctest -T memcheck, with tools/memcheck.supp) at the
# plain level of the vector routines, whose blocks would read past a text's
# end: any invalid access or definite leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-memcheck BUILD_TYPE=Debug bash tools/build.sh -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd build-memcheck
rm -f Testing/Temporary/MemoryChecker.*.log
export VELOR_MISC_CPU_LEVEL=plain
status=0
ctest -T memcheck -L unit -j "$(nproc)" --output-on-failure || status=1
# valgrind's reports of the tests that failed.
for log in Testing/Temporary/MemoryChecker.*.log; do
  [ -s "$log" ] && { echo "== $log"; tail -n 60 "$log"; }
done
[ $status -eq 0 ] && echo "memcheck: no invalid access, no definite leak"
exit $status
