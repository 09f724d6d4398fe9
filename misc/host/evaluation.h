// The two ways the library and the shell hand text to an interpreter (the
// host's, not installed).
//
// Scripts: early Tcl interpreters write into the text they evaluate while
// they parse it (and put it back after), so every script the framework
// evaluates lies in writable storage, never in a literal. Fixed scripts that
// run at start-up are writable static arrays (the scripts embedded in the
// shell, the start command buffer of AppInit); a fixed script run by the
// library at any time goes through EvalHeapCopy, a copy made for the one
// call. Text from outside (messages, file names)
// never becomes a script: it is passed as words through EvalWords.
#pragma once

#include <tcl.h>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Evaluates the script with Tcl_Eval from a heap copy made for this one call
// and released right after it, since the interpreter may write into the text
// it evaluates; returns the status, or kNoCopy without evaluating when no
// copy could be made.
int EvalHeapCopy(Tcl_Interp* interp, const char* script);

// EvalHeapCopy's result when it had no memory for the copy (no status of
// the interpreter's).
constexpr int kNoCopy = -1;

// Runs call with a reference held on each of the count words, so that words
// made for the call live through it and are released after it; returns
// call's status.
template <typename Call>
int WithWordsHeld(int count, Tcl_Obj* const* words, Call call) {
  for (int i = 0; i < count; ++i) Tcl_IncrRefCount(words[i]);
  int status = call();
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(words[i]);
  return status;
}

// Evaluates the words as one command with Tcl_EvalObjv: each reaches the
// command exactly as it is, with no substitution of any kind; returns the
// status.
int EvalWords(Tcl_Interp* interp, int count, Tcl_Obj* const* words, int flags);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
