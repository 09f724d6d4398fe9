// Pending events of the shared interpreter, processed on request.
#include "misc/process_events.h"

#include <cstring>
#include <new>

#include <tcl.h>

#include "misc/shared_interp.h"

void ProcessEvents(int idleOnly) {
  if (zelInterp == nullptr) return;
  const char* command = idleOnly ? "update idletasks" : "update";
  size_t size = std::strlen(command) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) return;
  std::memcpy(copy, command, size);
  Tcl_Eval(zelInterp, copy);
  delete[] copy;
}
