// A plain tclsh for the target of a cross build, where the system's tclsh8.6
// is the build machine's: the SDK tests load the target's extensions in it.
#include <tcl.h>

int main(int argc, char** argv) {
  Tcl_Main(argc, argv, Tcl_Init);
  return 0;
}
