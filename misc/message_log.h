// The process-wide message log: reports that reached no dialog procedure.
#pragma once

#include "misc/message_report.h"
#include "misc/text_string.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns the message log, owned by the library: each report that reached
/// no dialog procedure adds its command and a newline. It is made during
/// static initialisation (or by the first report, if that comes earlier),
/// with its destruction registered as an exit handler at that moment; it
/// only ever grows. The log keeps its own length, so a report appends in
/// constant time however long the log; the caller may edit the log through
/// the reference, and the next report counts it again. A reference kept
/// across reports stays valid (the log's text moves, the String does not),
/// and edits made through it are seen when they replace the buffer, empty
/// the text or lengthen it; shorten the log through a fresh MessageLog().
/// Inside glimor, extensions share glimor's log. Main thread only.
String& MessageLog();

/// Appends the text made from format and its values (printf rules, cut to
/// 4095 characters) to the log, without a newline; returns 0. A failed
/// allocation is a fatal report. Main thread only, not reentrant.
int AppendToMessageLog(const char* format, ...) ZEL_PRINTF(1, 2);

/// Assigns a copy of the log's text to log, which the caller owns; returns
/// 0. Main thread only.
int GetMessageLog(String& log);

VELOR_MISC_NAMESPACE_END
