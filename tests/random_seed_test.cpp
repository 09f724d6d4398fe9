// The first UniformRandom(0) of a process seeds from ClockClicks: a binary
// of its own, as no other call may come before it.
#include <gtest/gtest.h>

#include "misc/misc.h"

TEST(UniformRandom, FirstCallWithZeroSeedsFromClockClicks) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  Tcl_Eval(interp, "rename clock real_clock; proc clock {args} {incr ::clicks; return 1}");
  zelInterp = interp;
  zelInterpNoTk = 1;

  double first = UniformRandom(0);
  double second = UniformRandom(0);

  EXPECT_EQ(first, 4833 / 32767.0) << "seeded with the clock's 1";
  EXPECT_EQ(second, 31115 / 32767.0) << "continued without reseeding";
  EXPECT_STREQ(Tcl_GetVar(interp, "clicks", TCL_GLOBAL_ONLY), "1") << "the clock was read once";
  zelInterp = nullptr;
  Tcl_DeleteInterp(interp);
}
