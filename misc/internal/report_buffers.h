// The message buffer of the reporters and the message log (internal).
#pragma once

#include <cstdarg>

#include "misc/message_report.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

constexpr int kReportBufferSize = 4096;

// One buffer serves every reporter and AppendToMessageLog on the main
// thread: each formats its text here, at most 4095 characters, and hands it
// on before returning. Reports there are not reentrant, so one fixed buffer
// is enough (and a report that runs out of memory needs none); other
// threads format into buffers of their own.
extern char messageBuffer[kReportBufferSize];

// Formats the text into buffer (kReportBufferSize bytes: the message buffer,
// or off the main thread one of the caller's own) after its first used
// characters, cut to 4095 characters in all; returns the buffer.
const char* FormatMessage(char* buffer, int used, const char* format, va_list arguments);

// Writes the dialog command for the message into out (kReportBufferSize
// bytes) as quoted list elements, at most 4095 characters (the message
// shortened at its end to fit); returns its length. Uses no buffer of the
// library's, so any thread may call it.
int BuildReportCommand(MessageType type, const char* message, int exitCode, char* out);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
