// Script libraries that leave the display in a bad state before they fail:
// the error box still shows alone, takes input, and glimor ends with status
// 1 and exactly the panic text on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

using FailedLibrary = BoxTest;

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Tcl text that loads the test extension (its commands box_test_*).
std::string LoadExtension() { return "load {" BOX_TEST_EXTENSION "} Boxtest\n"; }

}  // namespace

// `destroy .` takes the main window with it; the panic route must not touch
// it (it used to end in a segmentation fault).
TEST_F(FailedLibrary, DestroyedMainWindow) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {destroy .; error {failed after destroy}}\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nfailed after destroy\n");
}

// A global grab, of the application or of a child interpreter with Tk of
// its own, sends every event of the display to the grab window: the box
// still takes a key or a click, because the grab is released. (A local grab
// holds only the grabbing application's windows; the box must work past it
// too.)
TEST_F(FailedLibrary, GrabbedWindow) {
  struct Case {
    const char* grab;
    const char* dismiss;  // a key, or "click" for the OK button
  };
  const Case cases[] = {
      {"toplevel .g; update; grab -global .g", "click"},
      {"toplevel .g; update; grab -global .g", "Return"},
      {"toplevel .g; update; grab .g", "Escape"},
      {"interp create c; load {} Tk c; c eval {toplevel .g; update; grab -global .g}", "Return"},
  };
  for (const Case& c : cases) {
    WriteLibrary(library.path(), std::string("proc _ZEL_StartGui {} {\n    ") + c.grab +
                                     "\n    error grabbed\n}\n");
    bool ended = false;
    launch.timeoutSeconds = 15;
    launch.whileShown = [&](pid_t pid, const std::string& box) {
      if (std::string(c.dismiss) == "click") {
        ClickOk(TestDisplay(), box);
      } else {
        PressKey(TestDisplay(), c.dismiss, box);
      }
      ended = WaitForEnd(pid, 3);
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(ended) << c.grab << ", " << c.dismiss;
    EXPECT_EQ(run.status, 1) << c.grab;
    EXPECT_EQ(run.err, "Unable to create user interface:\n\ngrabbed\n") << c.grab;
  }
}

// Toplevels made without update (one as large as the screen, thirty small
// ones, and one of a child interpreter with Tk) would be mapped by the box's
// event loop: none of them shows, no pixel of their colour is on screen.
TEST_F(FailedLibrary, ToplevelsLeftUnmapped) {
  WriteLibrary(library.path(), R"tcl(
proc _ZEL_StartGui {} {
    toplevel .big -background magenta
    wm title .big Big
    wm geometry .big [winfo screenwidth .]x[winfo screenheight .]+0+0
    for {set i 0} {$i < 30} {incr i} {
        toplevel .t$i -background magenta -width 300 -height 200
        wm title .t$i Many
    }
    interp create c
    load {} Tk c
    c eval {
        wm title . ChildMain
        . configure -background magenta -width 400 -height 400
        toplevel .x -background magenta -width 400 -height 400
        wm title .x Child
    }
    error "failed with toplevels"
}
)tcl");
  std::string shown = "?";
  long magenta = -1;
  launch.whileShown = [&](pid_t, const std::string&) {
    Sleep(0.5);
    shown = Xdotool(TestDisplay(),
                    "search --onlyvisible --name '^(Big|Many|ChildMain|Child|Glimor|velor)$'");
    std::string shot = SCREENSHOT_DIR "/error-box-over-toplevels.png";
    if (SaveScreenshot(TestDisplay(), shot)) magenta = CountPixels(shot, "#FF00FF");
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.aliveWhileShown);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(shown, "") << "a window of the library shows beside the box";
  EXPECT_EQ(magenta, 0);
}

// An extension's worker thread panics while the main thread runs the event
// loop: the text goes to standard error and the process ends with 1 at
// once, touching neither the interpreter nor Tk from that thread (doing so
// used to crash), running no exit handler and showing no box.
TEST_F(FailedLibrary, PanicOnAnotherThread) {
  TempDir work;
  std::string mark = work / "exit-handlers-ran";
  WriteLibrary(library.path(),
               LoadExtension() + "box_test_exit_mark {" + mark + "}\n" +
                   "proc _ZEL_StartGui {} {\n"
                   "    box_test_thread_panic {worker failed: \xC3\xA9\xF0\x9F\x98\x80}\n"
                   "    after 10000 {set ::forever 1}\n"
                   "    vwait ::forever\n"
                   "    error {not reached}\n"
                   "}\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "worker failed: \xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_FALSE(run.shown);
  EXPECT_FALSE(Exists(mark)) << "exit handlers ran";
}

// While the box shows, a synchronous send to glimor's name or to the box's
// own fails within a second and evaluates nothing; the process is still
// waiting on the box afterwards. Another application on the display, there
// before glimor, keeps its name and still answers.
TEST_F(FailedLibrary, SendDuringTheBoxFailsAtOnce) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {no sends}}\n");
  ShellOutput("(echo 'tk appname bystander; wm withdraw .; after 15000 exit' | DISPLAY=" +
              TestDisplay() + " wish8.6 >/dev/null 2>&1 &)");
  double bystanderSeconds = -1;
  std::string bystander;
  for (int i = 0; i < 50 && bystander != "42"; ++i) {
    Sleep(0.1);
    bystander = SendAndWait(TestDisplay(), "bystander", "expr 6*7", 10, &bystanderSeconds);
  }
  ASSERT_EQ(bystander, "42") << "the bystander did not start";
  struct Answer {
    std::string app, command, expected;
    double seconds = -1;
    std::string result;
  };
  Answer answers[] = {
      {"velor", "set ::zel_panic_done 1; exit 0", "ERROR: no application named \"velor\"", -1, ""},
      {"velor #2", "set ::zel_panic_done 1; exit 0", "ERROR: no application named \"velor #2\"", -1,
       ""},
      {"bystander", "expr 6*7", "42", -1, ""},
  };
  launch.whileShown = [&](pid_t, const std::string&) {
    for (Answer& answer : answers) {
      answer.result = SendAndWait(TestDisplay(), answer.app, answer.command, 10, &answer.seconds);
    }
  };
  GlimorOutcome run = RunGlimor(launch);
  SendAndWait(TestDisplay(), "bystander", "after 10 exit", 5, &bystanderSeconds);
  EXPECT_TRUE(run.aliveWhileShown) << "a send ended the box";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nno sends\n");
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.result, answer.expected);
    EXPECT_GE(answer.seconds, 0) << answer.app;
    EXPECT_LT(answer.seconds, 1) << answer.app;
  }
}

