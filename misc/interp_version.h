// The running interpreter's version as four numbers, and its comparison.
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// A parsed interpreter version: major, minor, release kind and serial.
struct InterpVersion {
  int32_t major;
  int32_t minor;
  int32_t kind;    // 0 alpha, 1 beta, 2 any other release
  int32_t serial;
};

// Compares the record with the given version field by field; returns -1, 0 or 1.
int CompareInterpVersion(const InterpVersion* version, int major, int minor,
                         int kind, int serial);

VELOR_MISC_NAMESPACE_END

// The process-wide record of the running interpreter's version: all zero
// until the framework's start-up (or CreateStandaloneInterp) fills it.
extern velor::misc::InterpVersion zelInterpVersion;
