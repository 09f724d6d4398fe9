// The framework's standard error texts.
#pragma once

// The standard error texts, indexed by error category 0 to 11.
extern const char* const ErrorCategoryMessages[12];
