// The version note that every module linking the support library carries.
#pragma once

/// @file
/// The layout of the ELF note that names the support library's version in
/// every program and module that links the library, which glimor reads from
/// a module's file before it loads the module.

#include <cstdint>

#include "misc/version.h"

/// The name of the ELF section that holds the note.
#define VELOR_MISC_NOTE_SECTION ".note.velor.misc"

VELOR_MISC_NAMESPACE_BEGIN

/// The note's owner name, NUL-terminated as ELF notes store it.
constexpr char kModuleNoteOwner[] = "Velor";

/// The note's type: the descriptor is the library's version text.
constexpr std::uint32_t kModuleNoteVersionType = 1;

/// An ELF note naming the library's version: the standard note header (the
/// sizes of the owner name and the descriptor, then the type), the owner
/// name padded to 4 bytes, and the version text, NUL-padded to 32 bytes.
struct ModuleNote {
  std::uint32_t ownerSize;    ///< sizeof kModuleNoteOwner.
  std::uint32_t versionSize;  ///< sizeof version.
  std::uint32_t type;         ///< kModuleNoteVersionType.
  char owner[8];              ///< kModuleNoteOwner, NUL-padded.
  char version[32];           ///< "major.minor.patch", NUL-padded.
};

VELOR_MISC_NAMESPACE_END
