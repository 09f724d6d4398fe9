// The process-wide message log: reports that reached no dialog procedure.
#pragma once

/// @file
/// The process-wide message log: reports that reached no dialog procedure.

#include "misc/message_report.h"
#include "misc/text_string.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns the message log, owned by the library and read-only to callers:
/// each report that reached no dialog procedure adds its command and a
/// newline, AppendToMessageLog adds its text, and nothing else changes it.
/// It is made during static initialisation (or by the first report, if that
/// comes earlier), with its destruction registered as an exit handler at
/// that moment; it only ever grows, and a report appends in constant time
/// however long the log. A reference kept across reports stays valid and
/// shows the whole log (its text moves, the String does not); the pointer
/// from Text() holds only until the next report. Like every String the log
/// holds less than 2 GiB: the report that would pass that is a fatal "No
/// memory" report (which writes the whole log to standard error first).
/// Inside glimor, extensions share glimor's log. Main thread only.
const String& MessageLog();

/// Appends the text made from format and its values (printf rules, cut to
/// 4095 characters) to the log, without a newline; returns 0. A failed
/// allocation is a fatal report. Any thread: another thread's text is added
/// by the main thread at its next use of the log.
int AppendToMessageLog(const char* format, ...) ZEL_PRINTF(1, 2);

/// Assigns a copy of the log's text to log, which the caller owns and may
/// edit; returns 0. Main thread only.
int GetMessageLog(String& log);

VELOR_MISC_NAMESPACE_END
