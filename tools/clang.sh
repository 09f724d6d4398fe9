#!/usr/bin/env bash
# Builds everything with clang into build-clang/ (warnings as errors under
# CI) and runs the whole test suite there, as the native suite runs with g++.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-clang bash tools/build.sh -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd build-clang
# The packages are built with g++: the native suite checks them.
unset GLIMOR_TEST_PACKAGE_CHECK
ctest --output-on-failure -j "$(nproc)"
