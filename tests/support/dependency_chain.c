/* The upper links of a chain of libraries for the load check's tests:
   built as the middle one (CHAIN_MIDDLE), it needs the leaf, a module that
   links the support library; built as the top one, it needs the middle. */
#include <tcl.h>

#ifdef CHAIN_MIDDLE
const char* NoteModuleVersion(void);
__attribute__((visibility("default"))) const char* ChainMiddle(void) { return NoteModuleVersion(); }
#else
const char* ChainMiddle(void);
__attribute__((visibility("default"))) int Chain_Init(Tcl_Interp* interp) {
  Tcl_SetResult(interp, (char*)ChainMiddle(), TCL_STATIC);
  return TCL_OK;
}
#endif
