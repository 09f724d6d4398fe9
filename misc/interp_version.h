// The running interpreter's version as four numbers, and its comparison.
#pragma once

/// @file
/// InterpVersion, its comparison, and the process-wide record
/// zelInterpVersion (a plain name, shared with extensions).

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// A parsed interpreter version: major, minor, release kind and serial
/// (8.6.13 is {8, 6, 2, 13}).
struct InterpVersion {
  /// The major version.
  int32_t major;
  /// The minor version.
  int32_t minor;
  /// The release kind: 0 alpha, 1 beta, 2 any other release.
  int32_t kind;
  /// The serial (patch) number within the kind.
  int32_t serial;
};

/// Compares the record at version with the given version field by field
/// (major, minor, kind, serial); returns -1, 0 or 1 as the record is older,
/// the same or newer. Any thread.
int CompareInterpVersion(const InterpVersion* version, int major, int minor, int kind, int serial);

VELOR_MISC_NAMESPACE_END

/// The process-wide record of the running interpreter's version: all zero
/// until glimor's start-up (or CreateStandaloneInterp) fills it; inside
/// glimor, extensions see glimor's record. Main thread only.
extern velor::misc::InterpVersion zelInterpVersion;
