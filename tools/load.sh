#!/usr/bin/env bash
# Runs the whole test suite once under load: stress-ng keeps every core
# busy while ctest runs three tests per core. With --two-cores, the suite
# runs on two cores instead (taskset, two tests at a time), unloaded. The
# suite is that of build/ (built first), or of the build directory named,
# already built (build-arm64/ by tools/arm64.sh, say).
#
#   bash tools/load.sh [--two-cores] [build-directory]
set -euo pipefail
cd "$(dirname "$0")/.."
two_cores=false
if [ "${1:-}" = "--two-cores" ]; then two_cores=true; shift; fi
build="${1:-build}"
[ "$build" = build ] && bash tools/build.sh >/dev/null
cd "$build"
if $two_cores; then
  echo "== the suite on two cores"
  exec taskset -c 0,1 ctest --output-on-failure -j 2
fi
cores=$(nproc)
echo "== the suite with every core busy, $((3 * cores)) tests at a time"
stress-ng --cpu "$cores" --timeout 7200 --quiet &
stress=$!
trap 'kill "$stress"; wait "$stress" 2>/dev/null || true' EXIT
ctest --output-on-failure -j "$((3 * cores))"
