// The fatal fallback when the message log cannot grow. The binary replaces
// the no-throw array allocation that String uses, so a test can make exactly
// the n-th allocation from now fail.
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/child.h"

namespace {

int allocationsUntilFailure = 0;  // 0: never fail

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) return nullptr;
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
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

}  // namespace

// A fatal report takes two allocations on the fallback path: the log's
// growth for the command line, then the String that copies the log to
// print it.
// Whichever fails, the command shows exactly once, on a line of its own,
// before the "No memory" report of the failed allocation.
TEST(MessageLogFault, FailedGrowthOrCopyPrintsTheCommandOnce) {
  const std::string command = "ZEL_FatalError {the last words} {} 4\n";
  for (int failing : {1, 2}) {
    ChildResult child = RunInChild([failing] {
      ReportWarning("%s", "an earlier line");
      allocationsUntilFailure = failing;
      ReportFatal(4, "%s", "the last words");
    });
    EXPECT_TRUE(child.exited) << failing;
    EXPECT_EQ(child.status, 255) << "the No memory report's code, allocation " << failing;
    EXPECT_EQ(Count(child.err, command), 1u) << failing << ":\n" << child.err;
    EXPECT_NE(child.err.find("ZEL_NonFatalError {an earlier line} {} 0\n" + command + "ZEL_FatalError {Fatal error"),
              std::string::npos)
        << failing << ":\n" << child.err;
    EXPECT_NE(child.err.find("ERROR: No memory} {} -1\n\nFATAL ERROR\n"), std::string::npos) << child.err;
  }
}
