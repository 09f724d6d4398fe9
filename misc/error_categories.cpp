// The standard error texts of the framework, by category number.
#include "misc/error_categories.h"

VELOR_MISC_NAMESPACE_BEGIN

const char* const ErrorCategoryMessages[12] = {
    "Array index out of bounds",
    "File error",
    "Bad file header",
    "Unable to open file",
    "Premature End-Of-File on input",
    "Premature End-Of-File on output",
    "Bad parameter",
    "Unable to initialize display",
    "Miscellaneous error",
    "Insufficent working memory",
    "Arithmetic overflow",
    "Programming error",
};

VELOR_MISC_NAMESPACE_END
