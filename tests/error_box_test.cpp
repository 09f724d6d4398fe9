// The error box of a failed start, end to end under the test X server: the
// only thing that runs while it shows, its size and its copyable text.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "shell/panic_box.h"
#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

using ErrorBox = BoxTest;

int Geometry(const std::string& window, const std::string& key) {
  return WindowGeometry(TestDisplay(), window, key);
}

// Shows the box with the text from a child process and returns its width on
// the test display, once the box is dismissed; -1 when none showed.
int BoxWidth(const std::string& text) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    setenv("DISPLAY", TestDisplay().c_str(), 1);
    alarm(20);
    Tcl_FindExecutable(nullptr);
    ShowPanicBox("Message from Glimor", text.c_str());
    ExitImmediately(0);
  }
  std::string box = WaitForWindow(TestDisplay(), "Message from Glimor", 10);
  int width = box.empty() ? -1 : WindowGeometry(TestDisplay(), box, "WIDTH");
  PressKey(TestDisplay(), "Return", box);
  waitpid(pid, nullptr, 0);
  return width;
}

}  // namespace

// A library that leaves timers, an idle callback, a channel handler, a
// child interpreter's timer and a second window with bindings behind, then
// fails. The box shows in a fresh image of glimor: none of the library's
// windows is left on the display, a send request arriving meanwhile runs
// nothing, and the process ends with status 1 only when the box is
// dismissed, with the reason alone on standard error.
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
    update
    after 300 {exit 0}
    after idle {exit 0}
    set ::pipe [open "|sh -c {sleep 0.3; echo ready}" r]
    fileevent $::pipe readable {exit 0}
    interp create child
    child eval {after 300 {exit 0}}
    error "failed on purpose"
}
)tcl");
  std::string other = "?", mainWindow = "?";
  launch.whileShown = [&](pid_t, const std::string&) {
    other = FindWindow(TestDisplay(), "Other");
    mainWindow = FindWindow(TestDisplay(), "Glimor");
    SendAsync(TestDisplay(), "velor", "exit 0");
    Sleep(1.5);
  };

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.aliveWhileShown) << "something ended glimor while the box showed";
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nfailed on purpose\n");
  EXPECT_EQ(mainWindow, "") << "the unfinished main window is gone";
  EXPECT_EQ(other, "") << "every toplevel of the library is gone";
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
  launch.whileShown = [&](pid_t pid, const std::string& box) {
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
    ClickOk(TestDisplay(), box);
    endedByClick = WaitForEnd(pid, 2);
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

// Each key that dismisses the box ends glimor with status 1 at once.
TEST_F(ErrorBox, EscapeSpaceAndReturnDismissIt) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {dismiss me}}\n");
  for (const char* key : {"Escape", "space", "Return"}) {
    bool ended = false;
    launch.whileShown = [&](pid_t pid, const std::string& box) {
      PressKey(TestDisplay(), key, box);
      ended = WaitForEnd(pid, 3);
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(ended) << key;
    EXPECT_EQ(run.status, 1) << key;
  }
}

// Ctrl+C with nothing selected puts the whole text on the clipboard and
// selects nothing.
TEST_F(ErrorBox, CopyWithNothingSelectedTakesTheWholeText) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error \"first line\\nsecond line\"}\n");
  std::string clipboard, primary;
  launch.whileShown = [&](pid_t, const std::string& box) {
    PressKey(TestDisplay(), "ctrl+c", box);
    clipboard = ReadSelection(TestDisplay(), "CLIPBOARD");
    primary = ReadSelection(TestDisplay(), "PRIMARY");
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(clipboard, "Unable to create user interface:\n\nfirst line\nsecond line");
  EXPECT_EQ(primary.rfind("ERROR: ", 0), 0u) << primary;
}

