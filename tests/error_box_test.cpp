// The error box of a failed start, end to end under the test X server: the
// only thing that runs while it shows, its size and its copyable text.
#include "shell/box/error_box.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "shell/box/exit_immediately.h"
#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

// Last: its macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

using ErrorBox = BoxTest;

int Geometry(const std::string& window, const std::string& key) {
  return WindowGeometry(TestDisplay(), window, key);
}

// A launch of an installed copy of glimor, failing with "Unable to create
// user interface:" and the reason, on the display given.
GlimorLaunch FailingOn(const TempDir& prefix, const TempDir& library, const std::string& display,
                       const std::string& reason) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {" + reason + "}}\n");
  GlimorLaunch launch;
  launch.binary = InstallBinary(prefix.path());
  launch.env["VELOR_LIBRARY"] = library.path();
  launch.display = display;
  return launch;
}

struct Placement {
  int x = -1, y = -1, width = -1, height = -1;
};

Placement PlacementOf(const std::string& display, const std::string& window) {
  return {WindowGeometry(display, window, "X"), WindowGeometry(display, window, "Y"),
          WindowGeometry(display, window, "WIDTH"), WindowGeometry(display, window, "HEIGHT")};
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
    ShowErrorBox("Message from Glimor", text.c_str(), true);
    ExitImmediately(0);
  }
  std::string box = WaitForWindow(TestDisplay(), "Message from Glimor", 10);
  int width = box.empty() ? -1 : WindowGeometry(TestDisplay(), box, "WIDTH");
  PressKey(TestDisplay(), "Return", box);
  waitpid(pid, nullptr, 0);
  return width;
}

