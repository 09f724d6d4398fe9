#!/usr/bin/env bash
# The arm64 suite: installs the cross toolchain, the arm64 libraries and
# qemu-user (tools/setup.sh --arm64), cross-builds the tree into build-arm64/
# and runs its tests under emulation, the end-to-end ones against the same
# Xvfb as native tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --arm64
BUILD_DIR=build-arm64 bash tools/build.sh \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DGLIMOR_BUILD_BENCH=OFF
start=$(date +%s)
(cd build-arm64 && ctest --output-on-failure -j "$(nproc)")
echo "arm64 suite under emulation: $(( $(date +%s) - start )) s"
