// The message buffer of the reporters and the message log (internal).
#pragma once

#include <cstdarg>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

constexpr int kReportBufferSize = 4096;

// One buffer serves every reporter and AppendToMessageLog: each formats its
// text here, at most 4095 characters, and hands it on before returning. The
// library's reports are made on the main thread only and are not reentrant,
// so one fixed buffer is enough (and a report that runs out of memory needs
// none).
extern char messageBuffer[kReportBufferSize];

// Formats the text into the message buffer after its first used characters
// (cut to 4095 characters in all); returns the buffer.
const char* FormatMessage(int used, const char* format, va_list arguments);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
