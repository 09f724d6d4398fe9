// Reports made off the main thread: handed to the main thread's event loop
// when there is an interpreter with Tk, written to standard error and
// queued for the log when there is none.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

namespace {

// An exit handler: names the thread the process ends on.
void NoteEndingThread() {
  std::fprintf(stderr, "ended on the %s thread;", gettid() == getpid() ? "main" : "worker");
}

}  // namespace

// A worker's fatal report whose dialog procedure returns ends the process
// with status 1 on the main thread, right after the dialog, as a fatal
// report there does: neither the worker nor the main thread goes on.
TEST(ReportFromOtherThread, FatalReportEndsTheProcessWhenItsDialogReturns) {
  ChildResult child = RunInChild([] {
    std::atexit(NoteEndingThread);
    TestInterp interp;
    if (Tcl_Eval(interp.get(),
                 "proc ZEL_FatalError {message title code} {\n"
                 "    puts -nonewline stderr \"dialog: $message ($code);\"\n"
                 "    flush stderr\n    return 0\n}") != TCL_OK) {
      _exit(90);
    }
    interp.Share();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      ReportFatal(6, "%s", "the worker gives up");
      std::fprintf(stderr, "the worker went on;");
      done = true;
    });
    while (!done) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    std::fprintf(stderr, "the main thread went on");
    worker.join();
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  // TkMessage's trace lines come around the dialog's own.
  EXPECT_NE(child.err.find("dialog: the worker gives up (6);"), std::string::npos) << child.err;
  EXPECT_EQ(child.err.find("went on"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("ended on the main thread;"), std::string::npos) << child.err;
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

// Lines that a worker appends while the main thread reports, without Tk:
// each report's line reaches the log whole, never with the worker's line
// inside it, and each thread's lines keep their order.
TEST(ReportFromOtherThread, WorkersLinesNeverSplitAReportsLine) {
  ChildResult child = RunInChild([] {
    zelInterp = nullptr;
    const size_t before = LogText().size();
    const int kReports = 3000;
    std::atomic<bool> started{false}, reported{false};
    std::thread worker([&] {
      for (int i = 0; i < 200000 && !reported; ++i) {
        AppendToMessageLog("worker %d\n", i);
        started = true;
      }
    });
    while (!started) {
    }
    for (int i = 0; i < kReports; ++i) ReportWarning("main %d", i);
    reported = true;
    worker.join();
    const std::string log = LogText().substr(before);
    int reports = 0, lines = 0;
    size_t start = 0;
    std::string verdict = "whole";
    while (start < log.size() && verdict == "whole") {
      size_t end = log.find('\n', start);
      std::string line = log.substr(start, end == std::string::npos ? end : end - start);
      start = end == std::string::npos ? log.size() : end + 1;
      if (line == "ZEL_NonFatalError {main " + std::to_string(reports) + "} {} 0") {
        ++reports;
      } else if (line == "worker " + std::to_string(lines)) {
        ++lines;
      } else {
        verdict = "line " + line;
      }
    }
    std::fprintf(stderr, "\n%s, %d reports\n", verdict.c_str(), reports);
  });
  EXPECT_TRUE(child.exited);
  const std::string tail = child.err.substr(child.err.rfind('\n', child.err.size() - 2) + 1);
  EXPECT_EQ(tail, "whole, 3000 reports\n");
}
