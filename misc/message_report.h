// Fatal, non-fatal and informational reports of the framework's compiled
// code, shown by the script library's dialog procedures when the shared
// interpreter has Tk, and kept in the message log otherwise.
#pragma once

#include "misc/version.h"
#include "misc/class_info.h"

VELOR_MISC_NAMESPACE_BEGIN

#define ZEL_PRINTF(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))

// Kinds of message handed to TkMessage; any other value is invalid.
typedef int MessageType;
enum : MessageType {
  kInfoMessage = 0,
  kNonFatalMessage = 1,
  kFatalMessage = 2,
};

// Reports a fatal error of a class (header with the class's identification,
// then the formatted message) and ends the process.
[[noreturn]] void ReportClassFatal(int exitCode, const char* method,
                                   const ClassInfo* info, const char* file,
                                   int line, const char* format, ...)
    ZEL_PRINTF(6, 7);

// Reports a fatal error given by the formatted message alone; ends the process.
[[noreturn]] void ReportFatal(int exitCode, const char* format, ...)
    ZEL_PRINTF(2, 3);

// Reports a non-fatal error of a class; returns TkMessage's result.
int ReportClassWarning(const char* method, const ClassInfo* info,
                       const char* file, int line, const char* format, ...)
    ZEL_PRINTF(5, 6);

// Reports a non-fatal error given by the formatted message; returns
// TkMessage's result.
int ReportWarning(const char* format, ...) ZEL_PRINTF(1, 2);

// Reports information given by the formatted message; returns TkMessage's
// result.
int ReportInfo(const char* format, ...) ZEL_PRINTF(1, 2);

// Hands the message to the script library's dialog procedure for its type
// and returns the procedure's result read as an integer; without an
// interpreter with Tk, logs the command and returns -1, or, for a fatal
// message, writes the log to standard error and exits with exitCode.
int TkMessage(MessageType type, const char* message, int exitCode);

VELOR_MISC_NAMESPACE_END
