// The error box in a fresh image of glimor. A failed process does not show
// the box itself: whatever the script library left running in it (threads,
// timers, handlers, grabs, a held Xlib lock, a used-up heap) could reach a
// box drawn there. It replaces its image with glimor's own executable in box
// mode instead (the box process), which ends every thread of the library and
// keeps the process id, so whoever started glimor still sees one process
// ending with status 1.
//
// The box process gets the environment glimor was started with (DISPLAY set
// to the display of the main window once Tk has opened it), the saved error
// stream as its standard error, and the title and text as arguments. It
// closes every other inherited descriptor (the library's X connection is
// shut down first, so its windows and grabs go even when a child of the
// library shares it), starts under the resource limits, parent-death
// signal and signal state glimor started with, with no pending alarm
// (shell/box/launch_state.h), is named glimor, shows the box and ends with
// status 1 once it is dismissed (at once when no display can be opened). It writes nothing
// to standard error but why the box itself failed, if it does: the caller
// writes its own report first.
//
// GLIMOR_BOX_WRAPPER names a program that the image is started through
// (for example qemu-aarch64, where an emulated program cannot start itself):
// it gets the executable's path as its first argument.
#pragma once

// The title of glimor's error boxes.
inline constexpr char kBoxTitle[] = "Message from Glimor";

// Saves what ExecErrorBox needs: the running executable (/proc/self/exe, or
// the path Tcl_FindExecutable recorded), a copy of the environment given
// (main's, as the process started), ready-made argument and environment
// arrays, and the wrapper. Call once, on the main thread, after
// Tcl_FindExecutable and before the crash handler is installed or any script
// runs; allocates. What it saves is never freed: a crash or panic while the
// process exits still finds it.
void PrepareErrorBoxExec(char** environment);

// Records the display that the main window uses (its name and connection
// descriptor, with the file that descriptor holds), for the box process. Call
// on the main thread once Tk_Init has opened it; allocates. The saved data
// is replaced whole by one atomic store, so ExecErrorBox on another thread
// or in a signal handler sees either the old or the new, never a mixture.
void NoteBoxDisplay(const char* name, int connection);

// Replaces the process image with the box process, showing the title and the
// text (the interpreter's internal form, as Tk takes it), with errorStream
// as its standard error (-1: /dev/null, or none when that cannot be opened).
// With a report (a crash report's path, or empty when none could be
// written) it is the box of a crash: see CrashErrorBoxTexts.
// The display connection crosses the exec only while its descriptor still
// holds the connection. Async-signal-safe: no allocation, no lock, no Tcl,
// so it may be called from a signal handler, in a child just forked from a
// crashed process, or in place from a panic on any thread, during exit too.
// Returns only when the exec failed (nothing prepared, the executable gone,
// no /proc); descriptor 2 is then errorStream, or /dev/null.
void ExecErrorBox(const char* title, const char* text, int errorStream,
                  const char* report = nullptr);

// In the box process (glimor started by ExecErrorBox), shows the box and ends
// the process with status 1; otherwise returns at once. Call first in main.
void RunErrorBoxIfAsked(int argc, char** argv);
