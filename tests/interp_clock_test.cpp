// ClockClicks and ElapsedSeconds: the interpreter's clock read as an
// integer, microseconds without one, and the rounding of seconds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "misc/internal/clock_rounding.h"
#include "misc/misc.h"
#include "tests/support/child.h"
#include "tests/support/test_interp.h"

using velor::misc::internal::RoundMillisecondsToSeconds;

TEST_F(SharedInterp, ClockClicksReadsTheLeadingInteger) {
  struct Case {
    const char* result;
    int32_t expected;
  } cases[] = {{" -12abc", -12}, {"abc", 0}, {"4294967296", 0}, {"2147483648", INT32_MIN}};
  interp.Eval("rename clock real_clock");
  for (const Case& c : cases) {
    Tcl_SetVar(interp.get(), "fake", c.result, TCL_GLOBAL_ONLY);
    interp.Eval("proc clock {args} {return $::fake}");
    EXPECT_EQ(ClockClicks(), c.expected) << c.result;
  }
  interp.Eval("proc clock {args} {error failed}");
  EXPECT_EQ(ClockClicks(), 0);
}

TEST(ClockClicks, WithoutInterpreterCountsMicroseconds) {
  int32_t before = ClockClicks();
  usleep(20000);
  int32_t elapsed = ClockClicks() - before;
  EXPECT_GE(elapsed, 20000);
  EXPECT_LT(elapsed, 5000000);
}

TEST(ElapsedSeconds, RoundsHalfSecondsUpward) {
  const int32_t table[][2] = {{0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}, {-499, 0}};
  for (const auto& row : table) EXPECT_EQ(RoundMillisecondsToSeconds(row[0]), row[1]) << row[0];
  EXPECT_EQ(RoundMillisecondsToSeconds(INT32_MAX), 2147484.0);
}

TEST(ElapsedSeconds, CountsRealTimeFromProcessStart) {
  ChildResult child = RunInChild([] {
    double atStart = ElapsedSeconds();
    usleep(1600000);  // sleeping takes no processor time
    std::fprintf(stderr, "%g %g", atStart, ElapsedSeconds());
  });
  // The child inherits the parent's start, which is less than a few seconds ago.
  double atStart = 0, later = 0;
  ASSERT_EQ(std::sscanf(child.err.c_str(), "%lf %lf", &atStart, &later), 2) << child.err;
  EXPECT_GE(later - atStart, 1.0);
  EXPECT_LE(later - atStart, 3.0);
}
