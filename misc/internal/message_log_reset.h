// Emptying the message log, for the message log's fuzz target (internal).
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Empties the message log and drops what other threads queued for it: the
// String stays where it is (references to it stay valid) and holds an empty
// text. The library never calls it; it lets a fuzz target start each input
// from an empty log, as a fresh process would. Main thread only.
void ResetMessageLog();

}  // namespace internal
VELOR_MISC_NAMESPACE_END
