// Ties every object of the library to the module note (internal): the
// build includes this header in each of the library's sources, so that a
// link taking any part of the library takes the note with it.
#pragma once

extern "C" __attribute__((visibility("hidden"))) const char velor_misc_module_note_anchor;

namespace {
__attribute__((used)) const char* const moduleNoteAnchorUse = &velor_misc_module_note_anchor;
}  // namespace
