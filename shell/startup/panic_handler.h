// The panic route: every start-up failure, and every panic of the
// interpreter libraries, ends the process here.
#pragma once

// Formats the message (cut to at most 4095 bytes, never inside a
// character, each ill-formed part replaced by U+FFFD), writes it and a
// newline to the saved error stream, and shows it in the error box: in a
// fresh image of glimor, from any thread, or, when that cannot be started
// and the panic is the main thread's, in this process after silencing the
// application. Ends the process with status 1, running no exit handler;
// never returns.
[[noreturn]] void PanicHandler(const char* format, ...);
