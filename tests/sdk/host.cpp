// A tool that loads a probe extension into its standalone interpreter and
// prints what the probe appended to the message log, as the tool sees it.
//   host <module> <init prefix>
#include <cstdio>

#include <tcl.h>

#include "misc/misc.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  CreateStandaloneInterp(argv[0]);
  Tcl_Obj* load[] = {Tcl_NewStringObj("load", -1), Tcl_NewStringObj(argv[1], -1),
                     Tcl_NewStringObj(argv[2], -1)};
  for (Tcl_Obj* word : load) Tcl_IncrRefCount(word);
  if (Tcl_EvalObjv(zelInterp, 3, load, 0) != TCL_OK) {
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(zelInterp));
    return 3;
  }
  for (Tcl_Obj* word : load) Tcl_DecrRefCount(word);
  AppendToMessageLog("%s", "from the tool;");
  if (Tcl_Eval(zelInterp, "probea::append {from the extension;}") != TCL_OK) return 4;
  String log;
  GetMessageLog(log);
  std::printf("log=%s\n", log.Text());
  return 0;
}
