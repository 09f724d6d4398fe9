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
# The lines no test reaches, and why:
#   shell/box/error_box_exec.cpp and shell/crash/error_capture.cpp, the loops
#     after close_range: only kernels before 5.9 lack close_range.
#   shell/crash/mapping_list.cpp, a /proc/self/maps line that fills the
#     whole 4 KiB buffer (a module path of nearly 4 KiB); and
#     shell/crash/crash_handler.cpp and crash_report.cpp, a signal without a
#     description (the five crash signals all have one). A module name of
#     256 bytes or more cannot be made: file names stop at 255 bytes.
#   shell/box/error_box.cpp, the box's fixed scripts failing to evaluate, and
#     shell/startup/app_init.cpp, the compatibility script failing: they define
#     procedures only.
#   shell/box/error_stream.cpp, the wait for a full non-blocking standard error
#     (a reader that stops reading while glimor reports).
#   shell/startup/main.cpp, Tk_Main returning: it never does.
#   shell/box/application_silence.cpp, a toplevel that vanishes while the box is
#     prepared, and the grab release of the box shown in the failed process
#     (no /proc in a mount namespace of its own, and no executable: the
#     coverage counts of such a process cannot be written).
#   misc/ascii_ptr.cpp, a pointer that does not survive its round trip;
#     misc/cpu_level.cpp, processors without AVX2 (tools/cpu_models.sh runs
#     those under emulation); misc/standalone_interp.cpp, Tcl_Init failing
#     for a standalone interpreter.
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
    --txt "$build/coverage/$dir.txt" --print-summary --fail-under-line "$lines" --fail-under-branch "$branches" \
    || status=1
done
exit $status
