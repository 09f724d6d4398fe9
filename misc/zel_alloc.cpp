// Memory that passes between compiled code and the interpreter.
#include "misc/zel_alloc.h"

#include <cstdlib>

#include <tcl.h>

#include "misc/interp_version.h"

VELOR_MISC_NAMESPACE_BEGIN

namespace {

// Interpreters from 7.5p1 on take blocks from their own allocator.
bool InterpreterAllocates() { return CompareInterpVersion(&zelInterpVersion, 7, 5, 2, 1) >= 0; }

}  // namespace

void* ZelAlloc(unsigned int count) {
  if (InterpreterAllocates()) return Tcl_Alloc(count);
  return std::malloc(count);
}

void ZelFree(void* block) {
  if (InterpreterAllocates()) {
    Tcl_Free(static_cast<char*>(block));
  } else {
    std::free(block);
  }
}

VELOR_MISC_NAMESPACE_END
