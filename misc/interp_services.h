// Services around the shared interpreter: a standalone interpreter without
// Tk, clock ticks, elapsed seconds, event processing, native file names and
// memory that passes between compiled code and the interpreter.
#pragma once

#include <cstdint>
#include <cstdio>

#include "misc/text_string.h"

// Makes zelInterp a new interpreter without Tk (zelInterpNoTk 1) unless one
// is set, with glimor0.0 under the program's library and lib directories on
// its auto_path, and registers DeleteSharedInterp to run at exit.
void CreateStandaloneInterp(char* argv0);

// Deletes zelInterp, if set, and clears it and zelInterpNoTk.
void DeleteSharedInterp();

// Returns the shared interpreter's `clock clicks`; without one, the ticks of
// a monotonic clock in microseconds (wrapping at 32 bits).
int32_t ClockClicks();

// Returns the whole seconds of real time since the process started, half a
// second counting upward.
double ElapsedSeconds();

// Rounds milliseconds to whole seconds, half a second upward, as
// ElapsedSeconds does.
double RoundMillisecondsToSeconds(int32_t milliseconds);

// Lets the shared interpreter process pending events (only idle callbacks
// when idleOnly is non-zero); does nothing without one.
void ProcessEvents(int idleOnly);

// Replaces the name, read as a list of path components, by the native form
// of their join; leaves it unchanged without an interpreter, for a name of
// more than 4064 characters, or when the interpreter cannot convert it.
void ToNativeFilename(String& name);

// Opens the file under its native name with fopen; returns null on failure.
FILE* OpenNativeFile(const char* path, const char* mode);

// Takes count bytes from the runtime heap for interpreters older than 7.5p1
// (and before the version is known), from the interpreter's allocator
// otherwise.
void* ZelAlloc(unsigned int count);

// Gives back a block from ZelAlloc to the allocator the version selects now.
void ZelFree(void* block);
