// The end of the message log as it stands, for the crash report (the host's,
// not installed).
#pragma once

#include <cstddef>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Points text at the last characters of the message log and returns their
// count, at most limit; 0 (text null) when the log is empty or gone. Reads
// the log's own record of its text and allocates nothing, so a signal
// handler may call it; after a crash on the main thread the text may be that
// of an append cut short, so a caller copies it with a call that fails
// rather than faults on memory that is not there (write). Text other threads
// queued and the main thread has not taken yet is not in it.
size_t MessageLogTail(size_t limit, const char** text);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
