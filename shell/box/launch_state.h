// The process state glimor was started with, kept for the box process: what a
// failed library changed in the process (resource limits, the parent-death
// signal, ignored and blocked signals, alarms) must not reach the box, and
// the box process must start through the same file and loader as glimor.
#pragma once

// Saves the resource limits, the parent-death signal, the signal mask, the
// set of ignored signals and the process id as the process starts, and
// finds the running program's file (see ProgramPath). Call once, first in
// main, on the main thread, before anything can change them. What it saves
// lives in static storage that is never freed.
void SaveLaunchState();

// The real path of the running program's file: what /proc/self/exe names,
// or, where that is another file (the dynamic loader that started glimor,
// or a tool such as valgrind that runs it), the file that holds glimor's
// code as the process's memory map names it. Null before SaveLaunchState
// and without /proc. Async-signal-safe.
const char* ProgramPath();

// Puts back the saved resource limits (as far as the hard limits left allow
// without privilege), the parent-death signal (in glimor's own process only:
// a forked child has none, and its parent is glimor), the signals ignored at
// the start (other ignored signals go back to their default action; handlers
// are left for the exec to reset), turns the interval timers off, and sets
// the saved signal mask last. Does nothing before SaveLaunchState.
// Async-signal-safe; for the moment right before an exec of the box process.
void RestoreLaunchState();

// Replaces the process image with the running program's file: through
// /proc/self/exe (so a file deleted or replaced since the start still
// runs), through the dynamic loader when that is what started glimor (the
// loader gets ProgramPath before the arguments, as on its own command
// line). argv[0] is the program's name. Returns when no such exec can be
// made (nothing saved, no /proc, or /proc/self/exe is a tool); the caller
// then runs ProgramPath itself. Async-signal-safe.
void ExecRunningProgram(char* const* argv, char* const* envp);
