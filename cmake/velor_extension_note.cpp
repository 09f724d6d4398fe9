// Compiled into every extension that velor_add_extension builds: the
// support library's version as an ELF note, which glimor reads before it
// loads the module, and the references through which glimor checks that
// the module's copy of the library binds to its own.
#include <cstdint>

#include "misc/shared_interp.h"
#include "misc/version.h"

namespace {

// An ELF note: owner "Velor", type 1, the version text (NUL-padded).
struct VersionNote {
  uint32_t ownerSize;
  uint32_t versionSize;
  uint32_t type;
  char owner[8];
  char version[32];
};
static_assert(sizeof(VELOR_MISC_VERSION) <= 32, "version text too long for the note");

// The library's shared variable and version function, by address: in a
// module whose copy of the library is interposable, each leaves a dynamic
// relocation that names it.
struct Bindings {
  Tcl_Interp* const* sharedInterp;
  const char* (*version)();
};

#if defined(__has_attribute)
#if __has_attribute(retain)
#define VELOR_NOTE_KEPT __attribute__((used, retain))
#endif
#endif
#ifndef VELOR_NOTE_KEPT
#define VELOR_NOTE_KEPT __attribute__((used))
#endif

VELOR_NOTE_KEPT __attribute__((section(".note.velor.misc"), aligned(4)))
const VersionNote versionNote = {sizeof "Velor", 32, 1, "Velor", VELOR_MISC_VERSION};

VELOR_NOTE_KEPT const Bindings bindings = {&zelInterp, &velor::misc::LibraryVersion};

}  // namespace
