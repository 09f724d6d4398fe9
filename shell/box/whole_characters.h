// Cutting a text at a byte limit without splitting a character.
#pragma once

#include <cstddef>

// Returns how many of the first length bytes of the text (UTF-8, or the
// interpreter's internal form, which keeps characters beyond the Basic
// Multilingual Plane as two three-byte surrogate halves) make whole
// characters: a sequence that the end cuts short is left out, and so is a
// high surrogate half left without its low half. Bytes that no lead byte
// within reach begins are kept as they are. Allocates nothing; any thread.
size_t WholeCharacterLength(const char* text, size_t length);
