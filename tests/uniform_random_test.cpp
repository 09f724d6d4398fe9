// UniformRandom's seeded sequence (the first call of a process is tested in
// random_seed_test.cpp, a program of its own).
#include <gtest/gtest.h>

#include "misc/misc.h"

TEST(UniformRandom, SeededSequence) {
  EXPECT_EQ(UniformRandom(1), 4833 / 32767.0);
  EXPECT_EQ(UniformRandom(1), 0.14749595629749443);
  EXPECT_EQ(UniformRandom(0), 31115 / 32767.0);
  EXPECT_EQ(UniformRandom(0), 4639 / 32767.0);
  EXPECT_EQ(UniformRandom(1), 4833 / 32767.0);
}
