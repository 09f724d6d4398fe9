// The module reader that needs no C library: glimor and its load-check
// audit module (which the loader runs before the C library exists) share it.
#pragma once

#include <cstddef>

// What a module's ELF image says about its copy of the support library.
struct ExtensionImage {
  // True when the module links the support library: it carries the
  // library's version note.
  bool carriesLibrary = false;
  // The version the note names ("major.minor.patch"), NUL-terminated.
  char version[32] = {};
  // True when the module's copy of the library binds to the host's: it
  // reaches zelInterp and the library's version function through dynamic
  // symbols the loader may bind elsewhere (no -Bsymbolic, no hidden copy).
  bool bindsToHost = false;
};

// Reads the size bytes of a module's file image; returns false, leaving
// *image alone, when they are not a 64-bit ELF file of this machine's kind.
// versionSymbol is the dynamic symbol name of the host's library version
// function. The bytes are only read, never beyond size; nothing is
// allocated and only memcpy, memcmp, memchr and strcmp are called.
bool ReadExtensionBytes(const unsigned char* bytes, std::size_t size, const char* versionSymbol,
                        ExtensionImage* image);

// Why the host refuses a module, if it does.
enum class ModuleVerdict { kAccepted, kOtherVersion, kPrivateCopy };

// The verdict on a module read into *image, for a host of version host:
// a module without the library is accepted; one of a version that
// ExtensionVersionAccepted refuses, or whose copy would not bind to the
// host's, is not.
ModuleVerdict JudgeModule(const ExtensionImage& image, const char* host);

// True when an extension built with the support library of version
// extension may be loaded into a host carrying version host: for 0.x the
// same version, from 1.0 on the same major version and a minor version not
// above the host's. Texts other than "major.minor.patch" are refused.
bool ExtensionVersionAccepted(const char* extension, const char* host);
