// Handing scripts and words to an interpreter.
#include "misc/host/evaluation.h"

#include <cstring>
#include <new>

// Runs a script from a temporary writable copy, or ready-made words as one command, leaving the
// result in interp.
VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

int EvalHeapCopy(Tcl_Interp* interp, const char* script) {
  size_t size = std::strlen(script) + 1;
  char* copy = new (std::nothrow) char[size];
  // Nothing was evaluated, so interp still holds its earlier result.
  if (copy == nullptr) return kNoCopy;
  std::memcpy(copy, script, size);
  int status = Tcl_Eval(interp, copy);
  delete[] copy;
  return status;
}

int EvalWords(Tcl_Interp* interp, int count, Tcl_Obj* const* words, int flags) {
  // Words that arrive with no references are freed before this returns, unless something evaluated
  // kept them.
  return WithWordsHeld(count, words, [&] { return Tcl_EvalObjv(interp, count, words, flags); });
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