// Starts openbox on the display (it ends with its X server) and waits until
// it manages the screen.
void StartOpenbox(const std::string& display) {
  ShellText("(DISPLAY=" + display + " openbox --sm-disable >/dev/null 2>&1 &)");
  for (auto deadline = Deadline(kEventSeconds);
       ShellOutput("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
               .find("window id") == std::string::npos &&
       !Passed(deadline);) {
    Sleep(0.1);
  }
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
    endedByClick = WaitForEnd(pid, kEventSeconds);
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
      ended = WaitForEnd(pid, kEventSeconds);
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
      // The grid maps the box's widgets just after the box itself (later on
      // a loaded machine), the scroll bar once the text is laid out.
      ChildWindow text;
      for (int i = 0; i < 100 && !text.viewable; ++i) {
        Sleep(0.1);
        text = BoxText(TestDisplay(), box);
      }
      for (int i = 0; i < 30 && !bar.viewable; ++i) {
        Sleep(0.1);
        bar = BoxScrollBar(TestDisplay(), box);
      }
      if (c.scrollBar) PressKey(TestDisplay(), "End", box);
      SaveScreenshot(TestDisplay(),
                     SCREENSHOT_DIR "/error-box-wrapped-" + std::to_string(c.lines) + "-lines.png");
      DragAcross(TestDisplay(), text);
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

// User resources on the display (RESOURCE_MANAGER, as xrdb loads them) that
// would disable the text, make it white on black, or make its font, its
// spacing and the button's font huge: the text is there and can be copied,
// it is drawn on the box's light face (few black pixels in the text), and
// the box fits the screen.
TEST(ErrorBoxResources, CannotHideTheTextOrOutgrowTheScreen) {
  const char* cases[] = {
      "*Text.state: disabled\n*Text.background: black\n*Text.foreground: white\n",
      "*Text.font: Courier 300\n*Text.spacing1: 500\n*Button.font: Courier 200\n",
  };
  int index = 0;
  for (const char* resources : cases) {
    XServer server;  // never resets: the resources outlive xrdb's connection
    SKIP_WITHOUT_XVFB(server.display());
    TempDir prefix, library, work;
    WriteFile(work / "resources", resources);
    ProcessResult loaded =
        RunShell("xrdb -nocpp -display " + server.display() + " -load " + (work / "resources"));
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    GlimorLaunch launch = FailingOn(prefix, library, server.display(), "resources");
    std::string clipboard;
    Placement box;
    ChildWindow text;
    long black = -1;
    std::string shot = SCREENSHOT_DIR "/error-box-resources-" + std::to_string(++index) + ".png";
    launch.whileShown = [&](pid_t, const std::string& id) {
      Sleep(0.3);
      box = PlacementOf(server.display(), id);
      text = BoxText(server.display(), id);
      std::string region = std::to_string(text.width) + "x" + std::to_string(text.height) + "+" +
                           std::to_string(text.x) + "+" + std::to_string(text.y);
      if (SaveScreenshot(server.display(), shot)) {
        ShellText("convert '" + shot + "' -crop " + region + " +repage '" + shot + "'");
        black = CountPixels(shot, "#000000");
      }
      PressKey(server.display(), "ctrl+c", id);
      clipboard = ReadSelection(server.display(), "CLIPBOARD");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 1) << resources;
    EXPECT_EQ(clipboard, "Unable to create user interface:\n\nresources") << resources;
    EXPECT_GE(box.x, 0) << resources;
    EXPECT_GE(box.y, 0) << resources;
    EXPECT_LE(box.x + box.width, 1280) << resources;
    EXPECT_LE(box.y + box.height, 1024) << resources;
    EXPECT_GE(black, 0) << resources;
    EXPECT_LT(black, text.width * text.height / 4) << resources << ": the text is on black";
  }
}

// A resource that Tk cannot take makes the box's own widgets fail: the
// message is on standard error, then why the box failed, and the status is 1.
TEST(ErrorBoxResources, BoxFailureIsReported) {
  XServer server;
  SKIP_WITHOUT_XVFB(server.display());
  TempDir prefix, library, work;
  WriteFile(work / "resources", "*Text.wrap: sideways\n");
  ASSERT_EQ(RunShell("xrdb -nocpp -display " + server.display() + " -load " + (work / "resources"))
                .status,
            0);
  GlimorLaunch launch = FailingOn(prefix, library, server.display(), "bad resource");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_FALSE(run.shown);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  const std::string message = "Unable to create user interface:\n\nbad resource\n";
  EXPECT_EQ(run.err.substr(0, message.size()), message);
  EXPECT_EQ(run.err.substr(message.size(), 22), "The error box failed: ") << run.err;
  EXPECT_NE(run.err.find("sideways"), std::string::npos) << run.err;
}

// Screens from 320x240 to 8K and from 20 to 480 dots per inch: the box
// stays inside the screen, and its three lines of text stay readable (at
// least ten pixels a line).
TEST(ErrorBoxScreens, BoxFitsEveryScreen) {
  struct Case {
    std::vector<std::string> options;
    int width, height;
  };
  const Case cases[] = {
      {{"-screen", "0", "320x240x24"}, 320, 240},
      {{"-dpi", "480"}, 1280, 1024},
      {{"-dpi", "20"}, 1280, 1024},
      {{"-screen", "0", "7680x4320x24"}, 7680, 4320},
  };
  for (const Case& c : cases) {
    XServer server(c.options);
    SKIP_WITHOUT_XVFB(server.display());
    TempDir prefix, library;
    GlimorLaunch launch = FailingOn(prefix, library, server.display(), "x");
    Placement box;
    ChildWindow text;
    launch.whileShown = [&](pid_t, const std::string& id) {
      Sleep(0.3);
      box = PlacementOf(server.display(), id);
      text = BoxText(server.display(), id);
    };
    GlimorOutcome run = RunGlimor(launch);
    std::string label = c.options[0] + " " + c.options.back();
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_GE(box.x, 0) << label;
    EXPECT_GE(box.y, 0) << label;
    EXPECT_GT(box.width, 0) << label;
    EXPECT_LE(box.x + box.width, c.width) << label;
    EXPECT_LE(box.y + box.height, c.height) << label;
    EXPECT_GE(text.height, 30) << label;
  }
}

// Two monitors side by side on one screen (RandR monitors), the pointer on
// the right one: the box is centred on that monitor, not across the seam.
TEST(ErrorBoxScreens, CentredOnTheMonitorWithThePointer) {
  // The server never resets, so it keeps the monitors xrandr leaves behind.
  XServer server({"-screen", "0", "3840x1080x24"});
  SKIP_WITHOUT_XVFB(server.display());
  std::string monitors =
      ShellOutput("DISPLAY=" + server.display() +
                  " sh -c 'xrandr --setmonitor left 1920/508x1080/286+0+0 none &&"
                  " xrandr --setmonitor right 1920/508x1080/286+1920+0 none &&"
                  " xrandr --listmonitors' 2>/dev/null | grep -c -E ' (left|right) '");
  ASSERT_EQ(monitors, "2") << "the monitors could not be set";
  Xdotool(server.display(), "mousemove 2800 500");
  TempDir prefix, library;
  GlimorLaunch launch = FailingOn(prefix, library, server.display(), "two monitors");
  Placement box;
  launch.whileShown = [&](pid_t, const std::string& id) {
    box = PlacementOf(server.display(), id);
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_GE(box.x, 1920);
  EXPECT_LE(box.x + box.width, 3840);
}

// glimor on the display's second screen, a sender on the first: the send
// registry lives on the first screen's root window, and the sender is told
// at once that glimor is not there.
TEST(ErrorBoxScreens, SenderOnAnotherScreenFailsAtOnce) {
  XServer server({"-screen", "1", "1280x1024x24"});
  SKIP_WITHOUT_XVFB(server.display());
  TempDir prefix, library;
  GlimorLaunch launch = FailingOn(prefix, library, server.display() + ".1", "second screen");
  std::string answer;
  double seconds = -1;
  launch.whileShown = [&](pid_t, const std::string&) {
    answer = SendAndWait(server.display() + ".0", "velor", "exit 0", 10, &seconds);
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.aliveWhileShown);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(answer, "ERROR: no application named \"velor\"");
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 1);
}

// Ctrl+A then Ctrl+C, typed as key codes with Caps Lock on, and in a
// Cyrillic layout (whose keys give no Latin letters): the whole text is on
// the clipboard.
TEST_F(ErrorBox, CopyKeysWorkWithCapsLockAndOtherLayouts) {
  constexpr int kControl = 37, kCapsLock = 66, kA = 38, kC = 54;
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {copy me}}\n");
  for (const char* layout : {"caps lock", "ru"}) {
    std::string clipboard;
    launch.whileShown = [&](pid_t, const std::string& box) {
      Xdotool(TestDisplay(), "windowfocus --sync " + box);
      if (std::string(layout) == "caps lock") {
        PressKeyCodes(TestDisplay(), {kCapsLock});
      } else {
        ShellText("setxkbmap -display " + TestDisplay() + " ru");
      }
      PressKeyCodes(TestDisplay(), {kControl, kA});
      PressKeyCodes(TestDisplay(), {kControl, kC});
      clipboard = ReadSelection(TestDisplay(), "CLIPBOARD");
      if (std::string(layout) == "caps lock") PressKeyCodes(TestDisplay(), {kCapsLock});
    };
    GlimorOutcome run = RunGlimor(launch);
    ShellText("setxkbmap -display " + TestDisplay() + " us");
    EXPECT_EQ(run.status, 1) << layout;
    EXPECT_EQ(clipboard, "Unable to create user interface:\n\ncopy me") << layout;
  }
}

// With a clipboard manager on the display, the text copied in the box is
// handed to it when the box is dismissed, so it can still be pasted.
TEST_F(ErrorBox, CopyOutlivesTheBoxWithAClipboardManager) {
  TempDir work;
  std::string saved = work / "saved";
  // Started through sh (popen), as the tests start other clients: an emulated
  // test process should not fork while its helpers run.
  std::string command;
  for (const std::string& word : TargetCommand(CLIPBOARD_MANAGER))
    command += ShellQuote(word) + " ";
  ShellText("(DISPLAY=" + TestDisplay() + " " + command + ShellQuote(saved) +
            " >/dev/null 2>&1 &)");
  for (auto deadline = Deadline(kEventSeconds);
       !SelectionOwned(TestDisplay(), "CLIPBOARD_MANAGER") && !Passed(deadline);) {
    Sleep(0.1);
  }
  ASSERT_TRUE(SelectionOwned(TestDisplay(), "CLIPBOARD_MANAGER")) << "the manager did not start";
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {keep me}}\n");
  launch.whileShown = [&](pid_t, const std::string& box) {
    PressKey(TestDisplay(), "ctrl+c", box);
  };
  GlimorOutcome run = RunGlimor(launch);
  // The manager writes the file and exits once it has saved the clipboard.
  for (auto deadline = Deadline(kEventSeconds); ReadFile(saved).empty() && !Passed(deadline);) {
    Sleep(0.1);
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(saved), "Unable to create user interface:\n\nkeep me");
}

