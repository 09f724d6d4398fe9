// Crash signals of glimor's process: a line on standard error and the crash
// box, while the process still ends by the signal.
#pragma once

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on every thread, with
// an alternate signal stack for the calling thread (so that its stack
// overflowing is caught too), unless GLIMOR_NO_CRASH_BOX is set and not
// empty. On a crash the handler writes "glimor: <signal description>" to
// the saved error stream, starts a child process that shows the error box,
// and lets the signal end the process with its default action; in a child
// forked without exec it only does the last. Call once, on the main thread,
// after PrepareErrorBoxExec and before any script runs.
void InstallCrashHandler();
