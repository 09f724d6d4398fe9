// CompareNoCase: worked examples, every byte pair, and the vector path
// against the byte loop at page ends and on random texts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/oracles/reference_loops.h"

TEST(CompareNoCase, WorkedExamples) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0}, {"a", "b", -1},         {"B", "a", 1},         {"", "a", -1},
      {"_", "A", -1},    {"abc\xE9", "abc", -1}, {"abc", "abc\xE9", 1}, {"\xE9", "\x7F", -1},
      {"[", "a", -1},    {"@", "`", -1},         {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(CompareNoCasePlain(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(CompareNoCase, EveryBytePairOrdersAsSignedLowerCasedBytes) {
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      // The differing byte sits inside a 40-byte text, past the first block.
      std::string a(37, 'q'), b(37, 'Q');
      a += static_cast<char>(x);
      b += static_cast<char>(y);
      a += "zz";
      b += "ZZ";
      // The oracle: the two bytes as signed values, A to Z lower-cased.
      auto lowered = [](int byte) {
        return byte >= 'A' && byte <= 'Z' ? byte + 32 : static_cast<signed char>(byte);
      };
      int expected = (lowered(x) > lowered(y)) - (lowered(x) < lowered(y));
      ASSERT_EQ(CompareNoCase(a.c_str(), b.c_str()), expected) << "bytes " << x << " and " << y;
      ASSERT_EQ(CompareNoCasePlain(a.c_str(), b.c_str()), expected)
          << "bytes " << x << " and " << y;
    }
  }
}

// Texts of every length up to past two groups of blocks end right before an
// unreadable page, compared with a text elsewhere that is equal, longer or
// different in its last character.
TEST(CompareNoCase, NeverReadsIntoTheNextPage) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(
      mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  mprotect(memory + page, page, PROT_NONE);  // a hole after the first page
  for (int length = 0; length < 300; ++length) {
    char* a = memory + page - length - 1;  // terminator right before the hole
    std::memset(a, 'k', static_cast<size_t>(length));
    a[length] = '\0';
    std::string b(static_cast<size_t>(length), 'K');
    EXPECT_EQ(CompareNoCase(a, b.c_str()), 0) << length;
    EXPECT_EQ(CompareNoCase(b.c_str(), a), 0) << length;
    std::string longer = b + "x";
    EXPECT_EQ(CompareNoCase(a, longer.c_str()), -1) << length;
    EXPECT_EQ(CompareNoCase(longer.c_str(), a), 1) << length;
    if (length > 0) {
      b.back() = 'L';
      EXPECT_EQ(CompareNoCase(a, b.c_str()), -1) << length;
    }
  }
  munmap(memory, 3 * page);
}

// Buffers used before hold other bytes after a text's terminator: equal
// texts of every length up to past three groups compare equal whatever
// follows them, at several distances from a page start.
TEST(CompareNoCase, EqualTextsFollowedByDifferentBytesCompareEqual) {
  std::vector<char> bufferA(4096 * 2 + 64), bufferB(4096 * 2 + 64);
  char* pageA = bufferA.data() + (4096 - reinterpret_cast<uintptr_t>(bufferA.data()) % 4096);
  char* pageB = bufferB.data() + (4096 - reinterpret_cast<uintptr_t>(bufferB.data()) % 4096);
  for (size_t offset : {size_t{0}, size_t{5}, size_t{37}, size_t{64}}) {
    char* a = pageA + offset;
    char* b = pageB + (offset * 3) % 64;
    std::memset(a, 'x', 4096);
    std::memset(b, 'Y', 4096);
    for (size_t length = 0; length < 400; ++length) {
      if (length > 0) {
        a[length - 1] = static_cast<char>('a' + length % 26);
        b[length - 1] = static_cast<char>('A' + length % 26);
      }
      a[length] = b[length] = '\0';
      ASSERT_EQ(CompareNoCase(a, b), 0) << "length " << length << " offset " << offset;
      ASSERT_EQ(CompareNoCase(b, a), 0) << "length " << length << " offset " << offset;
      a[length] = 'x';
      b[length] = 'Y';
    }
  }
}

// Texts that cross a page boundary at different points (so each run of
// blocks ends early, in either text), with a difference or an early end at
// every position of the first 300 bytes: in every block of a group, in a
// later group, in the block that ends at a page boundary and in the bytes
// after a short run.
TEST(CompareNoCase, EveryPositionAcrossPageBoundariesAgreesWithPlainLoop) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(
      mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  const size_t length = 300;
  const size_t before[] = {1, 5, 31, 32, 33, 37, 100, 127, 128, 129, 200};
  for (size_t beforeA : before) {
    for (size_t beforeB : {size_t{37}, size_t{128}, size_t{161}}) {
      char* a = memory + page - beforeA;
      char* b = memory + 3 * page - beforeB;
      for (size_t i = 0; i < length; ++i) {
        a[i] = static_cast<char>('a' + i % 26);
        b[i] = static_cast<char>('A' + i % 26);
      }
      a[length] = b[length] = '\0';
      for (size_t at = 0; at < length; ++at) {
        for (char changed : {'\0', '_', '{', '\xE9'}) {
          for (char* text : {a, b}) {
            char kept = text[at];
            text[at] = changed;
            ASSERT_EQ(CompareNoCase(a, b), CompareNoCasePlain(a, b))
                << beforeA << " " << beforeB << " at " << at << " byte " << int(changed);
            ASSERT_EQ(CompareNoCase(b, a), CompareNoCasePlain(b, a));
            text[at] = kept;
          }
        }
      }
      ASSERT_EQ(CompareNoCase(a, b), 0);
    }
  }
  munmap(memory, 4 * page);
}

TEST(CompareNoCase, RandomTextsAgreeWithPlainLoop) {
  std::mt19937 random(3);
  const std::string alphabet = "aAbBzZ_@[`{\x80\xE9\xFF 0";
  for (int i = 0; i < 20000; ++i) {
    size_t length = random() % 100;
    std::string a(length, ' ');
    for (char& c : a) c = alphabet[random() % alphabet.size()];
    std::string b = a;
    if (!b.empty() && random() % 2) b[random() % b.size()] = alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) b.resize(random() % (b.size() + 1));
    ASSERT_EQ(CompareNoCase(a.c_str(), b.c_str()), CompareNoCasePlain(a.c_str(), b.c_str()))
        << a << " / " << b;
  }
}
