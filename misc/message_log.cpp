// The message log and its two accessors.
#include "misc/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "misc/internal/report_buffers.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

alignas(String) unsigned char logStorage[sizeof(String)];
bool logAlive = false;

void DestroyMessageLog() {
  logAlive = false;
  std::launder(reinterpret_cast<String*>(logStorage))->~String();
}

// Makes the log now, so that it exists before the program's entry point
// whatever the order of the other files' static initialisation.
const bool logMadeAtStart = (MessageLog(), true);

}  // namespace

// The log lives in static storage of its own rather than as a global object,
// so that a report made by another file's static initialisation, before this
// file's, finds a working log; and a report made by an exit handler after its
// destruction gets a new one.
String& MessageLog() {
  if (!logAlive) {
    new (logStorage) String();
    logAlive = true;
    std::atexit(DestroyMessageLog);
  }
  return *std::launder(reinterpret_cast<String*>(logStorage));
}

int AppendToMessageLog(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* text = FormatMessage(0, format, arguments);
  va_end(arguments);
  MessageLog().Append(text, kReportBufferSize);
  return 0;
}

int GetMessageLog(String& log) {
  log = MessageLog();
  return 0;
}

VELOR_MISC_NAMESPACE_END
