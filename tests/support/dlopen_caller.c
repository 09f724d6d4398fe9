/* A Tcl extension that opens a library itself, as plug-in hosts do:
   "caller::open name" gives "ok" when dlopen of name succeeds (the library
   stays loaded), else what dlerror then reports; "caller::again" gives
   what a second dlerror reports ("" for none). */
#include <dlfcn.h>

#include <tcl.h>

static int Open(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "name");
    return TCL_ERROR;
  }
  void* handle = dlopen(Tcl_GetString(objv[1]), RTLD_NOW | RTLD_LOCAL);
  const char* error = dlerror();
  Tcl_SetObjResult(interp, Tcl_NewStringObj(handle != NULL ? "ok" : error ? error : "(none)", -1));
  return TCL_OK;
}

static int Again(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  (void)data, (void)objc, (void)objv;
  const char* error = dlerror();
  Tcl_SetObjResult(interp, Tcl_NewStringObj(error != NULL ? error : "", -1));
  return TCL_OK;
}

__attribute__((visibility("default"))) int Caller_Init(Tcl_Interp* interp) {
  Tcl_CreateObjCommand(interp, "caller::open", Open, NULL, NULL);
  Tcl_CreateObjCommand(interp, "caller::again", Again, NULL, NULL);
  return TCL_OK;
}