// Lines of three 45-character words wrap into three lines each at the box's
// 80 columns, then a marker line. Twelve such lines fit the screen: the whole
// text shows at once, marker included, with no scroll bar. Seventeen do not:
// the scroll bar shows, and scrolling to the end brings the marker into view.
TEST_F(ErrorBox, WrappedTextShowsWholeOrWithAScrollBar) {
  struct Case {
    int lines;
    bool scrollBar;
  };
  for (const Case& c : {Case{12, false}, Case{17, true}}) {
    WriteLibrary(library.path(),
                 "proc _ZEL_StartGui {} {\n"
                 "    set word [string repeat w 45]\n"
                 "    for {set i 0} {$i < " +
                     std::to_string(c.lines) +
                     "} {incr i} {\n"
                     "        lappend lines \"$word $word $word\"\n"
                     "    }\n"
                     "    error [join [lappend lines MARKER] \\n]\n"
                     "}\n");
    std::string visible;
    ChildWindow bar;
    launch.whileShown = [&](pid_t, const std::string& box) {
      // The grid maps the box's widgets just after the box itself.
      for (int i = 0; i < 30 && !bar.viewable; ++i) {
        Sleep(0.1);
        bar = BoxScrollBar(TestDisplay(), box);
      }
      if (c.scrollBar) PressKey(TestDisplay(), "End", box);
      SaveScreenshot(TestDisplay(),
                     SCREENSHOT_DIR "/error-box-wrapped-" + std::to_string(c.lines) + "-lines.png");
      DragAcross(TestDisplay(), BoxText(TestDisplay(), box));
      visible = ReadSelection(TestDisplay(), "PRIMARY");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(bar.viewable, c.scrollBar) << c.lines << " lines";
    EXPECT_NE(visible.find("MARKER"), std::string::npos) << c.lines << " lines, visible:\n"
                                                         << visible;
  }
}

// Standard error gets the text in the system encoding (UTF-8 here): a
// character beyond the Basic Multilingual Plane as its four bytes, a NUL as
// one zero byte.
TEST_F(ErrorBox, StandardErrorIsWellFormedUtf8) {
  WriteLibrary(library.path(),
               "proc _ZEL_StartGui {} {error \"smile \xF0\x9F\x98\x80, nul \\0, end\"}\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            std::string("Unable to create user interface:\n\nsmile \xF0\x9F\x98\x80, nul ") + '\0' +
                ", end\n");
}

// The 4095-byte cut never splits a character: not a two-byte "é", not a
// character beyond the Basic Multilingual Plane (which the interpreter keeps
// as two three-byte halves), whether the cut falls between its halves or
// inside the second. Standard error and the box's text agree (read back as
// the clipboard's Latin-1 text, which holds the "é" case).
TEST_F(ErrorBox, CutKeepsWholeCharacters) {
  const std::string prefix = "Unable to create user interface:\n\n";  // 34 bytes
  const std::string smile = "\xF0\x9F\x98\x80";
  auto repeat = [](const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  };
  struct Case {
    std::string script, expected;
    bool latin1;
  };
  // 4095 - 34 = 4061 bytes of the message fit: 2030 "é" and half of one;
  // "ab" and 676 smiles (6 bytes each inside) and one high half; "a", 676
  // smiles, a high half and one byte of the low half.
  const Case cases[] = {
      {"[string repeat \xC3\xA9 3000]", repeat("\xC3\xA9", 2030), true},
      {"ab[string repeat " + smile + " 700]", "ab" + repeat(smile, 676), false},
      {"a[string repeat " + smile + " 700]", "a" + repeat(smile, 676), false},
  };
  for (const Case& c : cases) {
    WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error " + c.script + "}\n");
    std::string clipboard;
    launch.whileShown = [&](pid_t, const std::string& box) {
      PressKey(TestDisplay(), "ctrl+c", box);
      clipboard = ReadSelection(TestDisplay(), "CLIPBOARD");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, prefix + c.expected + "\n") << c.script.substr(0, 8);
    if (c.latin1) {
      EXPECT_EQ(clipboard, prefix + c.expected);
    }
  }
}

// At 192 dots per inch the error sign is drawn twice as large as at 96: four
// times the red pixels.
TEST(ErrorBoxScaling, IconFollowsTheScreenResolution) {
  TempDir prefix, library;
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error scaled}\n");
  long red[2] = {-1, -1};
  const char* dpi[2] = {"96", "192"};
  for (int i = 0; i < 2; ++i) {
    XServer server({"-dpi", dpi[i]});
    SKIP_WITHOUT_XVFB(server.display());
    GlimorLaunch launch;
    launch.binary = InstallBinary(prefix.path());
    launch.env["VELOR_LIBRARY"] = library.path();
    launch.display = server.display();
    std::string shot = std::string(SCREENSHOT_DIR "/error-box-") + dpi[i] + "-dpi.png";
    launch.whileShown = [&](pid_t, const std::string&) {
      red[i] = SettledPixelCount(server.display(), shot, "#CD0000");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 1);
  }
  ASSERT_GT(red[0], 100) << "no error sign at 96 dpi";
  EXPECT_GT(red[1], 3 * red[0]) << "96 dpi: " << red[0] << " red pixels, 192 dpi: " << red[1];
  EXPECT_LT(red[1], 5 * red[0]) << "96 dpi: " << red[0] << " red pixels, 192 dpi: " << red[1];
}

// The box is as wide as the text's longest line, but never narrower than 30
// characters nor wider than 80: a 1-character text gets 30 columns, lines of
// 50 and 65 get 50 and 65, a 200-character line 80. The widths differ by
// the columns times the width of a character, so their differences stand
// in the ratios of the column counts.
TEST(ErrorBoxWidth, IsTheLongestLineFrom30To80Characters) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  int one = BoxWidth("x");
  int fifty = BoxWidth("short line\n" + std::string(50, 'm') + "\nshort line");
  int sixtyFive = BoxWidth(std::string(65, 'm'));
  int twoHundred = BoxWidth(std::string(200, 'm'));
  ASSERT_GT(one, 0);
  ASSERT_GT(fifty, one);
  double column = (fifty - one) / 20.0;
  EXPECT_NEAR((sixtyFive - fifty) / column, 15, 0.5) << one << " " << fifty << " " << sixtyFive;
  EXPECT_NEAR((twoHundred - fifty) / column, 30, 0.5) << one << " " << fifty << " " << twoHundred;
}
