// The load check: every object that enters glimor's process, whoever asks
// for it and however it is named, dependencies included, is checked before
// any of its code runs.
#pragma once

#include <string>

// The check itself is the audit module glimor names for the dynamic loader
// (DT_AUDIT, load_check_audit.cpp). The loader calls its la_objsearch with
// each candidate file of every object it looks for, whoever asked (Tcl's
// load in any interpreter or thread, Tcl_LoadFile, an extension's own
// dlopen, the DT_NEEDED entries of any of them), after it has applied the
// caller's RUNPATH, RPATH and LD_LIBRARY_PATH, and before it opens the
// file; a module that JudgeModule refuses is skipped as a file of another
// machine's kind is, and nothing of it runs. dlopen stays the C library's,
// called by the extension itself, so a load that the check accepts, and
// every failure that is not a refusal, is the loader's own: same search,
// same messages, dlerror's one-shot reports.
//
// Why not glimor's own dlopen in front of the C library's, as before: it
// makes glimor the caller of every load (the extension's RUNPATH and
// $ORIGIN are lost), never sees a dependency, has to repeat the loader's
// search to know which file it would open, and a symbol lookup on the way
// clears dlerror's pending report. The audit module's cost is a namespace
// of its own: with the C library in it, a second copy of the library would
// be loaded and relocated at every start, so the module links nothing and
// makes its few system calls itself; it reads a system library's section
// table only (the relocations only of a module carrying the library's
// note). glimor names the module by its file name and finds it through
// its RUNPATH $ORIGIN/../lib/glimor, which the loader expands from
// glimor's own file also when glimor is started as the loader's argument
// (a $ORIGIN in the audit name would be the loader's directory then).
// Where the loader cannot expand that $ORIGIN (no /proc), it says so and
// glimor runs without the check.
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
