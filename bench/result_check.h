// The check each benchmark makes of the result it times, against the result
// of the plain routine or the C library on the same input: a routine that
// answers wrongly fails its benchmark and the program's exit status instead
// of reporting a time.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

// True once a benchmark of this program failed its check.
inline bool& ResultCheckFailed() {
  static bool failed = false;
  return failed;
}

// Returns matches. When it is false, fails the benchmark with what differed
// and the input it differed on, and marks the program failed; the
// benchmark then returns without timing.
inline bool ResultMatches(benchmark::State& state, bool matches, const char* what,
                          const std::string& input = std::string()) {
  if (matches) return true;
  const std::string message = input.empty() ? std::string(what) : what + (": " + input);
  state.SkipWithError(message.c_str());
  ResultCheckFailed() = true;
  return false;
}
