// Native file names made by the shared interpreter, and opening files by them.
#pragma once

#include <cstdio>

#include "misc/version.h"
#include "misc/text_string.h"

VELOR_MISC_NAMESPACE_BEGIN

// Replaces the name, read as a list of path components, by the native form
// of their join; leaves it unchanged without an interpreter, for a name of
// more than 4064 characters, or when the interpreter cannot convert it.
void ToNativeFilename(String& name);

// Opens the file under its native name with fopen; returns null on failure.
FILE* OpenNativeFile(const char* path, const char* mode);

VELOR_MISC_NAMESPACE_END
