#!/usr/bin/env bash
# Configures and builds glimor and its tests into build/ (or $BUILD_DIR).
# Under CI (CI=true) every compiler warning is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
werror=()
[ "${CI:-}" = true ] && werror=(-DGLIMOR_WERROR=ON)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${werror[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
