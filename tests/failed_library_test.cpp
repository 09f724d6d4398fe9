// Script libraries that leave the display in a bad state before they fail:
// the error box still shows alone, takes input, and glimor ends with status
// 1 and exactly the panic text on standard error.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The value of a field ("SigBlk") of a /proc/<pid>/status text.
std::string StatusField(const std::string& status, const std::string& field) {
  size_t start = status.find(field + ":\t");
  if (start == std::string::npos) return "<missing " + field + ">";
  start += field.size() + 2;
  return status.substr(start, status.find('\n', start) - start);
}

// A SigIgn field without glibc's reserved signals 32 and 33: make starts
// its children with them ignored, no program can take them back, and
// glibc sets a handler of its own for one or the other as it needs.
std::string WithoutReservedSignals(const std::string& field) {
  const unsigned long long reserved = (1ull << 31) | (1ull << 32);
  char shown[17];
  std::snprintf(shown, sizeof shown, "%016llx",
                std::strtoull(field.c_str(), nullptr, 16) & ~reserved);
  return field.size() == 16 ? shown : field;
}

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
    launch.whileShown = [&](pid_t pid, const std::string& box) {
      if (std::string(c.dismiss) == "click") {
        ClickOk(TestDisplay(), box);
      } else {
        PressKey(TestDisplay(), c.dismiss, box);
      }
      ended = WaitForEnd(pid, kEventSeconds);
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
// loop: the text goes to standard error and the box shows in a fresh image
// (the exec ends every thread), touching neither the interpreter nor Tk
// from that thread (doing so used to crash) and running no exit handler;
// glimor ends with 1 once the box is dismissed.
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
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.aliveWhileShown);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "worker failed: \xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_FALSE(Exists(mark)) << "exit handlers ran";
}

// While the box shows, a synchronous send to glimor's name or to the box's
// own fails within a second and evaluates nothing; the process is still
// waiting on the box afterwards. Three other applications on the display,
// there before glimor, keep their names and still answer.
TEST_F(FailedLibrary, SendDuringTheBoxFailsAtOnce) {
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {no sends}}\n");
  const std::string bystanders[] = {"bystander a", "bystander b", "bystander c"};
  for (const std::string& name : bystanders) {
    // Each is told to exit at the end; the bound only ends one that a failed
    // test left behind.
    ShellOutput("(echo 'tk appname {" + name + "}; wm withdraw .; after 300000 exit' | DISPLAY=" +
                TestDisplay() + " wish8.6 >/dev/null 2>&1 &)");
  }
  double seconds = -1;
  for (const std::string& name : bystanders) {
    std::string answer;
    for (int i = 0; i < 50 && answer != "42"; ++i) {
      Sleep(0.1);
      answer = SendAndWait(TestDisplay(), name, "expr 6*7", 10, &seconds);
    }
    ASSERT_EQ(answer, "42") << name << " did not start";
  }
  struct Answer {
    std::string app, command, expected;
    double seconds = -1;
    std::string result;
  };
  std::vector<Answer> answers = {
      {"velor", "set ::zel_panic_done 1; exit 0", "ERROR: no application named \"velor\"", -1, ""},
      {"velor #2", "set ::zel_panic_done 1; exit 0", "ERROR: no application named \"velor #2\"", -1,
       ""},
  };
  for (const std::string& name : bystanders) answers.push_back({name, "expr 6*7", "42", -1, ""});
  launch.whileShown = [&](pid_t, const std::string&) {
    for (Answer& answer : answers) {
      answer.result = SendAndWait(TestDisplay(), answer.app, answer.command, 10, &answer.seconds);
    }
  };
  GlimorOutcome run = RunGlimor(launch);
  for (const std::string& name : bystanders) {
    SendAndWait(TestDisplay(), name, "after 10 exit", 5, &seconds);
  }
  EXPECT_TRUE(run.aliveWhileShown) << "a send ended the box";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nno sends\n");
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.result, answer.expected) << answer.app;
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
  bool ended = false;
  launch.whileShown = [&](pid_t pid, const std::string&) {
    server.Kill();
    ended = WaitForEnd(pid, kEventSeconds);
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\nserver lost\n");
  EXPECT_FALSE(Exists(mark)) << "exit handlers ran";
}

