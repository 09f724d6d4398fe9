// Case-insensitive comparison of texts.
#pragma once

// Compares the texts byte by byte as signed values with A to Z lower-cased;
// returns -1, 0 or 1.
int CompareNoCase(const char* a, const char* b);
