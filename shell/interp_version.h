// The running interpreter's version, parsed from its patch level. The record
// is kept by the shell and also read by the support library's allocator
// routing (ZelAlloc, ZelFree): this header is the one place both include.
#pragma once

#include <cstdint>

#include <tcl.h>

struct InterpVersion {
  int32_t major;
  int32_t minor;
  int32_t kind;    // 0 alpha, 1 beta, 2 any other release
  int32_t serial;
};

// The process-wide record: all zero until FrameworkInit fills it.
extern InterpVersion zelInterpVersion;

// Fills the record from the interpreter's patch level; leaves the marked-up
// patch level in the variable junk of the current context.
void ParseInterpVersion(Tcl_Interp* interp, InterpVersion* version);

// Compares the record with the given version field by field; returns -1, 0 or 1.
int CompareInterpVersion(const InterpVersion* version, int major, int minor,
                         int kind, int serial);
