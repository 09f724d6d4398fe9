// The module note: the library's version, carried by whatever links the
// library, and the references through which glimor tells whether a
// module's copy of the library binds to its own.
#include "misc/module_note.h"

#include "misc/shared_interp.h"

static_assert(sizeof(VELOR_MISC_VERSION) <= sizeof(velor::misc::ModuleNote::version),
              "version text too long for the note");

#if defined(__has_attribute)
#if __has_attribute(retain)
#define VELOR_NOTE_KEPT __attribute__((used, retain))
#endif
#endif
#ifndef VELOR_NOTE_KEPT
#define VELOR_NOTE_KEPT __attribute__((used))
#endif

// Every other object of the library refers to this symbol
// (misc/internal/module_note_anchor.h), so any link that takes one of them
// takes this object, and the note, too.
extern "C" __attribute__((visibility("hidden"))) const char velor_misc_module_note_anchor = 0;

VELOR_MISC_NAMESPACE_BEGIN
namespace {

VELOR_NOTE_KEPT __attribute__((section(VELOR_MISC_NOTE_SECTION), aligned(4)))
const ModuleNote versionNote = {sizeof kModuleNoteOwner, sizeof versionNote.version,
                                kModuleNoteVersionType, "Velor", VELOR_MISC_VERSION};

// The library's shared variable and version function, by address: in a
// module whose copy of the library is interposable, each leaves a dynamic
// relocation that names it.
struct Bindings {
  Tcl_Interp* const* sharedInterp;
  const char* (*version)();
};
VELOR_NOTE_KEPT const Bindings bindings = {&zelInterp, &LibraryVersion};

}  // namespace
VELOR_MISC_NAMESPACE_END
