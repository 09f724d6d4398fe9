// Memory whose ownership passes between compiled code and the interpreter.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Takes count bytes from the runtime heap for interpreters older than 7.5p1
// (and while zelInterpVersion holds zeros), from the interpreter's allocator
// otherwise.
void* ZelAlloc(unsigned int count);

// Gives back a block from ZelAlloc to the allocator the version selects now.
void ZelFree(void* block);

VELOR_MISC_NAMESPACE_END
