// String against std::string doing the same work, and the cost of logging
// messages through TkMessage's fallback path.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "misc/misc.h"

namespace {

const char kPiece[] = "0123456789";
constexpr int kPieces = 1000;

// A text of the size the framework builds (a message, a file name: 16
// pieces, 160 characters) and a long one (1000 pieces, 10,000 characters).
// String counts its length on every append, so the long text costs
// quadratic time even in a buffer taken in advance.
void BM_StringAppendPresized(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  for (auto _ : state) {
    String s(pieces * 10 + 1);
    for (int i = 0; i < pieces; ++i) s.Append(kPiece, 10);
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAppendPresized)->Arg(16)->Arg(kPieces);

void BM_StdStringAppendReserved(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string s;
    s.reserve(static_cast<size_t>(pieces) * 10);
    for (int i = 0; i < pieces; ++i) s.append(kPiece, 10);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppendReserved)->Arg(16)->Arg(kPieces);

// Without a buffer taken in advance every append replaces the buffer.
void BM_StringAppendUnsized(benchmark::State& state) {
  for (auto _ : state) {
    String s;
    for (int i = 0; i < kPieces; ++i) s.Append(kPiece, 10);
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAppendUnsized);

void BM_StdStringAppendUnsized(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kPieces; ++i) s.append(kPiece, 10);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppendUnsized);

const char kShort[] = "a text of moderate length, assigned again and again";

void BM_StringAssign(benchmark::State& state) {
  String s(64);
  for (auto _ : state) {
    s = kShort;
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAssign);

void BM_StdStringAssign(benchmark::State& state) {
  std::string s;
  s.reserve(64);
  for (auto _ : state) {
    s = kShort;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAssign);

const char kPadded[] = " \t  some words in the middle of blanks \n\r ";

void BM_StringTrim(benchmark::State& state) {
  String s(64);
  for (auto _ : state) {
    s = kPadded;
    s.Trim();
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringTrim);

void BM_StdStringTrim(benchmark::State& state) {
  std::string s;
  s.reserve(64);
  const char* space = " \t\n\v\f\r";
  for (auto _ : state) {
    s = kPadded;
    s.erase(s.find_last_not_of(space) + 1);
    s.erase(0, s.find_first_not_of(space));
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringTrim);

// Logs count messages through the fallback path in a child (the log only
// grows, so every figure needs a fresh process); returns seconds.
double TimeLoggedMessages(int count) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);  // the trace lines
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) ReportInfo("logged message number %d of the run", i);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (write(ends[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
    _exit(0);
  }
  close(ends[1]);
  double seconds = -1;
  if (read(ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(ends[0]);
  waitpid(pid, nullptr, 0);
  return seconds;
}

// Each run logs the messages in a fresh child, as the log only grows.
void BM_TkMessageFallback(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(TimeLoggedMessages(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_TkMessageFallback)->Arg(10000)->Arg(20000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* mine, const char* theirs) { reporter.PrintRatio(mine, theirs); };
  std::printf("\n");
  reporter.PrintRatio("BM_StringAppendPresized/16", "BM_StdStringAppendReserved/16", "1.2x");
  ratio("BM_StringAppendPresized/1000", "BM_StdStringAppendReserved/1000");
  ratio("BM_StringAppendUnsized", "BM_StdStringAppendUnsized");
  ratio("BM_StringAssign", "BM_StdStringAssign");
  ratio("BM_StringTrim", "BM_StdStringTrim");
  ratio("BM_TkMessageFallback/20000/iterations:1/manual_time",
        "BM_TkMessageFallback/10000/iterations:1/manual_time");
  std::printf("  (twice the messages, %s: the log's buffer is sized to its text, so each\n"
              "   logged message copies the whole log)\n", "about four times the time");
  return 0;
}
