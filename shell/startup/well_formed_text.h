// Making any text fit to show: bytes that begin no character become U+FFFD.
#pragma once

#include <cstddef>

// Copies the text (null-terminated; UTF-8 or the interpreter's internal
// form, which keeps NUL as C0 80 and a character beyond the Basic
// Multilingual Plane as two three-byte surrogate halves) to out, replacing
// each ill-formed part by U+FFFD (EF BF BD): a byte that begins no
// character, the longest start of a character that is cut short, a
// surrogate half without its partner. Writes at most size - 1 bytes and a
// NUL, never part of a character; returns the length written. Allocates
// nothing; any thread.
size_t WellFormedText(const char* text, char* out, size_t size);
