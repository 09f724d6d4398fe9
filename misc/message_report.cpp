// Reporters and TkMessage: from a formatted message to a dialog or the log.
#include "misc/message_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "misc/host/leading_int.h"
#include "misc/host/main_thread.h"
#include "misc/internal/message_log_growth.h"
#include "misc/internal/other_thread_report.h"
#include "misc/internal/report_buffers.h"
#include "misc/internal/report_identity.h"
#include "misc/message_log.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

char internal::messageBuffer[kReportBufferSize];

const char* internal::FormatMessage(char* buffer, int used, const char* format, va_list arguments) {
  if (used < 0) used = 0;
  if (used > kReportBufferSize - 1) used = kReportBufferSize - 1;
  std::vsnprintf(buffer + used, static_cast<size_t>(kReportBufferSize - used), format, arguments);
  return buffer;
}

namespace {

const char kFatalHeader[] =
    "Fatal error occurred in %s::%s (File %s, line %d)\nClass revision/date: "
    "%s/%s\nClass maintainer: %s\nERROR: ";
const char kWarningHeader[] =
    "Nonfatal error occurred in %s::%s (File %s, line %d)\nClass "
    "revision/date: %s/%s\nClass maintainer: %s\nWARNING: ";
const char kTrace[] = "Inside TkMessage; zelInterp=%p, zelInterpNoTk=%d\n";

// The command that TkMessage evaluates or logs: at most 4095 characters.
char commandBuffer[kReportBufferSize];

// Set while the fallback path works on the log: the line being added (the
// command and its newline; empty once it is in), so that a report made by a
// failed allocation there can still show it.
const char* commandBeingLogged = nullptr;

// Appends src[0, length) to out at *used as one list element quoted by the
// interpreter's own rules; returns false, writing nothing, if the result
// would pass limit characters.
bool AppendWord(const char* src, int length, char* out, int* used, int limit) {
  // Room for one quoted word: quoting at most doubles a text, plus braces.
  char quoteScratch[2 * kReportBufferSize + 8];
  int flags = 0;
  Tcl_ScanCountedElement(src, length, &flags);
  int quoted = Tcl_ConvertCountedElement(src, length, quoteScratch, flags);
  int separator = *used > 0 ? 1 : 0;
  if (*used + separator + quoted > limit) return false;
  if (separator) out[(*used)++] = ' ';
  std::memcpy(out + *used, quoteScratch, static_cast<size_t>(quoted));
  *used += quoted;
  out[*used] = '\0';
  return true;
}

// A report's dialog call: the procedure and its three words.
struct DialogCall {
  const char* procedure;
  const char* message;
  const char* title;
  char code[16];
};

// Chooses the dialog procedure and words for the message type; the message
// that stands for one of an invalid type (the type's number and the
// original message) is made in invalid, kReportBufferSize bytes.
DialogCall ChooseDialog(MessageType type, const char* message, int exitCode, char* invalid) {
  DialogCall call = {"ZEL_FatalError", message, "", ""};
  std::snprintf(call.code, sizeof call.code, "%d", exitCode);
  switch (type) {
    case kInfoMessage:
      call.procedure = "ZEL_InfoDialog";
      call.title = "Glimor Info";
      std::snprintf(call.code, sizeof call.code, "info");
      break;
    case kNonFatalMessage:
      call.procedure = "ZEL_NonFatalError";
      break;
    case kFatalMessage:
      break;
    default:
      std::snprintf(invalid, kReportBufferSize,
                    "Unknown MessageType (%d) detected in TkMessage(); Associated message: %s",
                    type, message);
      call.message = invalid;
      std::snprintf(call.code, sizeof call.code, "1");
      break;
  }
  return call;
}

// Writes the call into out (4096 bytes) as a command of quoted list
// elements, so the procedure receives exactly its words; a message too long
// for the buffer is shortened at its end until the whole command fits in
// 4095 characters.
void FitCommand(const DialogCall& call, char* out) {
  const int limit = kReportBufferSize - 1;
  int fixed = 0;
  AppendWord(call.procedure, static_cast<int>(std::strlen(call.procedure)), out, &fixed, limit);
  char tail[64];
  int tailLength = 0;
  AppendWord(call.title, static_cast<int>(std::strlen(call.title)), tail, &tailLength,
             sizeof tail - 1);
  AppendWord(call.code, static_cast<int>(std::strlen(call.code)), tail, &tailLength,
             sizeof tail - 1);

  // A quoted word is never shorter than its text, so no more than the room
  // left can fit; from there the message loses one character at a time.
  size_t full = std::strlen(call.message);
  int room = limit - fixed - tailLength - 2;
  int length = full < static_cast<size_t>(room) ? static_cast<int>(full) : room;
  for (;; --length) {
    int used = fixed;
    if (AppendWord(call.message, length, out, &used, limit - tailLength - 1)) {
      out[used++] = ' ';
      std::memcpy(out + used, tail, static_cast<size_t>(tailLength) + 1);
      return;
    }
    out[fixed] = '\0';
  }
}

}  // namespace

int internal::BuildReportCommand(MessageType type, const char* message, int exitCode, char* out) {
  char invalid[kReportBufferSize];
  FitCommand(ChooseDialog(type, message, exitCode, invalid), out);
  return static_cast<int>(std::strlen(out));
}

