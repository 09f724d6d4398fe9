// Looking at the error box from outside, as a user would: the fixture of the
// box tests, the box's widget windows, selecting by dragging, and the pixels
// of a colour on a screenshot.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/temp_dir.h"

// An installed copy of glimor and a script library directory, named by
// VELOR_LIBRARY in launch; skipped when Xvfb cannot be started.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  TempDir prefix, library;
  GlimorLaunch launch;
};

// How long a test waits for an event it caused (a process ending once told
// to, a window showing): generous, since load and emulation slow every
// process, and each wait ends as soon as the event comes.
constexpr double kEventSeconds = 60;

// The moment the number of seconds from now, and whether it has passed.
std::chrono::steady_clock::time_point Deadline(double seconds);
bool Passed(std::chrono::steady_clock::time_point deadline);

// Sleeps for the time given.
void Sleep(double seconds);

// Waits up to timeoutSeconds for the process to end; returns true once it has.
bool WaitForEnd(pid_t pid, double timeoutSeconds);

// The X id of a window whose title is exactly title, shown or not; the empty
// string when there is none.
std::string FindWindow(const std::string& display, const std::string& title);

// A window below a toplevel, with its size and its position on the screen.
struct ChildWindow {
  std::string id;
  int width = 0, height = 0, x = 0, y = 0;
  bool viewable = false;  // mapped, and all its ancestors too
};

// Every window below the window (an X id), in the order xwininfo lists them.
std::vector<ChildWindow> ChildWindows(const std::string& display, const std::string& window);

// The box's text widget: the largest window inside the box's own toplevel.
ChildWindow BoxText(const std::string& display, const std::string& box);

// The box's scroll bar: a window inside the box at least four times as tall
// as it is wide; viewable is false when there is none or it is not shown.
ChildWindow BoxScrollBar(const std::string& display, const std::string& box);

// Presses the first mouse button inside the window, a few pixels from its
// top left corner, drags to a few pixels from its bottom right corner and
// releases it there.
void DragAcross(const std::string& display, const ChildWindow& window);

// Clicks the box's OK button (centred under the text, near the bottom edge).
void ClickOk(const std::string& display, const std::string& box);

// The number of pixels of the colour ("#RRGGBB") in the PNG file, -1 when it
// cannot be read.
long CountPixels(const std::string& path, const std::string& colour);

// Takes screenshots of the display into path until two in a row hold the
// same, non-zero number of pixels of the colour, or timeoutSeconds pass;
// returns the last number (-1 when no screenshot could be read).
long SettledPixelCount(const std::string& display, const std::string& path,
                       const std::string& colour, double timeoutSeconds = 10);
