// The error box of a failed start, end to end under the test X server: the
// only thing that runs while it shows, its size and its copyable text.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Runs an xdotool command on the test display; returns its first output line.
std::string Xdotool(const std::string& arguments) {
  return ShellOutput("DISPLAY=" + TestDisplay() + " xdotool " + arguments + " 2>/dev/null");
}

// Reads a value of `xdotool getwindowgeometry --shell`.
int Geometry(const std::string& window, const std::string& key) {
  std::string value = ShellOutput("DISPLAY=" + TestDisplay() + " xdotool getwindowgeometry --shell " +
                                  window + " | sed -n 's/^" + key + "=//p'");
  return value.empty() ? -1 : std::stoi(value);
}

class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestDisplay().empty()) GTEST_SKIP() << "Xvfb could not be started";
    launch.binary = InstallBinary(prefix.path());
    launch.env["VELOR_LIBRARY"] = library.path();
  }
  TempDir prefix, library;
  GlimorLaunch launch;
};

}  // namespace

// A library that leaves timers, an idle callback, a channel handler, a
// child interpreter's timer and a second window with bindings behind, then
// fails. While the box shows, a send request arrives and the other window
// is clicked, typed into and asked to close: none of it may run, and the
// process ends with status 1 only when the box is dismissed, with the reason
// alone on standard error.
TEST_F(ErrorBox, IsTheOnlyThingThatRunsUntilDismissed) {
  WriteLibrary(library.path(), R"tcl(
proc _ZEL_StartGui {} {
    wm title . Glimor
    label .l -text "unfinished main window"
    pack .l
    toplevel .other
    wm title .other Other
    wm protocol .other WM_DELETE_WINDOW {exit 0}
    button .other.quit -text Quit -command {exit 0}
    pack .other.quit -ipadx 40 -ipady 20
    bind .other <Key> {exit 0}
    after 300 {exit 0}
    after idle {exit 0}
    set ::pipe [open "|sh -c {sleep 0.3; echo ready}" r]
    fileevent $::pipe readable {exit 0}
    interp create child
    child eval {after 300 {exit 0}}
    error "failed on purpose"
}
)tcl");
  bool mainWindowShown = true;
  bool otherWindowShown = false;
  launch.whileBoxShown = [&](pid_t, const std::string&) {
    std::string other = WaitForWindow(TestDisplay(), "Other", 5);
    otherWindowShown = !other.empty();
    mainWindowShown = !WaitForWindow(TestDisplay(), "Glimor", 0).empty();
    SendAsync(TestDisplay(), "velor", "exit 0");
    if (otherWindowShown) {
      Xdotool("mousemove --window " + other + " 30 20 click 1");
      PressKey(TestDisplay(), "a", other);
      CloseWindow(TestDisplay(), other);
    }
    Sleep(1.5);
  };

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.boxShown);
  EXPECT_TRUE(run.aliveWithBox) << "something ended glimor while the box showed";
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nfailed on purpose\n");
  EXPECT_FALSE(mainWindowShown) << "the unfinished main window is withdrawn";
  EXPECT_TRUE(otherWindowShown) << "the test could not reach the other window";
}

// A 300-line message: the box fits the screen, its OK button can be
// clicked, and Ctrl+A then Ctrl+C put the whole text on the clipboard and in
// the X selection.
TEST_F(ErrorBox, LongTextFitsTheScreenAndCanBeCopied) {
  WriteLibrary(library.path(), R"tcl(
proc _ZEL_StartGui {} {
    for {set i 1} {$i <= 300} {incr i} {lappend lines "line $i"}
    error [join $lines \n]
}
)tcl");
  std::string expected = "Unable to create user interface:\n\n";
  for (int i = 1; i <= 300; ++i) expected += "line " + std::to_string(i) + (i < 300 ? "\n" : "");
  int x = -1, y = -1, width = -1, height = -1;
  std::string clipboard, primary;
  bool endedByClick = false;
  launch.whileBoxShown = [&](pid_t pid, const std::string& box) {
    x = Geometry(box, "X");
    y = Geometry(box, "Y");
    width = Geometry(box, "WIDTH");
    height = Geometry(box, "HEIGHT");
    PressKey(TestDisplay(), "ctrl+a", box);
    PressKey(TestDisplay(), "ctrl+c", box);
    PressKey(TestDisplay(), "End", box);
    clipboard = ReadSelection(TestDisplay(), "CLIPBOARD");
    primary = ReadSelection(TestDisplay(), "PRIMARY");
    SaveScreenshot(TestDisplay(), SCREENSHOT_DIR "/error-box-long-text.png");
    // The OK button is centred under the text, near the box's bottom edge.
    Xdotool("mousemove --window " + box + " " + std::to_string(width / 2) + " " +
            std::to_string(height - 24) + " click 1");
    for (int i = 0; i < 40 && StillRunning(pid); ++i) Sleep(0.05);
    endedByClick = !StillRunning(pid);
  };

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected + "\n");
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_GT(height, 100);
  EXPECT_LE(x + width, 1280) << "wider than the screen";
  EXPECT_LE(y + height, 1024) << "taller than the screen";
  EXPECT_EQ(clipboard, expected);
  EXPECT_EQ(primary, expected);
  EXPECT_TRUE(endedByClick) << "the OK button was not where it should be";
}
