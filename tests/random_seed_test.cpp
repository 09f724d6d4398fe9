// The first UniformRandom(0) of a process seeds from ClockClicks: a binary
// of its own, as no other call may come before it.
#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/test_interp.h"

TEST(UniformRandom, FirstCallWithZeroSeedsFromClockClicks) {
  TestInterp interp;
  interp.Eval("rename clock real_clock; proc clock {args} {incr ::clicks; return 1}");
  interp.Share(1);

  double first = UniformRandom(0);
  double second = UniformRandom(0);

  EXPECT_EQ(first, 4833 / 32767.0) << "seeded with the clock's 1";
  EXPECT_EQ(second, 31115 / 32767.0) << "continued without reseeding";
  EXPECT_EQ(interp.Eval("set clicks"), "1") << "the clock was read once";
}