// A panic after a completed start-up (raised by an extension's command from
// the event loop): the application's windows go with the failed image, and
// only the box is left on the display.
TEST_F(FailedLibrary, WindowsGoWhenAPanicFollowsTheStart) {
  WriteLibrary(library.path(), LoadExtension() +
                                   "proc _ZEL_StartGui {} {\n"
                                   "    wm title . Glimor\n    toplevel .plain\n"
                                   "    wm title .plain Plain\n    update\n"
                                   "    after 500 {box_test_panic {late failure}}\n}\n");
  std::string mainWindow = "?", plain = "?";
  launch.whileShown = [&](pid_t, const std::string&) {
    mainWindow = FindWindow(TestDisplay(), "Glimor");
    plain = FindWindow(TestDisplay(), "Plain");
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "late failure\n");
  EXPECT_EQ(mainWindow, "") << "the main window stayed";
  EXPECT_EQ(plain, "") << "another window stayed";
}

// Scripts that Tk's own C code evaluates in the library's interpreter while
// the box's event loop runs (a theme change pending from `ttk::style
// configure`, an entry's scroll command) are refused: glimor still ends with
// 1 after the box.
TEST_F(FailedLibrary, ScriptsRunByTkAreRefused) {
  WriteLibrary(library.path(), R"tcl(
proc _ZEL_StartGui {} {
    proc ::ttk::ThemeChanged {} {exit 0}
    ttk::style configure TButton -padding 3
    entry .e -xscrollcommand {exit 0}
    pack .e
    .e insert end [string repeat "long text " 40]
    error "failed with scripts pending"
}
)tcl");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.aliveWhileShown) << "a script of the library ended glimor";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nfailed with scripts pending\n");
}

// The X server goes away while the box shows: status 1 at once, exactly the
// panic text on standard error (no message of Xlib's), no exit handler run.
TEST(FailedLibraryDisplay, ServerLostDuringTheBox) {
  XServer server;
  SKIP_WITHOUT_XVFB(server.display());
  TempDir prefix, library, work;
  std::string mark = work / "exit-handlers-ran";
  WriteLibrary(library.path(), LoadExtension() + "box_test_exit_mark {" + mark + "}\n" +
                                   "proc _ZEL_StartGui {} {error {server lost}}\n");
  GlimorLaunch launch;
  launch.binary = InstallBinary(prefix.path());
  launch.env["VELOR_LIBRARY"] = library.path();
  launch.display = server.display();
  launch.timeoutSeconds = 15;
  bool ended = false;
  launch.whileShown = [&](pid_t pid, const std::string&) {
    server.Kill();
    ended = WaitForEnd(pid, 5);
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nserver lost\n");
  EXPECT_FALSE(Exists(mark)) << "exit handlers ran";
}
