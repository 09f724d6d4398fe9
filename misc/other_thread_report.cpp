// Reports of threads other than the main one: handed to the main thread's
// event loop inside glimor, written to standard error elsewhere.
#include "misc/internal/other_thread_report.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tcl.h>

#include "misc/host/main_thread.h"
#include "misc/internal/message_log_growth.h"
#include "misc/internal/report_buffers.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

// How long a report waits for the main thread to take it. Once taken, the
// reporter waits for the dialog's answer however long a person takes; a
// main thread that takes nothing for this long (a long computation, or a
// synchronous thread::send waiting on the reporter) would otherwise hold
// the reporting thread, and so perhaps itself, for ever.
constexpr std::chrono::seconds kHandOverWait{5};

// A report handed to the main thread: the caller's words, where the main
// thread is with it, and the result it puts back. Owned by both threads;
// the last one to let go deletes it.
struct HandedReport {
  enum State { kWaiting, kTaken, kDone, kAbandoned };
  MessageType type;
  const char* message;
  int exitCode;
  int result = 0;
  State state = kWaiting;
  int owners = 2;
  std::mutex lock;
  std::condition_variable changed;
};

// Drops one owner's hold, under the report's lock; deletes the report with
// the last one.
void LetGo(HandedReport* report, std::unique_lock<std::mutex>& hold) {
  bool last = --report->owners == 0;
  hold.unlock();
  if (last) delete report;
}

struct ReportEvent {
  Tcl_Event header;  // first: Tcl frees the event as a Tcl_Event
  HandedReport* report;
};

// Runs on the main thread when its event loop takes the event. A report
// its reporter stopped waiting for is dropped: it was written already. A
// fatal report whose dialog procedure returns ends the process here, as the
// reporters do on the main thread.
int RunHandedReport(Tcl_Event* event, int) {
  HandedReport* report = reinterpret_cast<ReportEvent*>(event)->report;
  std::unique_lock<std::mutex> hold(report->lock);
  if (report->state == HandedReport::kAbandoned) {
    LetGo(report, hold);
    return 1;
  }
  report->state = HandedReport::kTaken;
  report->changed.notify_one();
  hold.unlock();
  int result = TkMessage(report->type, report->message, report->exitCode);
  if (report->type == kFatalMessage) std::exit(1);
  hold.lock();
  report->result = result;
  report->state = HandedReport::kDone;
  report->changed.notify_one();
  LetGo(report, hold);
  return 1;
}

// Hands the report to the main thread, whose handle is mainThread; false,
// with nothing left for the main thread to show, when it took no event
// within kHandOverWait. Tcl's thread identifier on Unix is the thread's
// pthread_t. (Tcl's own mutexes are empty macros unless TCL_THREADS is
// defined: the hand-over waits on the C++ library's.)
bool HandToMainThread(pthread_t mainThread, MessageType type, const char* message, int exitCode,
                      int* result) {
  HandedReport* report = new HandedReport;
  report->type = type;
  report->message = message;
  report->exitCode = exitCode;
  ReportEvent* event =
      static_cast<ReportEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(ReportEvent))));
  event->header.proc = RunHandedReport;
  event->header.nextPtr = nullptr;
  event->report = report;
  Tcl_ThreadId main = reinterpret_cast<Tcl_ThreadId>(mainThread);
  Tcl_ThreadQueueEvent(main, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(main);
  std::unique_lock<std::mutex> hold(report->lock);
  bool taken = report->changed.wait_for(
      hold, kHandOverWait, [report] { return report->state != HandedReport::kWaiting; });
  if (!taken) {
    report->state = HandedReport::kAbandoned;
    LetGo(report, hold);
    return false;
  }
  report->changed.wait(hold, [report] { return report->state == HandedReport::kDone; });
  *result = report->result;
  LetGo(report, hold);
  return true;
}

}  // namespace

int internal::ReportFromOtherThread(MessageType type, const char* message, int exitCode) {
  int result = 0;
  pthread_t mainThread;
  if (zelInterp != nullptr && zelInterpNoTk == 0 && MainThreadHandle(&mainThread) &&
      HandToMainThread(mainThread, type, message, exitCode, &result)) {
    return result;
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
