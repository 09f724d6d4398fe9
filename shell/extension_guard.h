// The load check: every object that enters glimor's process, whoever asks
// for it and however it is named, dependencies included, is checked before
// any of its code runs.
#pragma once

#include <string>

// The check itself is the audit module glimor names for the dynamic loader
// (load_check_audit.cpp, which says why it is one): the loader shows it
// every file it is about to open, and it refuses a module that
// JudgeModule refuses, so the loader skips it as it skips a file of
// another machine's kind. A load that it accepts, and every failure that
// is not a refusal, is the C library's own: same search, same messages.
//
// glimor defines and exports dlerror alone. It returns the C library's
// report, once, as that does; when the report is the loader's failure to
// open a file the check refused, it returns the refusal's text instead
// (RefusalText), and the Tcl command in progress on the thread, if its
// error is that text, gets the error code VELOR LOAD <VERSION or PRIVATE>
// <version>.

// The text dlerror gives for a refused file: the file's path, the reason,
// and the module that needed it when it came in as a dependency. kind is
// 'V' (another version) or 'P' (a private copy); host is glimor's version.
std::string RefusalText(char kind, const char* path, const char* version, const char* neededBy,
                        const char* host);

// True when the check's audit module runs in this process (the program was
// linked naming it and the loader found it).
bool LoadCheckActive();
