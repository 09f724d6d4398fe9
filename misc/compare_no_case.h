// Case-insensitive comparison of texts.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Compares the texts byte by byte as signed values with A to Z lower-cased;
// returns -1, 0 or 1.
int CompareNoCase(const char* a, const char* b);

VELOR_MISC_NAMESPACE_END
