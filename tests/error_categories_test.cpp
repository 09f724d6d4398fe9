// The standard error texts: other parts of the framework show them by
// category number, so each text stays exactly as it is, misspelling
// included.
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"

TEST(ErrorCategoryMessages, EachCategoryKeepsItsText) {
  const char* const expected[] = {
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
  static_assert(sizeof ErrorCategoryMessages / sizeof ErrorCategoryMessages[0] ==
                    sizeof expected / sizeof expected[0],
                "one text per category");
  for (size_t category = 0; category < sizeof expected / sizeof expected[0]; ++category) {
    ASSERT_NE(ErrorCategoryMessages[category], nullptr) << category;
    EXPECT_EQ(std::string(ErrorCategoryMessages[category]), expected[category]) << category;
  }
}
