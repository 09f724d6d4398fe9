// Lenient decimal reading of interpreter results.
#include "misc/host/leading_int.h"

#include "misc/internal/char_rules.h"

// Turns a text's leading integer into a number, ignoring whatever follows it; no digits give 0.
VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

int32_t ReadLeadingInt(const char* text) {
  while (IsZelSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned, so that too many digits wrap modulo 2^32 where signed overflow would be undefined:
  // 4294967297 reads as 1.
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10u + static_cast<uint32_t>(*text++ - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
