// Reports made on a thread other than the main one (internal).
#pragma once

#include "misc/message_report.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Makes a report of another thread without touching what belongs to the
// main thread. With an interpreter with Tk (inside glimor) the message is
// handed to the main thread as a Tcl event, TkMessage runs there when its
// event loop takes the event, and the caller waits for and gets its result
// (a fatal report ends the process there). When the main thread takes no
// event within 5 seconds, the report is withdrawn and made as without Tk.
// Without one, the trace line and
// the message go to standard error, the command is queued for the message
// log (the main thread adds it at its next use of the log) and the result
// is -1; a fatal report then writes "FATAL ERROR" and ends the process at
// once with exitCode, running no exit handler. The message is only read.
int ReportFromOtherThread(MessageType type, const char* message, int exitCode);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
