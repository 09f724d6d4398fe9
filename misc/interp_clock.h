// Clock ticks of the shared interpreter and seconds since the process started.
#pragma once

/// @file
/// Clock ticks of the shared interpreter and seconds since the process
/// started.

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns the shared interpreter's `clock clicks` (the leading integer of
/// its result, 0 if the command fails); without an interpreter, or without
/// memory for the command, the ticks of a monotonic clock in microseconds,
/// wrapping at 32 bits. Leaves the interpreter's result set. Main thread
/// only.
int32_t ClockClicks();

/// Returns the whole seconds of real time since the process started (taken
/// before static initialisation), half a second counting upward. Any
/// thread.
double ElapsedSeconds();

VELOR_MISC_NAMESPACE_END
