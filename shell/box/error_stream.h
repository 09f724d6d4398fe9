// The error stream glimor was started with, kept for the panic route.
#pragma once

#include <cstddef>

// Keeps a duplicate of standard error and the encoding of the locale the
// program starts under, so that a panic's text reaches the stream the user
// sees in the encoding the user expects, whatever the script library later
// does to descriptor 2, to Tcl's channels or to `encoding system`. Call
// once, on the main thread, after Tcl_FindExecutable and before any script
// runs; allocates. Without it the stream is descriptor 2 and the encoding
// the interpreter's system encoding.
void SaveErrorStream();

// Returns the saved duplicate (descriptor 2 before SaveErrorStream).
// Async-signal-safe.
int ErrorStreamFd();

// Writes the bytes to the saved stream, waiting while it is full even when
// the library made it non-blocking; stops at the first error.
// Async-signal-safe.
void WriteErrorBytes(const char* data, size_t length);

// Writes the text (in the interpreter's internal form) and a newline to the
// saved stream, converted to the saved encoding. Allocates nothing and takes
// no lock, so it may run on any thread.
void WriteErrorText(const char* text);
