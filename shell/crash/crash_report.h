// The crash report file: written by the crash handler, read back by the error box.
//
// The backtrace is walked by the unwind tables (.eh_frame) through the C++
// runtime's unwinder, not by frame pointers: Debian builds its libraries,
// the C library included, without frame pointers, so a walk by them would
// stop or go astray at the first such frame. The unwinder is made ready at
// start-up (its one-time set-up runs then), and finds each module's table
// through the C library's lock-free _dl_find_object, so a walk takes no lock
// and allocates nothing. It runs, like everything the report holds, in a
// child forked from the crashed thread without the fork handlers: a walk
// that faults on a smashed stack, or waits on a lock another thread left
// held, costs the report (the handler waits for it with a bound), never the
// box.
#pragma once

#include <signal.h>

#include <cstddef>

// Works out the reports' directory ($XDG_STATE_HOME/glimor/crashes, or
// ~/.local/state/glimor/crashes when that variable is unset or not an
// absolute path) and the versions of glimor and Tcl, and runs the
// unwinder's one-time set-up. Call once, on the main thread, after
// Tcl_FindExecutable and before InstallCrashHandler; allocates. Without it
// no report is written.
void PrepareCrashReport();

// Records Tk's version for the report. Call once, on the main thread,
// once Tk_Init has succeeded.
void NoteCrashReportTk(const char* patchLevel);

// True once PrepareCrashReport has made the report ready. Async-signal-safe.
bool CrashReportPrepared();

// Writes the report of the crash (the signal, its information and the
// crashed thread's context as the handler got them) into a new file of mode
// 0600 in the reports' directory, making the directory (mode 0700) where it
// is missing, and removes all but the last 10 reports there. Copies the
// file's path to path (size bytes) and returns true when a report was
// written (a report cut short by a fault or the time bound included);
// false when nothing was prepared or no file could be made. Waits at most
// 3 seconds. Async-signal-safe: call it from the crash handler on the
// crashed thread.
bool WriteCrashReport(int signal, const siginfo_t* info, const void* context, char* path,
                      size_t size);
