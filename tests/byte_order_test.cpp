// The byte-order routines: single values, the array swaps against
// std::reverse and the plain loops (CTest runs them at every instruction-set
// level), pairs and blocks.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/oracles/reference_loops.h"
#include "tests/support/double_bits.h"

namespace {

// The oracle of the array swaps: the bytes with each of count items of
// width bytes, from offset on, reversed by std::reverse.
std::vector<unsigned char> ReverseItems(std::vector<unsigned char> bytes, size_t offset, int count,
                                        size_t width) {
  // The index is compared as an int so that a negative count runs no iteration; as an unsigned
  // value, -2 would become a huge bound.
  for (size_t i = 0; static_cast<int>(i) < count; ++i) {
    auto item = bytes.begin() + static_cast<std::ptrdiff_t>(offset + width * i);
    std::reverse(item, item + static_cast<std::ptrdiff_t>(width));
  }
  return bytes;
}

}  // namespace

TEST(SwapInt4, ReversesBytesAndIsItsOwnInverse) {
  // The bytes are laid down and read back with memcpy, so the expected order holds whatever the
  // machine's byte order.
  const unsigned char in[] = {1, 2, 3, 4};
  int32_t value;
  std::memcpy(&value, in, 4);
  int32_t swapped = SwapInt4(value);
  unsigned char out[4];
  std::memcpy(out, &swapped, 4);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
  EXPECT_EQ(SwapInt4(swapped), value);
}

TEST(SwapDouble, MovesRawBytesEvenForNotANumber) {
  // 1.0 has the bits 3FF0000000000000, whose bytes reversed end in F0 3F.
  EXPECT_EQ(Bits(SwapDouble(1.0)), 0x000000000000F03Full);
  EXPECT_EQ(SwapDouble(SwapDouble(1.0)), 1.0);
  // 7F F0 00 00 00 00 00 01 in memory: a signalling NaN once swapped.
  const uint64_t patterns[] = {0x01000000000000F0ull, 0x7FF0000000000001ull, 0xFFF4000000000000ull,
                               0x0100000000F0FF7Full};
  // Bits are compared because a NaN is unequal even to itself. Two of the inputs,
  // 0x7FF0000000000001 and 0xFFF4000000000000, are signalling NaNs, with the top mantissa bit
  // clear; floating-point arithmetic on them would set that bit and spoil the result.
  for (uint64_t pattern : patterns) {
    EXPECT_EQ(Bits(SwapDouble(FromBits(pattern))), __builtin_bswap64(pattern))
        << std::hex << pattern;
  }
  // On a little-endian machine the swapped item is the signalling NaN 0x7FF0000000000001, so here
  // the array's result, not its input, must escape being quieted.
  unsigned char item[8] = {0x7F, 0xF0, 0, 0, 0, 0, 0, 0x01};
  double array[1];
  std::memcpy(array, item, 8);
  SwapDoubleArray(array, 1);
  unsigned char expected[8] = {0x01, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  EXPECT_EQ(std::memcmp(array, expected, 8), 0);
}

TEST(SwapArrays, VectorPathsMatchPlainLoopsAtEveryLengthAndAlignment) {
  std::mt19937 random(8);
  // The furthest item ends at byte 7 + 8 * 300 = 2407 of 2416. Whole vectors are compared, so a
  // write before the offset or past the last item shows up as well.
  std::vector<unsigned char> source(8 * 300 + 16);
  for (auto& byte : source) byte = static_cast<unsigned char>(random());
  // Counts from -2 to 0 must change nothing; the others pass through every remainder a vector loop
  // can leave over.
  for (int count = -2; count <= 300; ++count) {
    // Offsets 1 and 7 misalign both item types, while 4 suits the integers but not eight-byte
    // alignment for the doubles.
    for (size_t offset : {0, 1, 4, 7}) {
      std::vector<unsigned char> fast(source), plain(source);
      SwapInt4Array(reinterpret_cast<int32_t*>(fast.data() + offset), count);
      SwapInt4ArrayPlain(reinterpret_cast<int32_t*>(plain.data() + offset), count);
      std::vector<unsigned char> expected = ReverseItems(source, offset, count, 4);
      ASSERT_EQ(fast, expected) << "int4 count " << count << " offset " << offset;
      ASSERT_EQ(plain, expected) << "plain int4 count " << count << " offset " << offset;
      // The double swap works on the bytes the integer swap has just left, so the next expected
      // value is built from the previous one rather than from the source.
      SwapDoubleArray(reinterpret_cast<double*>(fast.data() + offset), count);
      SwapDoubleArrayPlain(reinterpret_cast<double*>(plain.data() + offset), count);
      expected = ReverseItems(expected, offset, count, 8);
      ASSERT_EQ(fast, expected) << "double count " << count << " offset " << offset;
      ASSERT_EQ(plain, expected) << "plain double count " << count << " offset " << offset;
    }
  }
  std::vector<unsigned char> data(source);
  // These checks use fixed positions and do not depend on the oracle: byte 0 trades with byte 3,
  // and the second item starts with the old byte 7.
  SwapInt4Array(reinterpret_cast<int32_t*>(data.data()), 4);
  EXPECT_EQ(data[0], source[3]);
  EXPECT_EQ(data[3], source[0]);
  EXPECT_EQ(data[4], source[7]);
}

TEST(SwapPairsAndReverseBlocks, WorkedExamples) {
  struct Case {
    std::vector<char> in;
    int size;  // 0: SwapPairs with count = blocks
    // SwapPairs counts bytes and leaves an odd last one in place: count 5 swaps 1 with 2 and 3
    // with 4, and 5 stays. ReverseBlocks counts blocks of size bytes, so size 3 and count 2 cover
    // six bytes.
    int count;
    std::vector<char> out;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 0, 5, {2, 1, 4, 3, 5}},
      {{1, 2, 3}, 0, 1, {1, 2, 3}},
      {{1, 2, 3}, 0, 0, {1, 2, 3}},
      {{1, 2, 3}, 0, -4, {1, 2, 3}},
      {{1, 2, 3}, 0, 2, {2, 1, 3}},
      {{1, 2, 3, 4, 5, 6}, 0, 4, {2, 1, 4, 3, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 0, 6, {2, 1, 4, 3, 6, 5}},
      {{1, 2, 3, 4, 5, 6}, 3, 2, {3, 2, 1, 6, 5, 4}},
      {{1, 2, 3, 4, 5, 6}, 1, 6, {1, 2, 3, 4, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 100, 0, {1, 2, 3, 4, 5, 6}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = c.in;
    if (c.size == 0) {
      SwapPairs(bytes.data(), c.count);
    } else {
      ReverseBlocks(bytes.data(), c.size, c.count);
    }
    EXPECT_EQ(bytes, c.out) << "size " << c.size << " count " << c.count;
  }
  // In the table a size of 0 selects SwapPairs, so a block size of zero has to be tried apart from
  // it.
  std::vector<char> zeroSize = {1, 2};
  ReverseBlocks(zeroSize.data(), 0, 5);
  EXPECT_EQ(zeroSize, (std::vector<char>{1, 2}));
}
