// Reports made off the main thread: handed to the main thread's event loop
// when there is an interpreter with Tk, written to standard error and
// queued for the log when there is none.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <tcl.h>

#include "misc/misc.h"
#include "tests/support/child.h"
#include "tests/support/log_text.h"
#include "tests/support/test_interp.h"

namespace {

// Records in ::threads whether each call ran on the process's main thread.
int NoteThread(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  Tcl_SetVar(interp, "threads", gettid() == getpid() ? "1" : "0",
             TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT);
  return TCL_OK;
}

}  // namespace

// The dialog procedure runs on the main thread, in its event loop, and the
// worker gets its answer, for each kind of non-fatal report.
TEST(ReportFromOtherThread, RunsTheDialogOnTheMainThread) {
  TestInterp interp;
  Tcl_CreateObjCommand(interp.get(), "noteThread", NoteThread, nullptr, nullptr);
  ASSERT_EQ(Tcl_Eval(interp.get(), R"tcl(
    set ::threads {}
    set ::calls {}
    proc ZEL_NonFatalError {message title code} { noteThread; lappend ::calls $message; return 7 }
    proc ZEL_InfoDialog {message title kind} { noteThread; lappend ::calls $message; return 8 }
  )tcl"),
            TCL_OK);
  interp.Share();
  std::atomic<bool> done{false};
  int results[3] = {};
  std::thread worker([&] {
    results[0] = ReportWarning("from %s", "the worker");
    results[1] = ReportInfo("%d%%", 50);
    results[2] = TkMessage(kNonFatalMessage, "straight to TkMessage", 0);
    done = true;
  });
  while (!done) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
  worker.join();
  EXPECT_EQ(results[0], 7);
  EXPECT_EQ(results[1], 8);
  EXPECT_EQ(results[2], 7);
  EXPECT_STREQ(Tcl_GetVar(interp.get(), "calls", TCL_GLOBAL_ONLY),
               "{from the worker} 50% {straight to TkMessage}");
  EXPECT_STREQ(Tcl_GetVar(interp.get(), "threads", TCL_GLOBAL_ONLY), "1 1 1");
}

// Without an interpreter with Tk the worker's report goes to standard error
// at once and into the log through the main thread; a fatal one ends the
// process with its code, after the message and FATAL ERROR.
TEST(ReportFromOtherThread, WithoutTkGoesToStandardErrorAndTheLog) {
  ChildResult child = RunInChild([] {
    zelInterp = nullptr;
    std::string before = LogText();
    int result = 0;
    std::thread([&] {
      result = ReportWarning("late %d", 1);
      AppendToMessageLog("appended %s;", "too");
    }).join();
    std::fprintf(stderr, "result=%d\nlog=%s|\n", result, LogText().substr(before.size()).c_str());
    std::fflush(stderr);
    std::thread([] { ReportFatal(6, "%s", "the worker gives up"); }).join();
    std::fprintf(stderr, "returned\n");
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 6);
  const char trace[] = "Inside TkMessage; zelInterp=(nil), zelInterpNoTk=0\n";
  EXPECT_EQ(child.err, std::string(trace) + "late 1\nresult=-1\n" +
                           "log=ZEL_NonFatalError {late 1} {} 0\nappended too;|\n" + trace +
                           "the worker gives up\n\nFATAL ERROR\n");
}

// A main thread that takes no event (here: it waits for the worker, as a
// synchronous thread::send does) does not hold the worker for ever: the
// report ends as one without Tk, with its text on standard error and its
// command queued for the log, and the dialog never runs for it later.
TEST(ReportFromOtherThread, MainThreadThatTakesNoEventIsNotWaitedForEver) {
  TestInterp interp;
  interp.Eval(
      "set ::calls {}\n"
      "proc ZEL_NonFatalError {message title code} { lappend ::calls $message; return 7 }");
  interp.Share();
  ChildResult child = RunInChild([&] {
    std::string before = LogText();
    int result = 0;
    std::thread([&] { result = ReportWarning("%s", "nobody takes it"); }).join();
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
    std::fprintf(stderr, "result=%d\ncalls=%s|\nlog=%s|\n", result,
                 Tcl_GetVar(interp.get(), "calls", TCL_GLOBAL_ONLY),
                 LogText().substr(before.size()).c_str());
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_NE(child.err.find("\nnobody takes it\nresult=-1\ncalls=|\n"
                           "log=ZEL_NonFatalError {nobody takes it} {} 0\n|\n"),
            std::string::npos)
      << child.err;
}

// The wait is for the main thread to take the report, not for the dialog:
// a dialog that a person reads for longer than that still gives the worker
// its answer.
TEST(ReportFromOtherThread, DialogTakenInTimeIsWaitedForHoweverLong) {
  TestInterp interp;
  interp.Eval("proc ZEL_InfoDialog {message title kind} { after 6000; return 8 }");
  interp.Share();
  std::atomic<bool> done{false};
  int result = 0;
  std::thread worker([&] {
    result = ReportInfo("%s", "read slowly");
    done = true;
  });
  while (!done) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
  worker.join();
  EXPECT_EQ(result, 8);
}
