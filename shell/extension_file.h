// What glimor reads from an extension's file before loading it.
#pragma once

#include <string>

// The facts glimor needs about a loadable module, read from its ELF file
// without running anything of it.
struct ExtensionFile {
  // True when the module was built with the support library's SDK: it
  // carries the SDK's version note.
  bool carriesLibrary = false;
  // The version the note names ("major.minor.patch").
  std::string version;
  // True when the module's copy of the library binds to the host's: it
  // reaches zelInterp and the library's version function through dynamic
  // symbols the loader may bind elsewhere (no -Bsymbolic, no hidden copy).
  bool bindsToHost = false;
};

// Reads the module at path (a native file name); returns false, leaving
// *file alone, when it is not a 64-bit little-endian ELF file that can be
// read. versionSymbol is the dynamic symbol name of the library's version
// function in the host's version.
bool ReadExtensionFile(const char* path, const std::string& versionSymbol, ExtensionFile* file);
