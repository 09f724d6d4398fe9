// The message log: cut texts, copies out, and its length after many
// messages and after the caller's own edits (in child processes, as the log
// lives for the whole process).
#include <cstdio>
#include <random>
#include <string>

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

// The log keeps its own length: after many messages, and after each kind of
// edit a caller can make through String's operations (any edit through a
// fresh MessageLog(); through a reference kept across reports, those that
// replace the buffer, empty the text or lengthen it), the next messages land
// right behind the edited text. The child ends with the number
// of the first step whose text differs.
TEST(MessageLog, ExactTextAfterManyMessagesAndCallerEdits) {
  ChildResult child = RunInChild([] {
    std::string model;
    int next = 0;
    int step = 0;
    auto warnings = [&](int count) {
      for (int end = next + count; next < end; ++next) {
        ReportWarning("bad input line %d: %s", next, "not a number");
        model += WarningLine(next);
        if (next % 997 == 0) {
          AppendToMessageLog("note %d;", next);
          model += "note " + std::to_string(next) + ";";
        }
      }
      ++step;
      std::string log = LogText();
      if (log != model) {
        size_t at = 0;
        while (at < log.size() && at < model.size() && log[at] == model[at]) ++at;
        std::fprintf(stderr, "step %d: %zu and %zu characters, first difference at %zu\n", step,
                     log.size(), model.size(), at);
        std::fflush(stderr);
        _exit(step);
      }
    };
    warnings(60000);
    MessageLog().Append("the caller's own line\n", 100);
    model += "the caller's own line\n";
    warnings(10);
    MessageLog().TrimRight();  // in place: one terminator earlier
    model.pop_back();
    warnings(10);
    MessageLog().Append("\n  \n", 4).TrimRight();  // the last newline goes too
    model.pop_back();
    warnings(10);
    MessageLog() = "started again\n";  // in place, far shorter
    model = "started again\n";
    warnings(10);
    String& kept = MessageLog();
    warnings(10);
    kept.Append(std::string(20000, 'k').c_str(), 20000);  // a new buffer
    model += std::string(20000, 'k');
    warnings(10);
    kept.Empty();
    model.clear();
    warnings(10);
    kept.Append("x", 1);  // in place, the terminator moves on
    model += "x";
    warnings(10);
    kept.Append(std::string(700, 'z').c_str(), 700);  // in place or a new buffer
    model += std::string(700, 'z');
    warnings(10);
    MessageLog().Empty();
    model.clear();
    warnings(1000);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.err.substr(child.err.rfind('\n', child.err.size() - 2) + 1);
}
