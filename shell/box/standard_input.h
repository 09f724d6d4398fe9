// Detaching standard input: the program takes no input from it.
#pragma once

// Puts the null device (or an empty pipe where /dev/null is not that
// device) in place of standard input, so nothing typed or piped into the
// program, nor a file lying at /dev/null, is read or run as a command.
void DetachStandardInput();
