#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for the
# given number of seconds (default 20), starting from its seed corpus in
# fuzz/corpus/ or, for seeds made at build time, build-fuzz/fuzz/corpus/,
# if it has one (copied, so neither is written).
# Prints each target's executions and any crash; exits non-zero if a target
# failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
build=build-fuzz
CC=clang CXX=clang++ BUILD_DIR="$build" bash tools/build.sh \
  -DGLIMOR_FUZZ=ON -DBUILD_TESTING=OFF -DGLIMOR_BUILD_BENCH=OFF >/dev/null
status=0
for program in "$build"/bin/fuzz_*; do
  name=${program##*/fuzz_}
  work="$build/corpus/$name"
  mkdir -p "$work" "$build/crashes/$name"
  for seeds in "fuzz/corpus/$name" "$build/fuzz/corpus/$name"; do
    if [ -d "$seeds" ]; then
      cp -n "$seeds"/* "$work"/ 2>/dev/null || true
    fi
  done
  log="$build/fuzz_$name.log"
  # TkMessage writes a trace line to standard error for every message; the
  # fuzzer's own report and the sanitizers' still come through.
  quiet=()
  case $name in tk_message | message_log) quiet=(-close_fd_mask=2) ;; esac
  if "$program" "${quiet[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$name/" -timeout=10 -rss_limit_mb=4096 "$work" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  printf '%-24s %-7s %12s executions\n' "$name" "$result" "$executions"
  if [ "$result" = FAILED ]; then
    grep -E "ERROR|SUMMARY|deadly|crash-|Test unit written" "$log" | head -n 20 || true
  fi
done
exit $status
