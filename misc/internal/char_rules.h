// The support library's character rules (internal): whitespace is exactly
// blank, tab, newline, vertical tab, form feed and carriage return.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

inline bool IsZelSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
