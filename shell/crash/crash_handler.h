// Crash signals of glimor's process: a line on standard error and the crash
// box, while the process still ends by the signal.
#pragma once

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on every thread, with
// an alternate signal stack for the calling thread (so that its stack
// overflowing is caught too), unless GLIMOR_NO_CRASH_BOX is set and not
// empty. On a crash the handler writes "glimor: <signal description>" to
// the saved error stream, writes the crash report (WriteCrashReport: the
// backtrace is walked by the unwind tables, made ready at start-up, in a
// forked child, never by frame pointers), starts a child process that
// shows the error box naming the module, an abort's reason from standard
// error and the report, and lets the signal end the process with its
// default action; in a child forked without exec it only does the last.
// Call once, on the main thread, after PrepareErrorBoxExec and
// PrepareCrashReport and before any script runs.
void InstallCrashHandler();

// False when GLIMOR_NO_CRASH_BOX is set and not empty: crashes are left to
// the system, and nothing is prepared for them.
bool CrashHandlingWanted();
