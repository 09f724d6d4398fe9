// Native file names through the shared interpreter, and opening by them.
#include "misc/native_file.h"

#include <tcl.h>

#include "misc/host/evaluation.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

const int kLongestName = 4064;

}  // namespace

// Splits the name with the interpreter's list parser, then runs `file join`
// with each component as one word and `file nativename` on its result, as
// vectors of words: no component is ever parsed as a script, and no command
// text is built, so none can be cut.
void ToNativeFilename(String& name) {
  if (zelInterp == nullptr || name.Length() > kLongestName) return;
  int count = 0;
  const char** components = nullptr;
  if (Tcl_SplitList(zelInterp, name.Text(), &count, &components) != TCL_OK) return;

  Tcl_Obj* join = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(join);
  Tcl_ListObjAppendElement(nullptr, join, Tcl_NewStringObj("file", -1));
  Tcl_ListObjAppendElement(nullptr, join, Tcl_NewStringObj("join", -1));
  for (int i = 0; i < count; ++i) {
    Tcl_ListObjAppendElement(nullptr, join, Tcl_NewStringObj(components[i], -1));
  }
  Tcl_Free(reinterpret_cast<char*>(components));
  int length = 0;
  Tcl_Obj** words = nullptr;
  Tcl_ListObjGetElements(nullptr, join, &length, &words);
  int status = EvalWords(zelInterp, length, words, 0);
  Tcl_DecrRefCount(join);
  if (status != TCL_OK) return;

  Tcl_Obj* native[] = {Tcl_NewStringObj("file", -1), Tcl_NewStringObj("nativename", -1),
                       Tcl_GetObjResult(zelInterp)};
  if (EvalWords(zelInterp, 3, native, 0) != TCL_OK) return;
  name = Tcl_GetStringResult(zelInterp);
}

FILE* OpenNativeFile(const char* path, const char* mode) {
  String name(path);
  ToNativeFilename(name);
  return std::fopen(name.Text(), mode);
}

VELOR_MISC_NAMESPACE_END
