// The process-wide interpreter version record and its comparison.
#include "misc/interp_version.h"

// Holds the shared version record and orders a caller's record against four numbers, most
// significant first.
velor::misc::InterpVersion zelInterpVersion = {0, 0, 0, 0};

VELOR_MISC_NAMESPACE_BEGIN

int CompareInterpVersion(const InterpVersion* version, int major, int minor, int kind, int serial) {
  const int32_t mine[] = {version->major, version->minor, version->kind, version->serial};
  const int32_t theirs[] = {major, minor, kind, serial};
  // The first difference decides: {8, 6, 2, 13} against 8, 7, 0, 0 returns -1 at minor, whatever
  // follows.
  for (int i = 0; i < 4; ++i) {
    if (mine[i] < theirs[i]) return -1;
    if (mine[i] > theirs[i]) return 1;
  }
  return 0;
}

VELOR_MISC_NAMESPACE_END