// Under a real window manager (openbox), a library window that is
// fullscreen, topmost and focused when start-up fails: the box shows on top
// (its error sign visible), takes the keyboard focus (Return with no click
// dismisses it), and the window manager's close button ends glimor with
// status 1 too.
TEST(ErrorBoxWindowManager, BoxIsOnTopWithTheFocus) {
  XServer server;
  SKIP_WITHOUT_XVFB(server.display());
  StartOpenbox(server.display());
  TempDir prefix, library;
  GlimorLaunch launch = FailingOn(prefix, library, server.display(), "under a window manager");
  WriteLibrary(library.path(), R"tcl(
proc _ZEL_StartGui {} {
    wm title . Glimor
    . configure -background magenta
    wm attributes . -fullscreen 1 -topmost 1
    update
    focus -force .
    after 300
    error "under a window manager"
}
)tcl");
  launch.pressReturn = false;
  for (const char* dismiss : {"Return", "close button"}) {
    bool ended = false;
    long red = -1;
    std::string shot = std::string(SCREENSHOT_DIR "/error-box-openbox-") + dismiss[0] + ".png";
    launch.whileShown = [&](pid_t pid, const std::string& box) {
      red = SettledPixelCount(server.display(), shot, "#CD0000");
      if (std::string(dismiss) == "Return") {
        PressKey(server.display(), "Return");
      } else {
        CloseWindow(server.display(), box);
      }
      ended = WaitForEnd(pid, kEventSeconds);
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(ended) << dismiss;
    EXPECT_EQ(run.status, 1) << dismiss;
    EXPECT_GT(red, 100) << dismiss << ": the error sign is covered";
  }
}

// Another application's window, always on top and zoomed or fullscreen,
// under openbox: the box, which takes the focus from it (Return with no
// click dismisses the box), shows above it, its error sign visible.
TEST(ErrorBoxWindowManager, AboveAnotherApplicationsTopmostWindow) {
  XServer server;
  SKIP_WITHOUT_XVFB(server.display());
  StartOpenbox(server.display());
  TempDir prefix, library, work;
  GlimorLaunch launch = FailingOn(prefix, library, server.display(), "under another window");
  launch.pressReturn = false;
  for (const char* state : {"-zoomed", "-fullscreen"}) {
    WriteFile(work / "other.tcl", std::string("wm title . Other\n. configure -background magenta\n"
                                              "wm attributes . -topmost 1 ") +
                                      state + " 1\nafter 30000 exit\n");
    pid_t other = static_cast<pid_t>(
        std::stol("0" + ShellOutput("DISPLAY=" + server.display() + " wish8.6 " +
                                    (work / "other.tcl") + " >/dev/null 2>&1 & echo $!")));
    ASSERT_GT(other, 0);
    ASSERT_NE(WaitForWindow(server.display(), "Other", 10), "") << state;
    SettledPixelCount(server.display(), work / "other.png", "#FF00FF");
    bool ended = false;
    long red = -1;
    std::string shot = std::string(SCREENSHOT_DIR "/error-box-above-other") + state + ".png";
    launch.whileShown = [&](pid_t pid, const std::string&) {
      red = SettledPixelCount(server.display(), shot, "#CD0000");
      PressKey(server.display(), "Return");
      ended = WaitForEnd(pid, 3);
    };
    GlimorOutcome run = RunGlimor(launch);
    kill(other, SIGTERM);
    EXPECT_TRUE(run.shown) << state;
    EXPECT_TRUE(ended) << state << ": the box did not have the focus";
    EXPECT_EQ(run.status, 1) << state;
    EXPECT_GT(red, 100) << state << ": the error sign is covered";
  }
}

// What the box tells the desktop: it is a dialog, above other windows, of
// glimor's process (on this machine), and it ends the start-up
// notification that glimor's start began: the "remove" message for its
// start-up id arrives on the root window, and the window names that id.
TEST_F(ErrorBox, IsADialogOfItsProcessThatEndsTheStartup) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error desktop}\n");
  const std::string startup = "glimor-test \"1\"_TIME42";
  launch.env["DESKTOP_STARTUP_ID"] = startup;
  Display* listener = XOpenDisplay(TestDisplay().c_str());
  ASSERT_NE(listener, nullptr);
  XSelectInput(listener, DefaultRootWindow(listener), PropertyChangeMask);
  XSync(listener, False);
  std::string type, state, pid, startupId, message;
  pid_t glimor = 0;
  launch.whileShown = [&](pid_t shown, const std::string& box) {
    glimor = shown;
    auto property = [&](const std::string& name) {
      return ShellOutput("DISPLAY=" + TestDisplay() + " xprop -id " + box + " " + name);
    };
    type = property("_NET_WM_WINDOW_TYPE");
    state = property("_NET_WM_STATE");
    pid = property("_NET_WM_PID");
    startupId = property("_NET_STARTUP_ID");
    std::string pieces;
    for (auto deadline = Deadline(kEventSeconds);
         pieces.find('\0') == std::string::npos && !Passed(deadline);) {
      while (XPending(listener) > 0) {
        XEvent event;
        XNextEvent(listener, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        std::string kind = XGetAtomName(listener, event.xclient.message_type);
        if (kind == "_NET_STARTUP_INFO_BEGIN") pieces.clear();
        if (kind == "_NET_STARTUP_INFO_BEGIN" || kind == "_NET_STARTUP_INFO") {
          pieces.append(event.xclient.data.b, sizeof event.xclient.data.b);
        }
      }
      Sleep(0.05);
    }
    message = pieces.substr(0, pieces.find('\0'));
  };
  GlimorOutcome run = RunGlimor(launch);
  XCloseDisplay(listener);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_EQ(pid, "_NET_WM_PID(CARDINAL) = " + std::to_string(glimor));
  EXPECT_EQ(startupId, "_NET_STARTUP_ID(UTF8_STRING) = \"glimor-test \\\"1\\\"_TIME42\"");
  EXPECT_EQ(message, "remove: ID=\"glimor-test \\\"1\\\"_TIME42\"");
}
