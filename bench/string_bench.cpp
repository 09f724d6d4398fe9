// String against std::string doing the same work, and a batch tool's
// warnings through the message log against the ideal of the same work; each
// result checked against the text it must be before it is timed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "bench/result_check.h"
#include "misc/misc.h"

namespace {

const char kPiece[] = "0123456789";
constexpr int kPieces = 1000;

// The text of pieces copies of kPiece, written one digit at a time.
std::string Digits(int pieces) {
  std::string text;
  for (int i = 0; i < pieces * 10; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

void AppendPieces(String& s, int pieces) {
  for (int i = 0; i < pieces; ++i) s.Append(kPiece, 10);
}

void AppendPieces(std::string& s, int pieces) {
  for (int i = 0; i < pieces; ++i) s.append(kPiece, 10);
}

// A text of the size the framework builds (a message, a file name: 16
// pieces, 160 characters) and a long one (1000 pieces, 10,000 characters).
// String counts its length on every append, so the long text costs
// quadratic time even in a buffer taken in advance.
void BM_StringAppendPresized(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  String check(pieces * 10 + 1);
  AppendPieces(check, pieces);
  if (!ResultMatches(state, check.Text() == Digits(pieces), "String's appends left another text"))
    return;
  for (auto _ : state) {
    String s(pieces * 10 + 1);
    AppendPieces(s, pieces);
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAppendPresized)->Arg(16)->Arg(kPieces);

void BM_StdStringAppendReserved(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  std::string check;
  check.reserve(static_cast<size_t>(pieces) * 10);
  AppendPieces(check, pieces);
  if (!ResultMatches(state, check == Digits(pieces), "std::string's appends left another text"))
    return;
  for (auto _ : state) {
    std::string s;
    s.reserve(static_cast<size_t>(pieces) * 10);
    AppendPieces(s, pieces);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppendReserved)->Arg(16)->Arg(kPieces);

// Without a buffer taken in advance every append replaces the buffer.
void BM_StringAppendUnsized(benchmark::State& state) {
  String check;
  AppendPieces(check, kPieces);
  if (!ResultMatches(state, check.Text() == Digits(kPieces), "String's appends left another text"))
    return;
  for (auto _ : state) {
    String s;
    AppendPieces(s, kPieces);
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAppendUnsized);

void BM_StdStringAppendUnsized(benchmark::State& state) {
  std::string check;
  AppendPieces(check, kPieces);
  if (!ResultMatches(state, check == Digits(kPieces), "std::string's appends left another text"))
    return;
  for (auto _ : state) {
    std::string s;
    AppendPieces(s, kPieces);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppendUnsized);

const char kShort[] = "a text of moderate length, assigned again and again";

void BM_StringAssign(benchmark::State& state) {
  String s(64);
  s = kShort;
  if (!ResultMatches(state, std::strcmp(s.Text(), kShort) == 0, "String's copy differs")) return;
  for (auto _ : state) {
    s = kShort;
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringAssign);

void BM_StdStringAssign(benchmark::State& state) {
  std::string s;
  s.reserve(64);
  s = kShort;
  if (!ResultMatches(state, std::strcmp(s.c_str(), kShort) == 0, "std::string's copy differs")) {
    return;
  }
  for (auto _ : state) {
    s = kShort;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAssign);

const char kPadded[] = " \t  some words in the middle of blanks \n\r ";
const char kTrimmed[] = "some words in the middle of blanks";

void BM_StringTrim(benchmark::State& state) {
  String s(64);
  s = kPadded;
  s.Trim();
  if (!ResultMatches(state, std::strcmp(s.Text(), kTrimmed) == 0, "String's trim differs")) return;
  for (auto _ : state) {
    s = kPadded;
    s.Trim();
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StringTrim);

void TrimStd(std::string& s) {
  const char* space = " \t\n\v\f\r";
  s.erase(s.find_last_not_of(space) + 1);
  s.erase(0, s.find_first_not_of(space));
}

void BM_StdStringTrim(benchmark::State& state) {
  std::string s;
  s.reserve(64);
  s = kPadded;
  TrimStd(s);
  if (!ResultMatches(state, s == kTrimmed, "std::string's trim differs")) return;
  for (auto _ : state) {
    s = kPadded;
    TrimStd(s);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringTrim);

// A batch tool's warnings: one ReportWarning per bad input line, in a
// standalone interpreter (so each goes to the message log and its trace line
// to standard error), against the ideal of the same work: the trace line and
// the same command text appended to a growing std::string. Each run is a
// fresh child, as the log only grows; standard error goes to /dev/null.
const char kWarning[] = "line %d of %s holds no number: %s";
const char kFile[] = "input.txt";
const char kBadLine[] = "1.5q3";
char* programName = nullptr;

// What a child measured: seconds for the messages and the length of the
// text they left, and whether that text was the warnings' commands.
struct Logged {
  double seconds = -1;
  double bytes = 0;
  bool matches = false;
};

// Whether text is the log of count warnings, one line for each: the dialog
// call of warning i, written out here word by word.
bool IsWarningLog(const char* text, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string line = "ZEL_NonFatalError {line " + std::to_string(i) +
                             " of input.txt holds no number: 1.5q3} {} 0\n";
    if (std::strncmp(text, line.c_str(), line.size()) != 0) return false;
    text += line.size();
  }
  return *text == '\0';
}

void IdealWarnings(int count, std::string* log) {
  static char message[4096], command[4096];
  for (int i = 0; i < count; ++i) {
    std::snprintf(message, sizeof message, kWarning, i, kFile, kBadLine);
    int length = std::snprintf(command, sizeof command, "ZEL_NonFatalError {%s} {} 0\n", message);
    std::fprintf(stderr, "Inside TkMessage; zelInterp=%p, zelInterpNoTk=%d\n",
                 static_cast<void*>(message), 1);
    log->append(command, static_cast<size_t>(length));
  }
}

Logged LogInChild(int count, bool ideal) {
  Logged logged;
  int ends[2];
  if (pipe(ends) != 0) return logged;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::string idealLog;
    if (!ideal) CreateStandaloneInterp(programName);
    auto start = std::chrono::steady_clock::now();
    if (ideal) {
      IdealWarnings(count, &idealLog);
    } else {
      for (int i = 0; i < count; ++i) ReportWarning(kWarning, i, kFile, kBadLine);
    }
    logged.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char* log = ideal ? idealLog.c_str() : MessageLog().Text();
    logged.bytes = static_cast<double>(std::strlen(log));
    logged.matches = IsWarningLog(log, count);
    if (write(ends[1], &logged, sizeof logged) != sizeof logged) _exit(1);
    _exit(0);
  }
  close(ends[1]);
  if (read(ends[0], &logged, sizeof logged) != sizeof logged) logged.seconds = -1;
  close(ends[0]);
  waitpid(pid, nullptr, 0);
  return logged;
}

void Warnings(benchmark::State& state, bool ideal) {
  const int count = static_cast<int>(state.range(0));
  Logged logged;
  for (auto _ : state) {
    logged = LogInChild(count, ideal);
    if (logged.seconds < 0) {
      state.SkipWithError("the child did not report");
      break;
    }
    if (!ResultMatches(state, logged.matches, "the log is not the warnings' commands")) break;
    state.SetIterationTime(logged.seconds);
  }
  state.counters["messages/s"] = count / logged.seconds;
  state.counters["log_bytes"] = logged.bytes;
}

void BM_StandaloneWarnings(benchmark::State& state) { Warnings(state, false); }
void BM_IdealWarnings(benchmark::State& state) { Warnings(state, true); }
// Both runs of a size are timed alike, once each, by the time they report.
void WarningSizes(benchmark::internal::Benchmark* run) {
  run->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime();
  run->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_StandaloneWarnings)->Apply(WarningSizes);
BENCHMARK(BM_IdealWarnings)->Apply(WarningSizes);

}  // namespace

int main(int argc, char** argv) {
  programName = argv[0];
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
  for (const char* count : {"10000", "100000", "1000000"}) {
    std::string suffix = std::string("/") + count + "/iterations:1/manual_time";
    reporter.PrintRatio("BM_StandaloneWarnings" + suffix, "BM_IdealWarnings" + suffix, "3x");
  }
  return ResultCheckFailed() ? 1 : 0;
}
