// Memory whose ownership passes between compiled code and the interpreter.
#pragma once

/// @file
/// Memory whose ownership passes between compiled code and the interpreter.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Takes count bytes, owned by the caller until handed over: from the
/// runtime heap (malloc; null on failure) for interpreters older than 7.5p1
/// and while zelInterpVersion holds zeros, from the interpreter's allocator
/// otherwise (Tcl_Alloc, which panics on failure). Inside glimor and after
/// CreateStandaloneInterp the interpreter's allocator serves, so a block may
/// be handed to the interpreter with TCL_DYNAMIC; elsewhere hand it over
/// with a free procedure that calls ZelFree. Main thread only.
void* ZelAlloc(unsigned int count);

/// Gives back a block from ZelAlloc to the allocator the version selects
/// now. Main thread only.
void ZelFree(void* block);

VELOR_MISC_NAMESPACE_END
