// glimor's standard error passing through its helper: nothing is lost or reordered.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/temp_dir.h"

namespace {

class ErrorCapture : public BoxTest {};

// What the library writes reaches the stream in its order, and so does what
// a child it started writes after glimor has ended; glimor's exit status is
// its own.
TEST_F(ErrorCapture, EverythingWrittenReachesTheStream) {
  WriteLibrary(library.path(),
               "puts stderr first\n"
               "exec sh -c {sleep 0.5; echo late >&2} &\n"
               "puts -nonewline stderr second\nflush stderr\nputs stderr {}\n"
               "exit 3\n");
  launch.waitFor = "";
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "first\nsecond\nlate\n");
}

// A start-up failure's text, written by glimor itself to the stream it was
// given, still comes after what the library wrote before it.
TEST_F(ErrorCapture, PanicTextComesAfterTheLibrarysOutput) {
  WriteLibrary(library.path(), "puts stderr {the library's warning}\nerror broken\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.err.rfind("the library's warning\nVelor init error:", 0), 0u) << run.err;
}

}  // namespace