// What an extension's C code or the library's threads leave in the process
// before start-up fails (a grab on a connection of its own, X error
// handlers, a panic procedure of its own, a C timer or an alarm that would
// end the process, a blocked and an ignored signal, descriptors used up to
// the limit, descriptors without close-on-exec, a thread that would exit 0,
// a thread's global grab): none of it reaches the box, which shows in a
// fresh image with few descriptors, no signal blocked and only SIGPIPE
// ignored (glibc's reserved signals aside). The process outlives what would
// have ended it, Return dismisses the box, and glimor ends with status 1,
// the message alone on standard error.
TEST_F(FailedLibrary, WhatTheLibraryLeftDoesNotReachTheBox) {
  const std::string failed = "Unable to create user interface:\n\nfailed\n";
  struct Case {
    std::string leave;
    double wait;  // seconds the box must outlive
    std::string err;
  };
  const Case cases[] = {
      {"box_test_leave grab", 0, failed},
      {"box_test_leave xerror-panic", 0, "X error 3 in an extension\n"},
      {"box_test_leave xerror-exit", 1, failed},
      {"box_test_leave panic-proc", 0, failed},
      {"box_test_leave timer", 2.5, failed},
      {"box_test_leave alarm 1", 2, failed},
      {"box_test_leave signals", 0, failed},
      {"box_test_leave files 256\n    while {![catch {open /dev/null}]} {}", 0, failed},
      {"box_test_leave descriptors 64", 0, failed},
      {"package require Thread\n    thread::create {after 1500 {exit 0}; thread::wait}", 2.5,
       failed},
      {"package require Thread\n    set t [thread::create]\n"
       "    thread::send $t {package require Tk; wm title . Threaded; update; grab -global .}",
       0, failed},
  };
  for (const Case& c : cases) {
    WriteLibrary(library.path(), LoadExtension() + "proc _ZEL_StartGui {} {\n    " + c.leave +
                                     "\n    error failed\n}\n");
    std::string threaded = "?", blocked, ignored;
    size_t descriptors = 0;
    launch.whileShown = [&](pid_t pid, const std::string&) {
      Sleep(c.wait);
      threaded = FindWindow(TestDisplay(), "Threaded");
      std::string proc = "/proc/" + std::to_string(pid);
      descriptors = std::stoul("0" + ShellOutput("ls " + proc + "/fd | wc -l"));
      std::string status = ReadFile(proc + "/status");
      blocked = StatusField(status, "SigBlk");
      ignored = WithoutReservedSignals(StatusField(status, "SigIgn"));
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.leave;
    EXPECT_TRUE(run.aliveWhileShown) << c.leave;
    EXPECT_TRUE(run.exited) << c.leave << ": Return did not dismiss the box";
    EXPECT_EQ(run.status, 1) << c.leave;
    EXPECT_EQ(run.err, c.err) << c.leave;
    EXPECT_EQ(threaded, "") << c.leave << ": the thread's window stayed";
    EXPECT_LT(descriptors, 16u) << c.leave;
    if (!Emulated()) {  // the emulator's own signal handling shows there
      EXPECT_EQ(blocked, "0000000000000000") << c.leave;
      EXPECT_EQ(ignored, "0000000000001000") << c.leave << ": only SIGPIPE";
    }
  }
}

// A thread of the library that ticks into a file: it stops with the failed
// image, while the box shows.
TEST_F(FailedLibrary, LibraryThreadStopsWithTheFailedImage) {
  TempDir work;
  std::string ticks = work / "ticks";
  WriteLibrary(library.path(),
               "proc _ZEL_StartGui {} {\n"
               "    package require Thread\n"
               "    thread::create {\n"
               "        proc tick {} {\n"
               "            set f [open {" +
                   ticks +
                   "} a]; puts -nonewline $f x; close $f\n"
                   "            after 100 tick\n"
                   "        }\n"
                   "        tick; thread::wait\n"
                   "    }\n"
                   "    after 500\n"
                   "    error failed\n"
                   "}\n");
  size_t before = 0, after = 0;
  launch.whileShown = [&](pid_t, const std::string&) {
    before = ReadFile(ticks).size();
    Sleep(1);
    after = ReadFile(ticks).size();
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_GT(before, 0u) << "the thread never ticked";
  EXPECT_EQ(after, before) << "the thread went on ticking while the box showed";
}

// A child that the library forked keeps glimor's descriptors, the X
// connection among them: the library's window still goes, and the box goes
// when glimor ends.
TEST_F(FailedLibrary, ForkedChildKeepsNoWindowOnScreen) {
  WriteLibrary(library.path(), LoadExtension() +
                                   "proc _ZEL_StartGui {} {\n"
                                   "    wm title . Glimor\n    update\n"
                                   "    box_test_leave fork\n    error failed\n}\n");
  std::string mainWindow = "?";
  launch.whileShown = [&](pid_t, const std::string&) {
    Sleep(0.5);
    mainWindow = FindWindow(TestDisplay(), "Glimor");
  };
  GlimorOutcome run = RunGlimor(launch);
  Sleep(0.5);
  std::string box = FindWindow(TestDisplay(), "Message from Glimor");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(mainWindow, "") << "the library's window stayed while the box showed";
  EXPECT_EQ(box, "") << "the box stayed after glimor ended";
}

// The library uses up the address space under a limit: the interpreter's
// allocator panics, and the box still shows (nothing is allocated in the
// failed image after the panic).
TEST_F(FailedLibrary, MemoryUsedUp) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  if (Emulated()) GTEST_SKIP() << "the emulator maps the guest's address space itself";
  WriteLibrary(library.path(), LoadExtension() +
                                   "proc _ZEL_StartGui {} {\n"
                                   "    box_test_leave memory 67108864\n"
                                   "    while 1 {lappend l [string repeat x 200]}\n}\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("alloc"), std::string::npos) << run.err;
}

// What the library changes in the process before it fails: the display
// variable, the system encoding, standard error (closed and reopened on a
// log file, or non-blocking and full), Tk's scaling. The box still shows on
// the display glimor started on, inside the screen with its text readable,
// and standard error gets the message in the start-up locale's UTF-8 (after
// what the library itself wrote there).
TEST_F(FailedLibrary, ProcessStateTheLibraryChanged) {
  TempDir work;
  const std::string log = work / "library.log";
  const std::string message = "Unable to create user interface:\n\nchanged \xC3\xA9\xE2\x82\xAC\n";
  struct Case {
    std::string change;
    bool libraryWritesFirst;
  };
  const Case cases[] = {
      {"unset ::env(DISPLAY)", false},
      {"set ::env(DISPLAY) :9999", false},
      {"encoding system iso8859-1", false},
      {"encoding system unicode", false},
      {"close stderr\n    set ::log [open {" + log + "} w]\n    fconfigure $::log -buffering none",
       false},
      {"fconfigure stderr -blocking 0\n    puts -nonewline stderr [string repeat x 1000000]", true},
      {"tk scaling 20", false},
      {"tk scaling 0.2", false},
  };
  for (const Case& c : cases) {
    WriteLibrary(library.path(), "proc _ZEL_StartGui {} {\n    " + c.change +
                                     "\n    error \"changed \xC3\xA9\xE2\x82\xAC\"\n}\n");
    int x = -1, y = -1, width = -1, height = -1;
    ChildWindow text;
    launch.whileShown = [&](pid_t, const std::string& box) {
      Sleep(0.3);
      x = WindowGeometry(TestDisplay(), box, "X");
      y = WindowGeometry(TestDisplay(), box, "Y");
      width = WindowGeometry(TestDisplay(), box, "WIDTH");
      height = WindowGeometry(TestDisplay(), box, "HEIGHT");
      text = BoxText(TestDisplay(), box);
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.change;
    EXPECT_EQ(run.status, 1) << c.change;
    if (c.libraryWritesFirst) {
      ASSERT_GE(run.err.size(), message.size()) << c.change;
      EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message) << c.change;
    } else {
      EXPECT_EQ(run.err, message) << c.change;
    }
    EXPECT_GE(x, 0) << c.change;
    EXPECT_GE(y, 0) << c.change;
    EXPECT_LE(x + width, 1280) << c.change;
    EXPECT_LE(y + height, 1024) << c.change;
    EXPECT_GE(text.height, 30) << c.change;
  }
  EXPECT_EQ(ReadFile(log), "") << "the message went to the library's log";
}

namespace {

// Standard error without the loader's notice that begins it where glimor
// starts without /proc: the loader cannot expand $ORIGIN in the name of the
// load check's audit module, says so and starts glimor without it.
std::string WithoutAuditNotice(std::string err) {
  const std::string notice =
      "ERROR: ld.so: object 'libglimor-load-check.so' cannot be loaded "
      "as audit interface: cannot open shared object file; ignored.\n";
  if (err.rfind(notice, 0) == 0) err.erase(0, notice.size());
  return err;
}

}  // namespace

// Where no fresh image can be started (no /proc in the mount namespace, and
// the library deleted the executable), the box shows in the failed process
// itself, and glimor still ends with status 1 and the message.
TEST_F(FailedLibrary, InPlaceBoxWhenNoImageCanStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer writes warnings of its own without /proc";
#endif
  if (Emulated()) GTEST_SKIP() << "the emulator needs /proc";
  if (RunShell("unshare -m true").status != 0) GTEST_SKIP() << "no mount namespace to be had";
  WriteLibrary(library.path(),
               "proc _ZEL_StartGui {} {\n"
               "    file delete [info nameofexecutable]\n    error {no image}\n}\n");
  const std::string binary = launch.binary;
  launch.binary = "/usr/bin/unshare";
  launch.args = {"-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"", binary};
  bool deleted = false;
  launch.whileShown = [&](pid_t, const std::string&) { deleted = ReadFile(binary).empty(); };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(deleted) << "the executable was not deleted";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(WithoutAuditNotice(run.err), "Unable to create user interface:\n\nno image\n");
}

// Shown in the failed process itself, the box is the only window that
// takes input, whether start-up failed or a panic came after it: the
// library's global grab is released (keys reach the box), a close message
// that a window manager sends to the library's window is dropped (the
// window stays), and the library's toplevel is withdrawn when start-up did
// not complete.
TEST_F(FailedLibrary, InPlaceBoxAloneTakesInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer writes warnings of its own without /proc";
#endif
  if (Emulated()) GTEST_SKIP() << "the emulator needs /proc";
  if (RunShell("unshare -m true").status != 0) GTEST_SKIP() << "no mount namespace to be had";
  struct Case {
    const char* fail;  // how the library fails once its toplevel holds the grab
    bool completed;    // start-up completed first
    const char* err;
  };
  const Case cases[] = {
      {"error {in place}", false, "Unable to create user interface:\n\nin place\n"},
      {"after 200 {box_test_panic {in place}}", true, "in place\n"},
  };
  const std::string binary = launch.binary;
  launch.binary = "/usr/bin/unshare";
  launch.args = {"-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"", binary};
  launch.pressReturn = false;
  for (const Case& c : cases) {
    InstallBinary(prefix.path());  // the library deleted the last copy
    WriteLibrary(library.path(), LoadExtension() +
                                     "proc _ZEL_StartGui {} {\n"
                                     "    file delete [info nameofexecutable]\n"
                                     "    toplevel .plain\n    wm title .plain Plain\n    update\n"
                                     "    grab -global .plain\n    " +
                                     c.fail + "\n}\n");
    std::string shown = "?", plain, plainAfterClose, clipboard;
    bool ended = false;
    launch.whileShown = [&](pid_t pid, const std::string& box) {
      shown = Xdotool(TestDisplay(), "search --onlyvisible --name '^Plain$'");
      plain = FindWindow(TestDisplay(), "Plain");
      CloseWindow(TestDisplay(), plain);
      // The process takes its events in order: once the box has copied its
      // text, the close message sent before the keys has been handled too.
      PressKey(TestDisplay(), "ctrl+c", box);
      clipboard = ReadSelection(TestDisplay(), "CLIPBOARD");
      plainAfterClose = FindWindow(TestDisplay(), "Plain");
      PressKey(TestDisplay(), "Return", box);
      ended = WaitForEnd(pid, kEventSeconds);
    };
    GlimorOutcome run = RunGlimor(launch);
    std::string text = c.err;
    if (!c.completed) text.pop_back();
    EXPECT_TRUE(run.shown) << c.fail;
    EXPECT_EQ(shown.empty(), !c.completed) << c.fail << ": the library's toplevel";
    EXPECT_EQ(clipboard, c.completed ? "in place" : text) << c.fail << ": no key reached the box";
    EXPECT_FALSE(plain.empty()) << c.fail;
    EXPECT_EQ(plainAfterClose, plain) << c.fail << ": the close message reached the window";
    EXPECT_TRUE(ended) << c.fail << ": Return did not dismiss the box";
    EXPECT_EQ(run.status, 1) << c.fail;
    EXPECT_EQ(WithoutAuditNotice(run.err), c.err) << c.fail;
  }
}

// How the box image starts: through a wrapper named without a directory,
// found on PATH; directly when the wrapper named is nowhere on PATH; and
// alike when glimor itself was started with the box image's marker in its
// environment. Each time the box shows and glimor ends with status 1 and
// the message alone.
TEST_F(FailedLibrary, BoxImageStartsThroughThePathsWrapper) {
  struct Case {
    const char* wrapper;  // GLIMOR_BOX_WRAPPER; "" keeps the test's own
    const char* marker;   // GLIMOR_BOX_IMAGE in glimor's environment; "" none
    bool wrapped;         // the wrapper on PATH started the box image
  };
  const Case cases[] = {
      {"glimor-test-wrapper", "", true},
      {"no-such-glimor-wrapper", "", false},
      {"", "7", false},
  };
  TempDir bin;
  std::string used = bin / "used";
  // Under emulation the wrapper hands the image to the emulator in turn.
  std::string emulator = launch.env.count("GLIMOR_BOX_WRAPPER") != 0
                             ? ShellQuote(launch.env["GLIMOR_BOX_WRAPPER"]) + " "
                             : "";
  WriteFile(bin / "glimor-test-wrapper",
            "#!/bin/sh\necho \"$#\" >" + ShellQuote(used) + "\nexec " + emulator + "\"$@\"\n");
  chmod((bin / "glimor-test-wrapper").c_str(), 0755);
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {wrapped}}\n");
  const GlimorLaunch plain = launch;
  for (const Case& c : cases) {
    if (Emulated() && !c.wrapped && *c.wrapper != '\0') continue;  // it cannot start itself
    launch = plain;
    launch.env["PATH"] = bin.path() + ":" + launch.env["PATH"];
    if (*c.wrapper != '\0') launch.env["GLIMOR_BOX_WRAPPER"] = c.wrapper;
    if (*c.marker != '\0') launch.env["GLIMOR_BOX_IMAGE"] = c.marker;
    unlink(used.c_str());
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.wrapper << c.marker;
    EXPECT_EQ(run.status, 1) << c.wrapper << c.marker;
    EXPECT_EQ(run.err, "Unable to create user interface:\n\nwrapped\n") << c.wrapper << c.marker;
    // The wrapper gets the executable, the title and the text.
    EXPECT_EQ(ReadFile(used), c.wrapped ? "3\n" : "") << c.wrapper << c.marker;
  }
}

// A panic inside the box image (while it draws the box) ends it with status
// 1, its reason on standard error after the message.
TEST_F(FailedLibrary, PanicInTheBoxImageIsReported) {
  launch.env["LD_PRELOAD"] = BOX_DRAWING_CRASH;
  launch.env["GLIMOR_TEST_BOX_PANIC"] = "drawing refused";
  std::string& options = launch.env["ASAN_OPTIONS"];
  options += std::string(options.empty() ? "" : ":") + "verify_asan_link_order=0";
  launch.waitFor = "";
  WriteLibrary(library.path(), "proc _ZEL_StartGui {} {error {cannot draw}}\n");
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "Unable to create user interface:\n\ncannot draw\nThe error box failed: drawing refused\n");
}

namespace {

// The line of a /proc/<pid>/limits text that names the limit ("Max open files").
std::string LimitLine(const std::string& limits, const std::string& name) {
  size_t start = limits.find(name);
  if (start == std::string::npos) return "<missing " + name + ">";
  return limits.substr(start, limits.find('\n', start) - start);
}

// True once the process is gone or a zombie: for a process that is not the
// test's child.
bool Gone(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || stat.compare(end + 1, 3, " Z ") == 0;
}

}  // namespace

// Soft resource limits that the library lowered before it failed (too few
// descriptors for the loader or for Tk's notifier, a stack too small for
// fontconfig, too little data for a thread, no file size at all with
// standard error on a file): the box process runs under the limits glimor
// started with, shows, stays until it is dismissed and ends with status 1.
// Under the file-size limit the message cannot be written, but the write
// does not kill the process either.
TEST_F(FailedLibrary, LoweredLimitsDoNotReachTheBox) {
  struct Case {
    std::string leave, limit;
  };
  const Case cases[] = {
      {"nofile 3", "Max open files"},    {"nofile 5", "Max open files"},
      {"stack 32768", "Max stack size"}, {"data 8388608", "Max data size"},
      {"fsize 0", "Max file size"},
  };
  const std::string own = ReadFile("/proc/self/limits");
  const std::string binary = launch.binary;
  for (const Case& c : cases) {
    WriteLibrary(library.path(), LoadExtension() + "proc _ZEL_StartGui {} {\n    box_test_leave " +
                                     c.leave + "\n    error failed\n}\n");
    TempDir work;
    const std::string errFile = work / "stderr";
    const bool toFile = c.leave.rfind("fsize", 0) == 0;
    launch.binary = binary;
    launch.args.clear();
    if (toFile) {
      launch.binary = "/bin/sh";
      launch.args = {"-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh", errFile};
      for (const std::string& word : TargetCommand(binary)) launch.args.push_back(word);
    }
    std::string limit;
    launch.whileShown = [&](pid_t pid, const std::string&) {
      Sleep(1);  // the box that could not start its notifier vanished within 0.4 s
      limit = LimitLine(ReadFile("/proc/" + std::to_string(pid) + "/limits"), c.limit);
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.leave << ": " << run.err;
    EXPECT_TRUE(run.aliveWhileShown) << c.leave << ": " << run.err;
    EXPECT_TRUE(run.exited) << c.leave;
    EXPECT_EQ(run.status, 1) << c.leave;
    EXPECT_EQ(limit, LimitLine(own, c.limit)) << c.leave;
    if (toFile) {
      EXPECT_EQ(ReadFile(errFile), "") << c.leave;
    } else {
      EXPECT_EQ(run.err, "Unable to create user interface:\n\nfailed\n") << c.leave;
    }
  }
}

// The signals ignored when glimor started (SIGHUP, as under nohup) stay
// ignored in the box, while what the library blocked and ignored (SIGUSR1,
// SIGINT) does not reach it (glibc's reserved signals aside).
TEST_F(FailedLibrary, BoxKeepsTheSignalsGlimorStartedWith) {
  if (Emulated()) GTEST_SKIP() << "the emulator's own signal handling shows in the box";
  WriteLibrary(library.path(), LoadExtension() +
                                   "proc _ZEL_StartGui {} {\n"
                                   "    box_test_leave signals\n    error failed\n}\n");
  const std::string binary = launch.binary;
  launch.binary = "/bin/sh";
  launch.args = {"-c", "trap '' HUP; exec \"$0\"", binary};
  std::string blocked, ignored;
  launch.whileShown = [&](pid_t pid, const std::string&) {
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    blocked = StatusField(status, "SigBlk");
    ignored = WithoutReservedSignals(StatusField(status, "SigIgn"));
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(blocked, "0000000000000000");
  EXPECT_EQ(ignored, "0000000000001001") << "SIGHUP and SIGPIPE";
}

// A parent-death signal that the library set does not reach the box: the
// box outlives the process that started glimor, and Return still ends it.
TEST_F(FailedLibrary, ParentDeathSignalDoesNotReachTheBox) {
  WriteLibrary(library.path(), LoadExtension() +
                                   "proc _ZEL_StartGui {} {\n"
                                   "    box_test_leave deathsignal\n    error failed\n}\n");
  TempDir work;
  const std::string pidFile = work / "pid";
  const std::string binary = launch.binary;
  launch.binary = "/bin/sh";
  launch.args = {"-c", "f=$1; shift; \"$@\" & echo $! >\"$f\"; wait", "sh", pidFile};
  for (const std::string& word : TargetCommand(binary)) launch.args.push_back(word);
  launch.pressReturn = false;
  bool parentGone = false, boxStayed = false, endedByReturn = false;
  launch.whileShown = [&](pid_t parent, const std::string& box) {
    pid_t glimor = static_cast<pid_t>(std::stol("0" + ReadFile(pidFile)));
    ASSERT_GT(glimor, 0);
    kill(parent, SIGKILL);
    // The signal is sent while the parent exits, before it is a zombie.
    parentGone = WaitForEnd(parent, kEventSeconds);
    Sleep(0.3);
    boxStayed = !Gone(glimor) && !FindWindow(TestDisplay(), "Message from Glimor").empty();
    PressKey(TestDisplay(), "Return", box);
    for (auto deadline = Deadline(kEventSeconds); !Gone(glimor) && !Passed(deadline);) Sleep(0.05);
    endedByReturn = Gone(glimor);
  };
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(parentGone);
  EXPECT_TRUE(boxStayed) << "the box died with glimor's parent";
  EXPECT_TRUE(endedByReturn);
}

// Started through the dynamic loader (as from a mount that forbids executing
// files) or under valgrind, /proc/self/exe is not glimor: the library beside
// the binary is still found, the box still shows and ends glimor with status
// 1, and the box's process is named glimor, as it is when glimor is started
// directly.
TEST_F(FailedLibrary, LaunchersStartTheBox) {
#if defined(__x86_64__)
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
#elif defined(__aarch64__)
  const std::string loader = "/lib/ld-linux-aarch64.so.1";
#endif
  struct Case {
    std::string name;
    std::vector<std::string> command;  // before glimor's path
  };
  TempDir work;
  std::vector<Case> cases = {{"direct", {}}};
  if (!Emulated()) {  // the emulator starts the program itself
    cases.push_back({"loader", {loader}});
#if !defined(__SANITIZE_ADDRESS__)
    if (!ShellOutput("command -v valgrind").empty()) {
      cases.push_back(
          {"valgrind",
           {"valgrind", "--trace-children=no", "--log-file=" + (work / "valgrind.log")}});
    }
#endif
  }
  const std::string binary = launch.binary;
  WriteLibrary(prefix / "library",
               "proc _ZEL_StartGui {} {error \"exe=[info nameofexecutable]\"}\n");
  launch.env.erase("VELOR_LIBRARY");
  for (const Case& c : cases) {
    launch.binary = c.command.empty() ? binary : ShellOutput("command -v " + c.command[0]);
    launch.args.assign(c.command.begin() + (c.command.empty() ? 0 : 1), c.command.end());
    if (!c.command.empty()) launch.args.push_back(binary);
    launch.timeoutSeconds = 120;
    std::string name;
    launch.whileShown = [&](pid_t pid, const std::string&) {
      name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.name << ": " << run.err;
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "Unable to create user interface:\n\nexe=" + binary + "\n") << c.name;
    EXPECT_EQ(name, "glimor\n") << c.name;
  }
}

// Panic texts with bytes that are not UTF-8 (a Latin-1 byte, FF, a
// three-byte character cut short at the end), and a text with a character
// beyond the Basic Multilingual Plane and a NUL: standard error and the box
// show each ill-formed part as U+FFFD, and the box's copy (Ctrl+A, Ctrl+C)
// and its X selection are well-formed UTF-8 of the same text (a NUL, which
// a selection cannot carry, as U+FFFD).
TEST_F(FailedLibrary, TextsWithBadBytesAreShownAndCopied) {
  const std::string fffd = "\xEF\xBF\xBD", smile = "\xF0\x9F\x98\x80";
  const std::string failure = "Unable to create user interface:\n\n";
  struct Case {
    std::string failing, err, copy;
  };
  const Case cases[] = {
      {"box_test_panic_bytes [binary format H* 636166e9206f6b]", "caf" + fffd + " ok\n",
       "caf" + fffd + " ok"},
      {"box_test_panic_bytes [binary format H* 616263ff646566]", "abc" + fffd + "def\n",
       "abc" + fffd + "def"},
      {"box_test_panic_bytes [binary format H* 6162e282]", "ab" + fffd + "\n", "ab" + fffd},
      {"error \"smile " + smile + ", nul \\0, end\"",
       failure + "smile " + smile + ", nul " + std::string(1, '\0') + ", end\n",
       failure + "smile " + smile + ", nul " + fffd + ", end"},
  };
  for (const Case& c : cases) {
    WriteLibrary(library.path(),
                 LoadExtension() + "proc _ZEL_StartGui {} {\n    " + c.failing + "\n}\n");
    std::string copy = "<no copy>", selected = "<no selection>";
    launch.whileShown = [&](pid_t, const std::string& box) {
      PressKey(TestDisplay(), "ctrl+a", box);
      PressKey(TestDisplay(), "ctrl+c", box);
      for (auto deadline = Deadline(kEventSeconds); !Passed(deadline);) {
        copy = ReadSelectionBytes(TestDisplay(), "CLIPBOARD", "UTF8_STRING");
        if (copy.rfind("ERROR", 0) != 0) break;
        Sleep(0.1);
      }
      selected = ReadSelectionBytes(TestDisplay(), "PRIMARY", "UTF8_STRING");
    };
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_TRUE(run.shown) << c.failing;
    EXPECT_EQ(run.status, 1) << c.failing;
    EXPECT_EQ(run.err, c.err) << c.failing;
    EXPECT_EQ(copy, c.copy) << c.failing;
    EXPECT_EQ(selected, c.copy) << c.failing << ": the X selection";
  }
}

namespace {

// Writes an X authority file with one cookie for any display (FamilyWild,
// no display number), which Xvfb's -auth and Xlib both take.
void WriteWildCookie(const std::string& path) {
  auto counted = [](const std::string& bytes) {
    return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())} +
           bytes;
  };
  WriteFile(path, std::string("\xFF\xFF") + counted("") + counted("") +
                      counted("MIT-MAGIC-COOKIE-1") + counted("0123456789abcdef"));
}

}  // namespace

// Once glimor had reached the display, a box process that cannot reach it
// says why after the message: a seccomp filter of the library refuses the
// socket, or the library deleted the X authority file that holds the
// cookie. glimor still ends with status 1.
TEST(FailedLibraryDisplay, BoxThatCannotReachTheDisplaySaysWhy) {
  TempDir work, prefix, library;
  WriteWildCookie(work / "server-auth");
  XServer server({"-auth", work / "server-auth"});
  SKIP_WITHOUT_XVFB(server.display());
  struct Case {
    std::string leave, reason;
  };
  const Case cases[] = {
      {"box_test_leave seccomp", "no socket can be made: Operation not permitted"},
      {"file delete $::env(XAUTHORITY)", "cannot read the X authority file " +
                                             (work / "client-auth") +
                                             ": No such file or directory"},
  };
  for (const Case& c : cases) {
    if (Emulated() && c.leave.find("seccomp") != std::string::npos) continue;  // no filter there
    WriteWildCookie(work / "client-auth");
    WriteLibrary(library.path(), LoadExtension() + "proc _ZEL_StartGui {} {\n    " + c.leave +
                                     "\n    error unreachable\n}\n");
    GlimorLaunch launch;
    launch.binary = InstallBinary(prefix.path());
    launch.env["VELOR_LIBRARY"] = library.path();
    launch.env["XAUTHORITY"] = work / "client-auth";
    launch.display = server.display();
    launch.timeoutSeconds = 15;
    GlimorOutcome run = RunGlimor(launch);
    const std::string message = "Unable to create user interface:\n\nunreachable\n";
    const std::string report = "The error box failed: couldn't connect to display \"" +
                               server.display() + "\": " + c.reason + "\n";
    EXPECT_FALSE(run.shown) << c.leave;
    EXPECT_EQ(run.status, 1) << c.leave;
    EXPECT_EQ(run.err.substr(0, message.size()), message) << c.leave;
    const size_t tail = run.err.size() >= report.size() ? run.err.size() - report.size() : 0;
    EXPECT_EQ(run.err.substr(tail), report) << c.leave;
  }
}
