// Case-insensitive comparison of texts.
#pragma once

/// @file
/// Case-insensitive comparison of texts.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Compares the NUL-terminated texts a and b byte by byte as signed values,
/// with A to Z lower-cased (no other byte changes); returns -1, 0 or 1.
/// The vector paths read whole blocks, up to four blocks (128 bytes) past
/// the terminator but never into the next page. Any thread.
int CompareNoCase(const char* a, const char* b);

VELOR_MISC_NAMESPACE_END
