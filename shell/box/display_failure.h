// Why an X display cannot be reached, in words for the box's failure report.
#pragma once

#include <string>

// Looks for why a client of this process cannot reach the display named (in
// DISPLAY's form, [host]:number[.screen]): no socket can be made (a seccomp
// filter may refuse it), the server's local socket cannot be reached, the X
// authority file cannot be read, or the server refuses the client. Returns
// the reason, or the empty string when none is found. Allocates; for a
// moment after opening the display failed, on the main thread.
std::string DisplayFailure(const char* name);
