// Detaching standard input: the program takes no input from it.
#pragma once

// Puts /dev/null in place of standard input, so nothing typed or piped into
// the program is read or run as a command.
void DetachStandardInput();
