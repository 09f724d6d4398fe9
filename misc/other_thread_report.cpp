// Reports of threads other than the main one: handed to the main thread's
// event loop inside glimor, written to standard error elsewhere.
#include "misc/internal/other_thread_report.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tcl.h>

#include "misc/internal/message_log_growth.h"
#include "misc/internal/report_buffers.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

// The main thread, noted by static initialisation, which runs there (in
// glimor and in tools; a module that a worker loads into tclsh notes none).
// Tcl's thread identifier on Unix is the thread's pthread_t. (Tcl's own
// mutexes are empty macros unless TCL_THREADS is defined: the hand-over
// waits on the C++ library's.)
bool mainThreadKnown = false;
pthread_t mainThread;
const bool mainThreadNoted = [] {
  if (gettid() == getpid()) {
    mainThread = pthread_self();
    mainThreadKnown = true;
  }
  return true;
}();

// A report waiting for the main thread: the caller's words, and the result
// that the main thread puts back before it signals done.
struct HandedReport {
  MessageType type;
  const char* message;
  int exitCode;
  int result = 0;
  bool done = false;
  std::mutex lock;
  std::condition_variable finished;
};

struct ReportEvent {
  Tcl_Event header;  // first: Tcl frees the event as a Tcl_Event
  HandedReport* report;
};

// Runs on the main thread when its event loop takes the event. A fatal
// report whose dialog procedure returns ends the process there, as the
// reporters do on the main thread.
int RunHandedReport(Tcl_Event* event, int) {
  HandedReport* report = reinterpret_cast<ReportEvent*>(event)->report;
  int result = TkMessage(report->type, report->message, report->exitCode);
  if (report->type == kFatalMessage) std::exit(1);
  std::lock_guard<std::mutex> hold(report->lock);
  report->result = result;
  report->done = true;
  report->finished.notify_one();
  return 1;
}

}  // namespace

// Asked once per thread: reports are frequent, and the answer never changes.
bool internal::OnMainThread() {
  thread_local const bool main = gettid() == getpid();
  return main;
}

int internal::ReportFromOtherThread(MessageType type, const char* message, int exitCode) {
  if (zelInterp != nullptr && zelInterpNoTk == 0 && mainThreadKnown) {
    HandedReport report;
    report.type = type;
    report.message = message;
    report.exitCode = exitCode;
    ReportEvent* event =
        static_cast<ReportEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(ReportEvent))));
    event->header.proc = RunHandedReport;
    event->header.nextPtr = nullptr;
    event->report = &report;
    Tcl_ThreadId main = reinterpret_cast<Tcl_ThreadId>(mainThread);
    Tcl_ThreadQueueEvent(main, &event->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(main);
    std::unique_lock<std::mutex> hold(report.lock);
    report.finished.wait(hold, [&report] { return report.done; });
    return report.result;
  }
  char command[kReportBufferSize + 1];
  int length = BuildReportCommand(type, message, exitCode, command);
  std::fprintf(stderr, "Inside TkMessage; zelInterp=%p, zelInterpNoTk=%d\n%s\n",
               static_cast<void*>(zelInterp), zelInterpNoTk, message);
  command[length] = '\n';
  QueueForMessageLog(command, length + 1);
  if (type != kFatalMessage) return -1;
  std::fputs("\nFATAL ERROR\n", stderr);
  std::fflush(stderr);
  std::_Exit(exitCode);
}

VELOR_MISC_NAMESPACE_END
