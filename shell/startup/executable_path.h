// Where the running program's file is, for `info nameofexecutable`.
#pragma once

// Tells the interpreter library where the running program's file is, taken
// from the process itself rather than from a search for argv0.
void RegisterExecutablePath(const char* commandWord);
