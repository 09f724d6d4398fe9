// The error stream glimor was started with, kept for the panic and crash routes.
#pragma once

#include <cstddef>

// Keeps a duplicate of standard error, the file it is (device and inode),
// and the encoding of the locale the program starts under, so that a
// panic's text reaches the stream the user sees in the encoding the user
// expects, whatever the script library later does to descriptor 2, to Tcl's
// channels or to `encoding system`. Call once, on the main thread, after
// Tcl_FindExecutable and before the crash handler is installed or any
// script runs; allocates. Without it the stream is descriptor 2 and the
// encoding the interpreter's system encoding.
void SaveErrorStream();

// Notes that descriptor 2, while it holds the file it holds now, leads to
// the stream too (a pipe to a helper that copies it there). Call once, on
// the main thread, after SaveErrorStream and before any thread starts.
void NoteErrorStreamRoute();

// Returns a descriptor that holds the stream glimor was started with: the
// saved duplicate while it still holds that file, else descriptor 2 when it
// does or still is the noted route to it, else -1 (a library closed them,
// or gave their numbers to files of its own, or glimor started without
// standard error). Descriptor 2 before SaveErrorStream. Async-signal-safe.
int ErrorStreamFd();

// Writes the bytes to the stream ErrorStreamFd gives, waiting while it is
// full even when the library made it non-blocking, but for at most a second
// in all (none once a write of the process has run out of that time); stops
// at the first error. A stream without reader, or a file at its size limit,
// fails the write instead of raising SIGPIPE or SIGXFSZ. Async-signal-safe.
void WriteErrorBytes(const char* data, size_t length);

// Writes the text (in the interpreter's internal form) and a newline to the
// saved stream as WriteErrorBytes does, converted to the saved encoding (as
// it is once the interpreter's exit handlers have run, since they may free
// the encoding). Allocates nothing and takes no lock, so it may run on any
// thread.
void WriteErrorText(const char* text);
