// The panic procedure in process: a second panic while the error box shows.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <tcl.h>

#include "shell/shell.h"
#include "tests/support/child.h"
#include "tests/support/process.h"
#include "tests/support/xserver.h"

namespace {

// Counts the error boxes on the display.
int BoxesShown() {
  std::string count = ShellOutput("DISPLAY=" + TestDisplay() +
                                  " xdotool search --onlyvisible --name '^Message from Glimor$'"
                                  " 2>/dev/null | wc -l");
  return count.empty() ? 0 : std::stoi(count);
}

}  // namespace

// A C timer (not a script) raises the second panic while the first one's
// box waits: the process ends at once with status 1, both texts on
// standard error, and no second box ever appears.
TEST(PanicHandler, PanicWhileTheBoxShowsEndsAtOnce) {
  if (TestDisplay().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", TestDisplay().c_str(), 1);
  int mostBoxes = 0;
  bool sawBox = false;
  bool done = false;
  std::thread watcher([&] {
    while (!done) {
      int boxes = BoxesShown();
      if (boxes > mostBoxes) mostBoxes = boxes;
      sawBox = sawBox || boxes > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  auto start = std::chrono::steady_clock::now();
  ChildResult child = RunInChild([] {
    Tcl_FindExecutable(nullptr);
    Tcl_SetPanicProc(PanicHandler);
    alarm(20);  // a box that waits for a user would otherwise hang the test
    Tcl_CreateTimerHandler(1500, [](ClientData) { Tcl_Panic("second %s", "panic"); }, nullptr);
    PanicHandler("first %s", "panic");
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  watcher.join();

  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "first panic\nsecond panic\n");
  EXPECT_TRUE(sawBox) << "the first box never showed";
  EXPECT_EQ(mostBoxes, 1);
  EXPECT_LT(seconds, 10) << "the second panic did not end the process";
}
