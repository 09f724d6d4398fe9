// GreatestCommonDivisor against a table of the loop's results.
#include <gtest/gtest.h>

#include "misc/misc.h"

TEST(GreatestCommonDivisor, TableOfTheLoop) {
  // Signs and order both count: (-12, 8) gives 8 but (12, -8) gives 4, and (5, -5) gives the
  // negative -5.
  const int table[][3] = {{12, 8, 4}, {8, 12, 4},  {0, 5, 5},  {12, 5, 1},  {-12, 8, 8},
                          {-3, 7, 7}, {12, -8, 4}, {3, -7, 3}, {5, -5, -5}, {-8, -12, -12}};
  for (const auto& row : table) {
    EXPECT_EQ(GreatestCommonDivisor(row[0], row[1]), row[2]) << row[0] << ", " << row[1];
  }
}
