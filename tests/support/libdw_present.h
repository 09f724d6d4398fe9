// Whether the error box can name functions where the tests run.
#pragma once

#include <dlfcn.h>

// True when elfutils' libdw, which the error box loads to name functions,
// is installed for the architecture under test.
inline bool LibdwPresent() {
  void* library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}
