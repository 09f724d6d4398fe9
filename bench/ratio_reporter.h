// A console reporter that also keeps each benchmark's time, so that a
// benchmark program can print the ratios it is judged by.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints mine's time over theirs', with the target when one is given.
  void PrintRatio(const std::string& mine, const std::string& theirs, const char* target = nullptr) {
    auto a = nanoseconds_.find(mine), b = nanoseconds_.find(theirs);
    if (a == nanoseconds_.end() || b == nanoseconds_.end()) return;
    std::printf("%-44s / %-36s = %6.2fx", mine.c_str(), theirs.c_str(), a->second / b->second);
    if (target != nullptr) std::printf("   (target: at most %s)", target);
    std::printf("\n");
  }

 private:
  std::map<std::string, double> nanoseconds_;
};
