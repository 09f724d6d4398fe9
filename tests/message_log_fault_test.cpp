// The fatal fallback when the message log cannot grow. The binary replaces
// the no-throw array allocation that String uses, so a test can make exactly
// the n-th allocation from now fail.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "misc/internal/maintainer.h"
#include "misc/misc.h"
#include "tests/support/child.h"

namespace {

int allocationsUntilFailure = 0;                // 0: never fail
int failuresInARow = 1;                         // how many fail from there on
size_t allocations = 0;                         // no-throw array allocations so far
size_t largestAllocation = 0;                   // the largest of them, in bytes
const char* warningOnNextAllocation = nullptr;  // reported by the next allocation

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (const char* warning = warningOnNextAllocation) {
    warningOnNextAllocation = nullptr;
    std::fprintf(stderr, "|%d|", ReportWarning("%s", warning));
  }
  if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
    if (--failuresInARow > 0) allocationsUntilFailure = 1;
    return nullptr;
  }
  ++allocations;
  if (size > largestAllocation) largestAllocation = size;
  return std::malloc(size == 0 ? 1 : size);
}

// The other array forms are replaced too, so every array block comes from
// malloc and goes back to free.
void* operator new[](std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// The fatal fallback's print of String's "No memory" report of the method.
std::string NoMemoryReport(const char* method, int line) {
  return std::string("ZEL_FatalError {Fatal error occurred in String::") + method +
         " (File misc, line " + std::to_string(line) +
         ")\nClass revision/date: 1.0.0/18-Mar-1997\nClass maintainer: " ZEL_MISC_MAINTAINER
         "\nERROR: No memory} {} -1\n\nFATAL ERROR\n";
}

}  // namespace

// A fatal report whose line does not fit the log takes four allocations on
// the fallback path: the log's new buffer (asked for once without a report,
// then taken), then the empty String that receives the copy of the log,
// then the copy. When no new buffer is to be had, String's own Append grows
// the log by exactly the line. Whichever fails, the command shows exactly
// once, on a line of its own, before the "No memory" report of the failed
// allocation.
TEST(MessageLogFault, FailedGrowthOrCopyPrintsTheCommandOnce) {
  const std::string words(2000, 'w');  // longer than twice the log so far
  const std::string command = "ZEL_FatalError " + words + " {} 4\n";
  struct Case {
    int first, count;
    const char* method;
    int line;
  } cases[] = {
      {1, 2, "Append(const char*,int)", 770},    // no buffer for the log at all
      {2, 1, "String(int)", 682},                // granted, then refused
      {3, 1, "Empty", 641},                      // the String for the copy
      {4, 1, "operator=(const String &)", 705},  // the copy
  };
  for (const Case& c : cases) {
    ChildResult child = RunInChild([&c, &words] {
      ReportWarning("%s", "an earlier line");
      failuresInARow = c.count;
      allocationsUntilFailure = c.first;
      ReportFatal(4, "%s", words.c_str());
    });
    EXPECT_TRUE(child.exited) << c.first;
    EXPECT_EQ(child.status, 255) << "the No memory report's code, allocation " << c.first;
    EXPECT_EQ(Count(child.err, command), 1u) << c.first << ":\n" << child.err;
    EXPECT_NE(child.err.find("ZEL_NonFatalError {an earlier line} {} 0\n" + command +
                             "ZEL_FatalError {Fatal error"),
              std::string::npos)
        << c.first << ":\n"
        << child.err;
    const std::string report = NoMemoryReport(c.method, c.line);
    ASSERT_GT(child.err.size(), report.size());
    EXPECT_EQ(child.err.substr(child.err.size() - report.size()), report) << c.first;
  }
}

namespace {

const char kTrace[] = "Inside TkMessage; zelInterp=(nil), zelInterpNoTk=0\n";

std::string WarningLine(int i) {
  return "ZEL_NonFatalError {line " + std::to_string(i) + "} {} 0\n";
}

}  // namespace

