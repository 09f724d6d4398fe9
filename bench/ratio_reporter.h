// A console reporter that also keeps each benchmark's times, so that a
// benchmark program can print the ratios it is judged by, each from the
// medians of the repetitions.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace ratio_reporter_detail {

// Whether the run measured nothing: it failed (Google Benchmark before 1.8
// marks it with error_occurred) or was skipped (later ones mark both with
// skipped).
template <typename R>
auto MeasuredNothing(const R& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
  return run.error_occurred;
}
template <typename R>
bool MeasuredNothing(const R& run, long) {
  return static_cast<bool>(run.skipped);
}

}  // namespace ratio_reporter_detail

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (ratio_reporter_detail::MeasuredNothing(run, 0)) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration) {
        times_[name].push_back(run.GetAdjustedRealTime());
      } else if (run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the median of mine's times over the median of theirs', with the
  // target when one is given.
  void PrintRatio(const std::string& mine, const std::string& theirs,
                  const char* target = nullptr) {
    double a = 0, b = 0;
    if (!Median(mine, &a) || !Median(theirs, &b)) return;
    std::printf("%-44s / %-36s = %6.2fx", mine.c_str(), theirs.c_str(), a / b);
    if (target != nullptr) std::printf("   (target: at most %s)", target);
    std::printf("\n");
  }

  // The median time of a benchmark's repetitions (its "median" aggregate
  // when only aggregates were reported); false if it did not run.
  bool Median(const std::string& name, double* median) const {
    auto aggregate = medians_.find(name);
    if (aggregate != medians_.end()) {
      *median = aggregate->second;
      return true;
    }
    auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return false;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    size_t middle = times.size() / 2;
    *median = times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    return true;
  }

 private:
  std::map<std::string, std::vector<double>> times_;  // each repetition's
  std::map<std::string, double> medians_;
};
