// Fatal, non-fatal and informational reports of the framework's compiled
// code, shown by the script library's dialog procedures when the shared
// interpreter has Tk, and kept in the message log otherwise.
#pragma once

/// @file
/// The reporters, TkMessage, MessageType and the ZEL_PRINTF format check.
///
/// Reports are made on the main thread, which the shared interpreter, the
/// message log and the report buffers belong to, and are not reentrant
/// there. Any other thread may report too: inside glimor (an interpreter
/// with Tk) its report is handed to the main thread as a Tcl event,
/// TkMessage runs there when the main thread's event loop takes it, and
/// the reporter gets the dialog's result; a fatal report ends the process
/// from the main thread. When the main thread takes no event for 5 seconds
/// (a long computation, or a synchronous thread::send that waits on the
/// reporting thread), the report ends as one without Tk does. Without an
/// interpreter with Tk, the trace line and
/// the message go to standard error, the command goes to the message log
/// (added by the main thread at its next use of the log) and the reporter
/// gets -1; a fatal report writes "FATAL ERROR" and ends the process at
/// once with its exit code, without exit handlers.

#include "misc/class_info.h"
#include "misc/version.h"

/// Marks a function's printf-style format (argument format_index, the
/// values from first_argument on), so that the compiler checks its calls.
#define ZEL_PRINTF(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))

VELOR_MISC_NAMESPACE_BEGIN

/// The kind of a message handed to TkMessage: one of kInfoMessage,
/// kNonFatalMessage and kFatalMessage; any other value is invalid (reported
/// as a fatal message that names it).
typedef int MessageType;
enum : MessageType {
  kInfoMessage = 0,      ///< Information, for ZEL_InfoDialog.
  kNonFatalMessage = 1,  ///< A non-fatal error, for ZEL_NonFatalError.
  kFatalMessage = 2,     ///< A fatal error, for ZEL_FatalError.
};

/// Reports a fatal error of a class: a header naming the class from info,
/// the method, the source file and line, the class's revision, date and
/// maintainer, then the message made from format and its values (printf
/// rules; the whole text cut to 4095 characters). The texts are only read.
/// With an interpreter with Tk, ZEL_FatalError shows it and, if it returns,
/// the process exits with status 1; otherwise the message log, which now
/// ends with the report, and "FATAL ERROR" go to standard error and the
/// process exits with exitCode. Never returns. Any thread (see above).
[[noreturn]] void ReportClassFatal(int exitCode, const char* method, const ClassInfo* info,
                                   const char* file, int line, const char* format, ...)
    ZEL_PRINTF(6, 7);

/// Reports a fatal error given by the formatted message alone, as
/// ReportClassFatal does without the header. Never returns. Main thread
/// only.
[[noreturn]] void ReportFatal(int exitCode, const char* format, ...) ZEL_PRINTF(2, 3);

/// Reports a non-fatal error of a class, with the header ReportClassFatal
/// makes ("Nonfatal error occurred in ..."); returns TkMessage's result:
/// ZEL_NonFatalError's result read as a leading integer, 0 when that
/// procedure is missing or fails, -1 without an interpreter with Tk (the
/// report then only goes to the message log). Any thread (see above).
int ReportClassWarning(const char* method, const ClassInfo* info, const char* file, int line,
                       const char* format, ...) ZEL_PRINTF(5, 6);

/// Reports a non-fatal error given by the formatted message alone; returns
/// as ReportClassWarning does. Any thread (see above).
int ReportWarning(const char* format, ...) ZEL_PRINTF(1, 2);

/// Reports information given by the formatted message; returns
/// ZEL_InfoDialog's result read as a leading integer, 0 when it is missing
/// or fails, -1 without an interpreter with Tk. Any thread (see above).
int ReportInfo(const char* format, ...) ZEL_PRINTF(1, 2);

/// Hands the message (a NUL-terminated text, only read) to the script
/// library's dialog procedure for its type, as one word of a command of at
/// most 4095 characters (a longer message is cut at its end), and first
/// writes the trace line "Inside TkMessage; zelInterp=..., zelInterpNoTk=..."
/// to standard error. With an interpreter with Tk, writes "Interp result:
/// ->...<-" after the call and returns the procedure's result read as a
/// leading integer, with the interpreter's result, errorInfo, errorCode and
/// return options put back as they were before the call (a report made
/// inside a command leaves that command's outcome alone); when the
/// procedure is missing or fails, writes the
/// message to standard error, appends the command to the message log and
/// returns 0. Without one, appends the command to the log and returns -1,
/// or, for a fatal message, writes the log and "FATAL ERROR" to standard
/// error and exits with exitCode. Any thread (see above).
int TkMessage(MessageType type, const char* message, int exitCode);

VELOR_MISC_NAMESPACE_END
