// A module for the unload tests: its inline function's static is a
// process-unique symbol when g++ compiles it without -fno-gnu-unique.
struct Tcl_Interp;

inline int& Calls() {
  static int calls = 0;
  return calls;
}

extern "C" __attribute__((visibility("default"))) int Unloadmodule_Init(Tcl_Interp*) {
  ++Calls();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int Unloadmodule_Unload(Tcl_Interp*, int) {
  return 0;
}
