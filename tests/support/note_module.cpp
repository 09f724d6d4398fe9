// A module that links the support library and calls one of its functions,
// so that it carries the library's note; with OTHER_NOTE_FIRST its note
// section starts with a note of another owner. Its static initialisation
// sets VELOR_NOTE_MODULE_RAN, which tells a test that it was loaded.
#include <cstdint>
#include <cstdlib>

#include "misc/version.h"

#ifdef OTHER_NOTE_FIRST
namespace {
struct OtherNote {
  std::uint32_t ownerSize, descriptorSize, type;
  char owner[8];
  char descriptor[8];
};
__attribute__((used, section(".note.velor.misc"), aligned(4)))
const OtherNote otherNote = {sizeof "Other", 8, 1, "Other", "0.0.0"};
}  // namespace
#endif

namespace {
__attribute__((constructor)) void Announce() { setenv("VELOR_NOTE_MODULE_RAN", "1", 1); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const char* NoteModuleVersion() {
  return velor::misc::LibraryVersion();
}
