// The load check: every module that enters glimor's process, whichever
// interpreter or thread loads it and however it is named, is checked before
// any of its code runs.
#pragma once

#include <string>

// glimor defines dlopen and dlerror for the whole process (the executable
// exports them, so the loader binds every library's calls to them: Tcl's
// load in any interpreter or thread, Tcl_LoadFile, an extension's own
// dlopen). dlopen finds the file the dynamic loader would open, and refuses
// a module that RefuseModule refuses: it returns null without opening it,
// and dlerror then gives the reason, so Tcl's load fails with
// "couldn't load file "<name>": <reason>". The Tcl command whose load was
// refused gets the error code VELOR LOAD <VERSION or PRIVATE> <version>.
// Other calls, and names the loader would not find, go to the C library's
// dlopen as they are.

// Why a module is refused.
struct ModuleRefusal {
  std::string reason;   // the text for dlerror
  std::string kind;     // VERSION or PRIVATE
  std::string version;  // the library version the module carries
};

// Returns true, filling *refusal, when the module file at path links the
// support library and glimor refuses it: its library version is not one
// ExtensionVersionAccepted accepts, or its copy of the library would not
// bind to glimor's. Returns false for every other file, readable or not.
bool RefuseModule(const char* path, ModuleRefusal* refusal);

// True when an extension built with the support library of version
// extension may be loaded into a host carrying version host: for 0.x the
// same version, from 1.0 on the same major version and a minor version not
// above the host's.
bool ExtensionVersionAccepted(const char* extension, const char* host);

// Finds the file that dlopen of name opens: name itself when it holds a
// slash, else the first file of that name, of this machine's kind, in the
// loader's search path (LD_LIBRARY_PATH, the program's run path and the
// system's library directories). Returns false when the loader has the
// object loaded already (it was checked then) or no such file is there.
bool LocateModule(const char* name, std::string* path);
