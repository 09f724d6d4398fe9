// The load check: glimor's load command refuses modules that would not bind
// to its copy of the support library.
#pragma once

#include <tcl.h>

// Wraps the interpreter's load command so that a module built with the
// support library's SDK is refused, with a Tcl error and before any of its
// code runs, when its library version is not one this glimor accepts or
// its copy of the library would not bind to glimor's.
void GuardExtensionLoading(Tcl_Interp* interp);

// True when an extension built with the support library of version
// extension may be loaded into a host carrying version host: for 0.x the
// same version, from 1.0 on the same major version and a minor version not
// above the host's.
bool ExtensionVersionAccepted(const char* extension, const char* host);
