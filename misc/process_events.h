// Letting the shared interpreter handle its pending events.
#pragma once

/// @file
/// Letting the shared interpreter handle its pending events.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Lets the shared interpreter process its pending events (`update`, or
/// only idle callbacks with `update idletasks` when idleOnly is non-zero);
/// the command's status and result are ignored. Does nothing without an
/// interpreter. Scripts run meanwhile, so the caller must be ready for
/// anything they do. Main thread only.
void ProcessEvents(int idleOnly);

VELOR_MISC_NAMESPACE_END
