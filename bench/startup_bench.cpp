// Start-up cost of glimor against wish opening the same window: instructions
// (callgrind), median wall time over interleaved runs, and peak memory. A
// run counts only when the program mapped the window and ended with 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

// One side of the comparison. Each timed run adds one entry to seconds and one to rssKiB, so the
// two vectors stay in step; instructions comes from a separate run under callgrind and is -1 when
// no count was found.
struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> seconds;
  std::vector<long> rssKiB;
  long long instructions = 0;
};

// Timed and callgrind runs both take their options from here, so the environment is the same for
// either program and either kind of measurement.
ProcessOptions Options(const std::vector<std::string>& argv, const std::string& display,
                       const std::string& library) {
  ProcessOptions options;
  options.argv = argv;
  options.env = BaseEnvironment();
  // The X input method's set-up depends on the locale and dominates Tk's
  // start-up, so both programs get the same one.
  options.env["LANG"] = "C.UTF-8";
  options.env["LC_ALL"] = "C.UTF-8";
  options.env["DISPLAY"] = display;
  options.env["VELOR_LIBRARY"] = library;
  options.timeoutSeconds = 120;
  return options;
}

// Whether the run is the window's: mapped ("mapped" on standard output),
// then exit status 0.
bool MappedTheWindow(const ProcessResult& run) {
  return run.exited && run.status == 0 && run.out == "mapped\n";
}

// The instructions of one run under callgrind; -1 when the run did not map
// the window or callgrind reported no count.
long long CallgrindInstructions(const std::vector<std::string>& argv, const std::string& display,
                                const std::string& library, const std::string& scratch) {
  std::vector<std::string> wrapped = {"/usr/bin/valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=" + scratch + "/cg.out.%p"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  ProcessResult run = RunProcess(Options(wrapped, display, library));
  // glimor's standard-error helper, and the child that starts it, print
  // totals of their own, which repeat the count of the parent up to the
  // fork: the program's own process is the one with the largest total.
  if (!MappedTheWindow(run)) return -1;
  long long largest = -1;
  for (size_t at = run.err.find("Collected : "); at != std::string::npos;
       at = run.err.find("Collected : ", at + 1)) {
    largest = std::max(largest, std::stoll(run.err.substr(at + 12)));
  }
  return largest;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count yields the upper
// middle value: {1, 2, 3, 4} gives index 2, which is 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

long MedianLong(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  const std::string& display = TestDisplay();
  if (display.empty()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  TempDir scratch;
  std::string window = ReadFile(BENCH_DIR "/startup_window.tcl");
  WriteLibrary(scratch / "library", "proc _ZEL_StartGui {} {\n" + window + "\n}\n");
  WriteFile(scratch / "wish-window.tcl", window);
  std::string library = scratch / "library";

  Program glimor{"glimor", {GLIMOR_BINARY}, {}, {}};
  Program wish{"wish", {"/usr/bin/wish8.6", scratch / "wish-window.tcl"}, {}, {}};
  for (int i = 0; i < runs; ++i) {
    for (Program* program : {&glimor, &wish}) {
      auto start = std::chrono::steady_clock::now();
      ProcessResult run = RunProcess(Options(program->argv, display, library));
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!MappedTheWindow(run)) {
        std::fprintf(stderr, "%s did not map the window (status %d): %s%s\n", program->name,
                     run.status, run.out.c_str(), run.err.c_str());
        return 1;
      }
      program->seconds.push_back(seconds);
      program->rssKiB.push_back(run.maxRssKiB);
    }
  }
  for (Program* program : {&glimor, &wish}) {
    program->instructions = CallgrindInstructions(program->argv, display, library, scratch.path());
    if (program->instructions < 0) {
      std::fprintf(stderr, "%s under callgrind did not map the window or give a count\n",
                   program->name);
      return 1;
    }
  }

  std::printf("%-8s %16s %14s %14s\n", "program", "instructions", "median wall", "peak memory");
  for (Program* program : {&glimor, &wish}) {
    std::printf("%-8s %16lld %12.1f ms %11ld KiB\n", program->name, program->instructions,
                Median(program->seconds) * 1000, MedianLong(program->rssKiB));
  }
  double instructionRatio = static_cast<double>(glimor.instructions) / wish.instructions;
  double wallRatio = Median(glimor.seconds) / Median(wish.seconds);
  long memoryDelta = MedianLong(glimor.rssKiB) - MedianLong(wish.rssKiB);
  std::printf(
      "glimor/wish: instructions %.4f (target <= 1.02), median wall %.3f (target <= 1.05), "
      "peak memory %+ld KiB (target within 1024 KiB)\n",
      instructionRatio, wallRatio, memoryDelta);
  return 0;
}
