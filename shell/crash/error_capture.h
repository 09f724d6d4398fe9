// Standard error passing through a helper that keeps its last bytes, for the crash route.
#pragma once

#include <cstddef>

// How many of the last bytes written to standard error are kept.
inline constexpr size_t kCapturedErrorBytes = 16 * 1024;

// Makes descriptor 2 the write end of a pipe whose reader, a helper process
// started here (named "glimor-stderr", in a session of its own, and not
// glimor's child), copies everything to the saved error
// stream and keeps the last kCapturedErrorBytes in memory shared with
// glimor. Being a process, it goes on forwarding what the library's children
// write after glimor has ended, and loses nothing when glimor ends at once;
// it ends when the last writer closes the pipe. Does nothing when the pipe,
// the shared memory or the fork cannot be had (descriptor 2 stays as it
// was). Call once, on the main thread, after SaveErrorStream and before any
// thread is started, unless crashes are left to the system; allocates
// nothing afterwards.
void CaptureStandardError();

// Waits, at most the milliseconds given, until the helper has copied
// everything written to descriptor 2 so far; false when it has not (or no
// capture runs). Async-signal-safe; any thread.
bool WaitForCapturedError(int milliseconds);

// Copies the last captured bytes (at most size, the most recent ones) to
// out and returns their count; with recentOnly, only those of the writes of
// the last second that followed a pause of standard error (what a failing
// runtime printed just before an abort), nothing when the last write is
// older. Call WaitForCapturedError first. Async-signal-safe.
size_t CapturedError(char* out, size_t size, bool recentOnly);
