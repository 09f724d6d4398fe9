// The message log: cut texts, copies out, and its text after many messages
// and through a kept reference (in child processes, as the log lives for
// the whole process).
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/child.h"
#include "tests/support/log_text.h"

TEST(MessageLog, AppendsCutTextAndCopiesOut) {
  ChildResult child = RunInChild([] {
    std::fprintf(stderr, "[%s]", LogText().c_str());
    std::string big(5000, 'y');
    std::fprintf(stderr, "%d", AppendToMessageLog("%s%d%%", "a", 1));
    AppendToMessageLog("%s", big.c_str());
    std::fprintf(stderr, "[%zu]", LogText().size());
  });
  EXPECT_EQ(child.err, "[]0[" + std::to_string(3 + 4095) + "]");
}

namespace {

// The log line of ReportWarning("bad input line %d: not a number", i).
std::string WarningLine(int i) {
  return "ZEL_NonFatalError {bad input line " + std::to_string(i) + ": not a number} {} 0\n";
}

}  // namespace

// The log is read-only to its callers and keeps its own length: after many
// messages, and through a reference kept across reports (whose text moves
// as the log grows), every message lands right behind the one before. The
// child ends with the number of the first step whose text differs.
TEST(MessageLog, KeptReferenceSeesEveryMessage) {
  static_assert(std::is_same_v<decltype(MessageLog()), const String&>, "the log is read-only");
  ChildResult child = RunInChild([] {
    std::string model = LogText();
    const String& kept = MessageLog();
    int next = 0;
    int step = 0;
    auto warnings = [&](int count) {
      for (int end = next + count; next < end; ++next) {
        ReportWarning("bad input line %d: %s", next, "not a number");
        model += WarningLine(next);
        if (next % 997 == 0) {
          AppendToMessageLog("note %d;  \n\t ", next);
          model += "note " + std::to_string(next) + ";  \n\t ";
        }
      }
      ++step;
      for (const std::string& log : {LogText(), std::string(kept.Text())}) {
        if (log == model) continue;
        size_t at = 0;
        while (at < log.size() && at < model.size() && log[at] == model[at]) ++at;
        std::fprintf(stderr, "step %d: %zu and %zu characters, first difference at %zu\n", step,
                     log.size(), model.size(), at);
        std::fflush(stderr);
        _exit(step);
      }
    };
    for (int count : {1, 10, 100, 1000, 60000}) warnings(count);
    String copy;
    GetMessageLog(copy);
    copy.TrimRight();  // the copy is the caller's own
    copy = "replaced";
    warnings(10);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.err.substr(child.err.rfind('\n', child.err.size() - 2) + 1);
}

// What another thread appended is in the log for each way the main thread
// reads it: through MessageLog() and through a copy.
TEST(MessageLog, ReadsShowWhatOtherThreadsQueued) {
  ChildResult child = RunInChild([] {
    size_t before = std::string(MessageLog().Text()).size();
    std::thread([] { AppendToMessageLog("first;"); }).join();
    std::string read = std::string(MessageLog().Text()).substr(before);
    std::thread([] { AppendToMessageLog("second;"); }).join();
    String copy;
    GetMessageLog(copy);
    std::fprintf(stderr, "%s|%s", read.c_str(), std::string(copy.Text()).substr(before).c_str());
  });
  EXPECT_EQ(child.err, "first;|first;second;");
}
