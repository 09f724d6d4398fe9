// An extension that reports the support library's state as it sees it.
//   <name>::state          {zelInterp is this interpreter} zelInterpNoTk
//                          {address of the message log} major minor kind serial
//   <name>::dynamic text   text copied into a ZelAlloc block, handed over
//                          with TCL_DYNAMIC (the interpreter frees it)
//   <name>::append text    appends text to the message log
//   <name>::log            the message log's text
#include <cstring>
#include <string>

#include <tcl.h>

#include "misc/misc.h"

namespace {

std::string Command(const char* verb) { return std::string(PROBE_NAME "::") + verb; }

int State(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  char address[Zel_AsciiPtr::ascii_string_width];
  Zel_AsciiPtr::PtrToAscii(&MessageLog(), address);
  Tcl_Obj* words[] = {Tcl_NewIntObj(zelInterp == interp), Tcl_NewIntObj(zelInterpNoTk),
                      Tcl_NewStringObj(address, -1),     Tcl_NewIntObj(zelInterpVersion.major),
                      Tcl_NewIntObj(zelInterpVersion.minor), Tcl_NewIntObj(zelInterpVersion.kind),
                      Tcl_NewIntObj(zelInterpVersion.serial)};
  Tcl_SetObjResult(interp, Tcl_NewListObj(7, words));
  return TCL_OK;
}

int Dynamic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) return TCL_ERROR;
  const char* text = Tcl_GetString(objv[1]);
  char* block = static_cast<char*>(ZelAlloc(static_cast<unsigned int>(std::strlen(text) + 1)));
  std::strcpy(block, text);
  Tcl_SetResult(interp, block, TCL_DYNAMIC);
  return TCL_OK;
}

int Append(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) return TCL_ERROR;
  AppendToMessageLog("%s", Tcl_GetString(objv[1]));
  return TCL_OK;
}

int Log(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  String log;
  GetMessageLog(log);
  Tcl_SetObjResult(interp, Tcl_NewStringObj(log.Text(), -1));
  return TCL_OK;
}

}  // namespace

extern "C" int PROBE_INIT(Tcl_Interp* interp) {
  Tcl_CreateObjCommand(interp, Command("state").c_str(), State, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("dynamic").c_str(), Dynamic, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("append").c_str(), Append, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("log").c_str(), Log, nullptr, nullptr);
  return TCL_OK;
}
