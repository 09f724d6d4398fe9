// The crash report's file format, shared by its writer and its reader.
//
// A report is text, one item a line, each line a key and its words:
//
//   glimor crash report 1
//   versions glimor 0.0.0, Tcl 8.6.13, Tk 8.6.13
//   signal 11 Segmentation fault
//   code 1                      (the signal's si_code)
//   address 0x0                 (the fault address; not for SIGABRT)
//   process 1234
//   thread 1240                 (the crashed thread)
//   register rip 0x7f...        (one line each)
//   stderr 57                   (a block: its byte count, a newline, the
//   <57 bytes>                   bytes, a newline)
//   log 1043                    (a block: the end of the message log)
//   <1043 bytes>
//   module 0x7f.. 0x7f.. 0x0 <build id or -> /path  (start, end, file offset)
//   frame 0x7f.. libx.so+0x1139 (the crashed thread's frames, innermost
//                                first; the module part only where known)
//   end
//
// A report cut short (the writer faulted or ran out of time) lacks its last
// lines; the reader takes what is there.
#pragma once

#include <cstring>

inline constexpr char kReportFirstLine[] = "glimor crash report 1";
inline constexpr char kReportVersions[] = "versions";
inline constexpr char kReportSignal[] = "signal";
inline constexpr char kReportCode[] = "code";
inline constexpr char kReportAddress[] = "address";
inline constexpr char kReportProcess[] = "process";
inline constexpr char kReportThread[] = "thread";
inline constexpr char kReportRegister[] = "register";
inline constexpr char kReportStandardError[] = "stderr";
inline constexpr char kReportLog[] = "log";
inline constexpr char kReportModule[] = "module";
inline constexpr char kReportFrame[] = "frame";
inline constexpr char kReportEnd[] = "end";
inline constexpr char kReportSuffix[] = ".crash";

// True for the name of a report file (by its length, digits and punctuation).
// Async-signal-safe.
inline bool IsReportName(const char* name) {
  const char pattern[] = "########T######.######Z-#######";
  for (size_t i = 0; i < sizeof pattern - 1; ++i) {
    bool digit = name[i] >= '0' && name[i] <= '9';
    if (pattern[i] == '#' ? !digit : name[i] != pattern[i]) return false;
  }
  return std::strcmp(name + sizeof pattern - 1, kReportSuffix) == 0;
}
