// SilenceApplication in process, on the test display: what the in-place box
// relies on when no fresh image can be started, including when the library
// removed the built-ins it calls or destroyed its main window.
#include "shell/box/application_silence.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include "tests/support/xserver.h"

namespace {

// Evaluates a copy of the script (the interpreter may write into it).
int Eval(Tcl_Interp* interp, const std::string& script) {
  std::string copy = script;
  return Tcl_Eval(interp, &copy[0]);
}

// An interpreter noted as the application's, with Tk on the test display;
// before noting each, the commands named are deleted as a library could.
Tcl_Interp* Application(const std::string& removedBeforeTcl, const std::string& removedBeforeTk) {
  setenv("DISPLAY", TestDisplay().c_str(), 1);
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  Eval(interp, "foreach c {" + removedBeforeTcl + "} {rename $c {}}");
  NoteApplicationInterp(interp);
  Eval(interp, "proc tkInit {} {}");
  if (Tk_Init(interp) != TCL_OK) return nullptr;
  Eval(interp, "foreach c {" + removedBeforeTk + "} {rename $c {}}");
  NoteTkCommands(interp);
  return interp;
}

// Runs the event loop for about the time given.
void RunEvents(int milliseconds) {
  for (int i = 0; i < milliseconds / 10; ++i) {
    while (Tcl_DoOneEvent(TCL_DONT_WAIT)) {
    }
    Tcl_Sleep(10);
  }
}

}  // namespace

// A library's timer, its child interpreter and a toplevel: after the
// silencing nothing evaluates, the timer never fires and the toplevel is
// no longer shown.
TEST(SilenceApplication, StopsScriptsTimersAndWindows) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  Tcl_Interp* interp = Application("", "");
  ASSERT_NE(interp, nullptr);
  ASSERT_EQ(Eval(interp,
                 "toplevel .t; wm title .t Silenced; update\n"
                 "after 100 {set ::fired 1}\n"
                 "interp create child\n"),
            TCL_OK)
      << Tcl_GetStringResult(interp);
  ASSERT_FALSE(WaitForWindow(TestDisplay(), "Silenced", 5).empty());

  SilenceApplication();
  RunEvents(400);

  EXPECT_EQ(Eval(interp, "set y 1"), TCL_ERROR);
  EXPECT_EQ(Eval(Tcl_GetSlave(interp, "child"), "set y 1"), TCL_ERROR);
  EXPECT_EQ(Tcl_GetVar(interp, "fired", TCL_GLOBAL_ONLY), nullptr) << "the timer fired";
  EXPECT_EQ(WaitForWindow(TestDisplay(), "Silenced", 0), "") << "the toplevel still shows";
}

// The built-ins the silencing calls were deleted before they could be
// noted, or the main window is gone: it still refuses every evaluation.
TEST(SilenceApplication, RefusesEvaluationWithoutItsBuiltinsOrMainWindow) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  struct Case {
    std::string beforeTcl, beforeTk, script;
  };
  const Case cases[] = {
      {"after fileevent interp", "grab winfo wm", "toplevel .t"},
      {"", "", "destroy ."},
  };
  for (const Case& c : cases) {
    Tcl_Interp* interp = Application(c.beforeTcl, c.beforeTk);
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(Eval(interp, c.script), TCL_OK) << Tcl_GetStringResult(interp);
    SilenceApplication();
    EXPECT_EQ(Eval(interp, "set y 1"), TCL_ERROR) << c.script;
  }
}
