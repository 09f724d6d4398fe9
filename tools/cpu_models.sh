#!/usr/bin/env bash
# Runs the tests of the vector routines, and the fuzz replays of the block
# readers, from build/ (or $BUILD_DIR) under qemu-user's x86-64 processor
# models without AVX2 (Nehalem) and without SSSE3 (qemu64): there the
# level detection itself picks the lower routines. On other hosts it does
# nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ "$(uname -m)" = x86_64 ] || { echo "cpu models: not an x86-64 host, skipped"; exit 0; }
filter='CompareNoCase.*:ParseFortranDouble.*:Swap*:ChosenCpuLevel.*'
for model in Nehalem qemu64; do
  echo "== the vector routines under qemu-x86_64 -cpu $model"
  qemu-x86_64 -cpu "$model" "$build/bin/unit_test" --gtest_filter="$filter" --gtest_brief=1
  for target in compare_no_case parse_fortran_double; do
    qemu-x86_64 -cpu "$model" "$build/bin/fuzz_replay_$target" "fuzz/corpus/$target"
  done
done
