// Appending to the message log in amortised constant time (internal).
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Appends the first length characters of text, none of them the terminator,
// to the message log. The log keeps its length and takes buffers with room
// for as much again, so an append copies only its own characters, and the
// buffer stays under twice the text plus a few bytes. When no such buffer is
// to be had, the log grows as String grows (Append, by exactly the text),
// and a failure there is Append's fatal "No memory" report, made while the
// log is still whole.
// Main thread only; what other threads queued goes in first.
void AddToMessageLog(const char* text, int length);

// Queues the first length characters of text for the message log, from any
// thread: the main thread adds them at its next use of the log.
void QueueForMessageLog(const char* text, int length);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
