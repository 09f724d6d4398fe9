#!/usr/bin/env bash
# Builds the tree with gcov's counters into build-coverage/, runs the test
# suite there (the tests that build or install the Debian packages and the
# SDK excepted: they exercise copies built elsewhere), and reports the lines
# and branches of shell/ and misc/ that ran, with gcovr: a summary of each
# directory here and an HTML report in build-coverage/coverage/index.html.
# The processes that crash tests end by a signal count too (the coverage
# build writes their counts before the signal is raised again). Fails when
# a test fails or fewer than the thresholds ran in either directory (default
# 95% of lines, 75% of branches; branches that only throw or cannot be
# reached not counted).
#
#   bash tools/coverage.sh [line-percent branch-percent]
set -euo pipefail
cd "$(dirname "$0")/.."
lines="${1:-95}"
branches="${2:-75}"
build=build-coverage
BUILD_DIR="$build" BUILD_TYPE=Debug bash tools/build.sh -DGLIMOR_COVERAGE=ON \
  -DGLIMOR_BUILD_BENCH=OFF >/dev/null
find "$build" -name '*.gcda' -delete
# The counts that processes of other users wrote for an earlier build of
# this tree (see cmake/coverage_flush.c), which no longer match it.
for other in /tmp/glimor-coverage-*; do rm -rf "$other$PWD/$build"; done
status=0
(cd "$build" && ctest -j "$(nproc)" --output-on-failure \
  -E '^(build_deb_package|sdk_|Sdk\.|Install|PackageInstall|PackageCheck|Package\.)') || status=1
mkdir -p "$build/coverage"
gcovr --root . --object-directory "$build" --filter 'shell/' --filter 'misc/' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --json "$build/coverage/coverage.json" --html-details "$build/coverage/index.html" || status=1
for dir in shell misc; do
  echo "== $dir/"
  gcovr --root . --add-tracefile "$build/coverage/coverage.json" --filter "$dir/" \
    --print-summary --fail-under-line "$lines" --fail-under-branch "$branches" >/dev/null \
    2>"$build/coverage/$dir.log" || status=1
  cat "$build/coverage/$dir.log"
done
exit $status
