// ProcessEvents: the shared interpreter's pending callbacks, or nothing
// without one.
#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/test_interp.h"

// A nonzero argument runs idle callbacks but leaves a due timer queued, so the 1 call must precede
// the 0 call, which runs the timer.
TEST_F(SharedInterp, ProcessEventsRunsPendingCallbacks) {
  interp.Eval("after idle {lappend ::ran idle}; after 0 {lappend ::ran timer}");
  ProcessEvents(1);
  EXPECT_EQ(interp.Eval("set ::ran"), "idle");
  ProcessEvents(0);
  EXPECT_EQ(interp.Eval("set ::ran"), "idle timer");
}

// Plain TEST, without the fixture, because zelInterp must be null here.
TEST(ProcessEvents, WithoutInterpreterDoesNothing) {
  ProcessEvents(0);
  ProcessEvents(1);
  EXPECT_EQ(zelInterp, nullptr);
}
