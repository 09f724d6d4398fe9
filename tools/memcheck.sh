#!/usr/bin/env bash
# Builds the unit tests with the plain byte loops into build-memcheck/ and runs
# each test binary under valgrind's memcheck: any invalid access or definite
# leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-memcheck BUILD_TYPE=Debug bash tools/build.sh -DGLIMOR_PLAIN_LOOPS=ON -DGLIMOR_BUILD_BENCH=OFF >/dev/null
status=0
for test in misc_test misc_services_test framework_init_test random_seed_test zel_alloc_test; do
  echo "== memcheck: $test"
  if ! valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --show-leak-kinds=definite --suppressions=tools/memcheck.supp \
      "build-memcheck/bin/$test" --gtest_brief=1 > "build-memcheck/$test.memcheck.log" 2>&1; then
    status=1
    tail -n 60 "build-memcheck/$test.memcheck.log"
  fi
  grep -E "^\[  (PASSED|FAILED) " "build-memcheck/$test.memcheck.log" || true
done
[ $status -eq 0 ] && echo "memcheck: no invalid access, no definite leak"
exit $status
