// The framework's standard error texts.
#pragma once

/// @file
/// The framework's standard error texts.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// The standard error texts, indexed by error category 0 to 11 ("Array
/// index out of bounds" to "Programming error"): constant texts, owned by
/// the library. Any thread.
extern const char* const ErrorCategoryMessages[12];

VELOR_MISC_NAMESPACE_END
