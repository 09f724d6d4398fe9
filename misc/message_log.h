// The process-wide message log: reports that reached no dialog procedure.
#pragma once

#include "misc/version.h"
#include "misc/message_report.h"
#include "misc/text_string.h"

VELOR_MISC_NAMESPACE_BEGIN

// Returns the message log. It is made during static initialisation (or by
// the first report, if that comes earlier), with its destruction registered
// as an exit handler at that moment; it only ever grows. The log keeps its
// own length, so a report appends in constant time however long the log;
// the caller may edit the log through the reference, and the next report
// counts it again. A reference kept across reports stays valid (the log's
// text moves, the String does not), and edits made through it are seen when
// they replace the buffer, empty the text or lengthen it; shorten the log
// through a fresh MessageLog().
String& MessageLog();

// Appends the formatted text (cut to 4095 characters) to the log; returns 0.
int AppendToMessageLog(const char* format, ...) ZEL_PRINTF(1, 2);

// Assigns the log's text to log; returns 0.
int GetMessageLog(String& log);

VELOR_MISC_NAMESPACE_END