namespace {

// A report made while the log was growing, by a failed allocation there:
// the log cannot take more, so it is written as it stands, followed by the
// command that was being added and this report's command. A fatal report
// then ends the process with its own exit code.
int ReportWhileLogGrows(MessageType type, const char* message, int exitCode) {
  static char command[kReportBufferSize];
  BuildReportCommand(type, message, exitCode, command);
  std::fprintf(stderr, kTrace, static_cast<void*>(zelInterp), zelInterpNoTk);
  std::fputs(MessageLog().Text(), stderr);
  std::fputs(commandBeingLogged, stderr);
  std::fputs(command, stderr);
  std::fputs("\n", stderr);
  if (type == kFatalMessage) {
    std::fputs("\nFATAL ERROR\n", stderr);
    std::fflush(stderr);
    std::exit(exitCode);
  }
  std::fflush(stderr);
  return -1;
}

// Where a class's report comes from: its header and what the header names.
struct ReportOrigin {
  const char* header;
  const char* method;
  const ClassInfo* info;
  const char* file;
  int line;
};

// Formats the report (the origin's header first, when there is one, then the
// caller's message) into the message buffer, or off the main thread into a
// buffer of the call's own, and hands it to TkMessage; returns TkMessage's
// result.
int Report(MessageType type, int exitCode, const ReportOrigin* origin, const char* format,
           va_list arguments) {
  char own[kReportBufferSize];
  char* buffer = OnMainThread() ? messageBuffer : own;
  int used = 0;
  if (origin != nullptr) {
    const ClassInfo* info = origin->info;
    used = std::snprintf(buffer, kReportBufferSize, origin->header, info->className, origin->method,
                         origin->file, origin->line, info->revision, info->revisionDate,
                         info->maintainer);
  }
  return TkMessage(type, FormatMessage(buffer, used, format, arguments), exitCode);
}

// Appends the command built for the report, and its newline, to the log in
// one append: a failed growth then leaves the log without any part of the
// line (and a report made by that failure finds the line to show).
void LogCommand() {
  static char logLine[kReportBufferSize + 1];
  size_t length = std::strlen(commandBuffer);
  std::memcpy(logLine, commandBuffer, length);
  logLine[length] = '\n';
  logLine[length + 1] = '\0';
  commandBeingLogged = logLine;
  AddToMessageLog(logLine, static_cast<int>(length) + 1);
  commandBeingLogged = nullptr;
}

}  // namespace

// A dialog procedure that fails (missing from the script library, or in
// error) shows nothing: the message's text then goes to standard error and
// its command into the log, and the result is 0.
int TkMessage(MessageType type, const char* message, int exitCode) {
  if (!OnMainThread()) return ReportFromOtherThread(type, message, exitCode);
  if (commandBeingLogged != nullptr) {
    return ReportWhileLogGrows(type, message, exitCode);
  }
  BuildReportCommand(type, message, exitCode, commandBuffer);
  std::fprintf(stderr, kTrace, static_cast<void*>(zelInterp), zelInterpNoTk);

  if (zelInterp != nullptr && zelInterpNoTk == 0) {
    // The report is often made inside a command, on its way out: the
    // command's result, errorInfo, errorCode and return options are put back
    // as they were once the dialog has answered.
    Tcl_InterpState callerState = Tcl_SaveInterpState(zelInterp, TCL_OK);
    int status = Tcl_GlobalEval(zelInterp, commandBuffer);
    const char* result = Tcl_GetStringResult(zelInterp);
    std::fprintf(stderr, "Interp result: ->%s<-\n", result);
    int answer = status == TCL_OK ? ReadLeadingInt(result) : 0;
    Tcl_RestoreInterpState(zelInterp, callerState);
    if (status == TCL_OK) return answer;
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    LogCommand();
    return 0;
  }

  LogCommand();
  if (type != kFatalMessage) return -1;
  commandBeingLogged = "";
  String log;
  GetMessageLog(log);
  commandBeingLogged = nullptr;
  std::fprintf(stderr, "%s\nFATAL ERROR\n", log.Text());
  std::fflush(stderr);
  std::exit(exitCode);
}

void ReportClassFatal(int exitCode, const char* method, const ClassInfo* info, const char* file,
                      int line, const char* format, ...) {
  const ReportOrigin origin = {kFatalHeader, method, info, file, line};
  va_list arguments;
  va_start(arguments, format);
  Report(kFatalMessage, exitCode, &origin, format, arguments);
  va_end(arguments);
  std::exit(1);
}

void ReportFatal(int exitCode, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Report(kFatalMessage, exitCode, nullptr, format, arguments);
  va_end(arguments);
  std::exit(1);
}

int ReportClassWarning(const char* method, const ClassInfo* info, const char* file, int line,
                       const char* format, ...) {
  const ReportOrigin origin = {kWarningHeader, method, info, file, line};
  va_list arguments;
  va_start(arguments, format);
  int result = Report(kNonFatalMessage, 0, &origin, format, arguments);
  va_end(arguments);
  return result;
}

int ReportWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = Report(kNonFatalMessage, 0, nullptr, format, arguments);
  va_end(arguments);
  return result;
}

int ReportInfo(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = Report(kInfoMessage, 0, nullptr, format, arguments);
  va_end(arguments);
  return result;
}

void internal::ReportMiscFatal(const ClassInfo& info, const ReportIdentity& identity,
                               const char* message) {
  ReportClassFatal(-1, identity.method, &info, kMiscModule, identity.line, "%s", message);
}

VELOR_MISC_NAMESPACE_END
