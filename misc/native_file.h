// Native file names made by the shared interpreter, and opening files by them.
#pragma once

/// @file
/// Native file names made by the shared interpreter, and opening files by
/// them.

#include <cstdio>

#include "misc/text_string.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Replaces name, read as a Tcl list of path components, by the native form
/// of their join (`file join`, then `file nativename`, each component one
/// word, never evaluated). Leaves it unchanged without an interpreter, for
/// a name of more than 4064 characters, or when the interpreter cannot
/// split or convert it. Leaves the interpreter's result set. Main thread
/// only.
void ToNativeFilename(String& name);

/// Opens the file under the native form of path (see ToNativeFilename)
/// with fopen in mode; returns the stream, which the caller closes with
/// fclose, or null on failure (errno set by fopen). Main thread only.
FILE* OpenNativeFile(const char* path, const char* mode);

VELOR_MISC_NAMESPACE_END