// Non-fatal reports allocate only when the log grows, so with the next
// allocations failing, warnings go on until the first growth. The log is
// printed whole as it stood, then the line that did not fit, once, then
// Append's "No memory" report.
TEST(MessageLogFault, FailedGrowthPrintsTheWholeLogAndTheLineOnce) {
  ChildResult child = RunInChild([] {
    for (int i = 0; i < 1000; ++i) {
      if (i == 500) {
        failuresInARow = 2;
        allocationsUntilFailure = 1;
      }
      ReportWarning("line %d", i);
    }
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 255);
  int failed = static_cast<int>(Count(child.err, kTrace)) - 2;  // its own trace and the report's
  ASSERT_GE(failed, 500) << child.err;
  ASSERT_LT(failed, 1000) << "the log grew before 1000 lines";
  std::string expected;
  for (int i = 0; i <= failed; ++i) expected += kTrace;
  expected += kTrace;
  for (int i = 0; i < failed; ++i) expected += WarningLine(i);
  expected += WarningLine(failed) + NoMemoryReport("Append(const char*,int)", 770);
  EXPECT_EQ(child.err, expected);
}

// Growth is geometric: a few dozen buffers for 200,000 lines, none larger
// than twice the text it was taken for plus a few bytes.
TEST(MessageLogFault, BuffersGrowGeometricallyWithinTwiceTheText) {
  ChildResult child = RunInChild([] {
    size_t length = 0;
    for (int i = 0; i < 200000; ++i) {
      ReportWarning("line %d", i);
      length += WarningLine(i).size();
    }
    std::fprintf(stderr, "\n|%zu %zu %zu|", allocations, largestAllocation, length);
  });
  ASSERT_EQ(child.status, 0);
  size_t count = 0, largest = 0, length = 0;
  size_t at = child.err.rfind("\n|");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(child.err.c_str() + at, "\n|%zu %zu %zu|", &count, &largest, &length), 3);
  EXPECT_LE(count, 40u);
  EXPECT_GE(largest, length + 1);
  EXPECT_LE(largest, 2 * (length + 1) + 16);
}

// When the log's doubled buffer is refused, String grows it by exactly the
// line: the report returns as usual, the program goes on, and the command
// and its newline are in the log in one piece.
TEST(MessageLogFault, RefusedDoubledBufferGrowsByTheLineAndGoesOn) {
  const std::string words(2000, 'w');
  ChildResult child = RunInChild([&words] {
    ReportWarning("%s", "an earlier line");
    failuresInARow = 1;
    allocationsUntilFailure = 1;
    int result = ReportWarning("%s", words.c_str());
    int later = ReportWarning("%s", "a later line");
    String log;
    GetMessageLog(log);
    std::fprintf(stderr, "|%d %d|%s", result, later, log.Text());
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, std::string(kTrace) + kTrace + kTrace + "|-1 -1|" +
                           "ZEL_NonFatalError {an earlier line} {} 0\n" + "ZEL_NonFatalError " +
                           words + " {} 0\n" + "ZEL_NonFatalError {a later line} {} 0\n");
}

// A warning made while the log grows (here by the allocation of its new
// buffer) cannot go into the log: the log as it stands, the line being
// added and the warning's own command go to standard error, the warning
// returns -1, and the report that was growing the log completes.
TEST(MessageLogFault, WarningWhileTheLogGrowsGoesToStandardError) {
  const std::string words(2000, 'w');
  ChildResult child = RunInChild([&words] {
    ReportWarning("%s", "an earlier line");
    warningOnNextAllocation = "made while growing";
    int result = ReportWarning("%s", words.c_str());
    String log;
    GetMessageLog(log);
    std::fprintf(stderr, "|%d|%s", result, log.Text());
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  const std::string earlier = "ZEL_NonFatalError {an earlier line} {} 0\n";
  const std::string line = "ZEL_NonFatalError " + words + " {} 0\n";
  EXPECT_EQ(child.err, std::string(kTrace) + kTrace + kTrace + earlier + line +
                           "ZEL_NonFatalError {made while growing} {} 0\n|-1|" + "|-1|" + earlier +
                           line);
}
