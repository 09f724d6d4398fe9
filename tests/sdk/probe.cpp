// An extension that reports the support library's state as it sees it.
//   <name>::state          {zelInterp is this interpreter} zelInterpNoTk
//                          {address of the message log} major minor kind serial
//   <name>::dynamic text   text copied into a ZelAlloc block, handed over
//                          with TCL_DYNAMIC (the interpreter frees it)
//   <name>::append text    appends text to the message log
//   <name>::log            the message log's text
//   <name>::gcd a b        {the module's own GreatestCommonDivisor} {the library's}
//   <name>::version        {the headers' version} {the running library's}
// Its module announces on standard error when its static initialisation runs.
#include <cstdio>
#include <cstring>
#include <string>

#include <tcl.h>

#include "misc/misc.h"

// The module's own function of a library name (tests/sdk/own_gcd.cpp).
int GreatestCommonDivisor(int a, int b);

namespace {

std::string Command(const char* verb) { return std::string(PACKAGE_NAME "::") + verb; }

__attribute__((constructor)) void Announce() {
  std::fputs("probe " PACKAGE_NAME " constructed\n", stderr);
}

int State(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  char address[Zel_AsciiPtr::ascii_string_width];
  Zel_AsciiPtr::PtrToAscii(&MessageLog(), address);
  Tcl_Obj* words[] = {Tcl_NewIntObj(zelInterp == interp),    Tcl_NewIntObj(zelInterpNoTk),
                      Tcl_NewStringObj(address, -1),         Tcl_NewIntObj(zelInterpVersion.major),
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

int Gcd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  int a = 0, b = 0;
  if (objc != 3 || Tcl_GetIntFromObj(interp, objv[1], &a) != TCL_OK ||
      Tcl_GetIntFromObj(interp, objv[2], &b) != TCL_OK) {
    return TCL_ERROR;
  }
  Tcl_Obj* words[] = {Tcl_NewIntObj(::GreatestCommonDivisor(a, b)),
                      Tcl_NewIntObj(velor::misc::GreatestCommonDivisor(a, b))};
  Tcl_SetObjResult(interp, Tcl_NewListObj(2, words));
  return TCL_OK;
}

int Version(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  Tcl_Obj* words[] = {Tcl_NewStringObj(VELOR_MISC_VERSION, -1),
                      Tcl_NewStringObj(LibraryVersion(), -1)};
  Tcl_SetObjResult(interp, Tcl_NewListObj(2, words));
  return TCL_OK;
}

}  // namespace

VELOR_EXTENSION_EXPORT int PROBE_INIT(Tcl_Interp* interp) {
  if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, Command("state").c_str(), State, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("dynamic").c_str(), Dynamic, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("append").c_str(), Append, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("log").c_str(), Log, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("gcd").c_str(), Gcd, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, Command("version").c_str(), Version, nullptr, nullptr);
  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);
}
