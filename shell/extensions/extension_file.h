// What glimor reads from a module's file before loading it.
#pragma once

#include <cstddef>
#include <string>

// The facts glimor needs about a loadable module, read from its ELF file
// without running anything of it.
struct ExtensionFile {
  // True when the module links the support library: it carries the
  // library's version note.
  bool carriesLibrary = false;
  // The version the note names ("major.minor.patch").
  std::string version;
  // True when the module's copy of the library binds to the host's: it
  // reaches zelInterp and the library's version function through dynamic
  // symbols the loader may bind elsewhere (no -Bsymbolic, no hidden copy).
  bool bindsToHost = false;
};

// Reads a module from the size bytes of its file image; returns false,
// leaving *file alone, when they are not a 64-bit ELF file of this
// machine's kind. versionSymbol is the dynamic symbol name of the host's
// library version function. The bytes are only read, never beyond size.
bool ReadExtensionImage(const unsigned char* bytes, std::size_t size, const char* versionSymbol,
                        ExtensionFile* file);

// Reads the module at path (a native file name) as ReadExtensionImage
// does; returns false as well when the file cannot be opened or mapped.
bool ReadExtensionFile(const char* path, const char* versionSymbol, ExtensionFile* file);
