// Byte order, Fortran-style numbers, GCD, random numbers, case-insensitive
// comparison and pointer texts.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "misc/internal/byte_swap_loop.h"
#include "tests/oracles/reference_loops.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using namespace velor::misc::internal;  // the array swaps of each instruction set

namespace {

// Comparing bit patterns tells -0.0 from 0.0 and lets two NaNs be equal, which == on doubles
// cannot do.
uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// The oracle of the array swaps: the bytes with each of count items of
// width bytes, from offset on, reversed by std::reverse.
std::vector<unsigned char> ReverseItems(std::vector<unsigned char> bytes, size_t offset,
                                        int count, size_t width) {
  // The cast keeps the comparison signed. With a count of -2 the loop ends at once, whereas an
  // unsigned comparison would turn -2 into a huge bound and run past the buffer.
  for (size_t i = 0; static_cast<int>(i) < count; ++i) {
    auto item = bytes.begin() + static_cast<std::ptrdiff_t>(offset + width * i);
    std::reverse(item, item + static_cast<std::ptrdiff_t>(width));
  }
  return bytes;
}

}  // namespace

// Bytes are compared in memory order, so the expected result does not depend on the byte order of
// the machine.
TEST(SwapInt4, ReversesBytesAndIsItsOwnInverse) {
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
  // 1.0 is 0x3FF0000000000000; with its bytes reversed, 3F becomes the lowest byte and F0 the one
  // above it.
  EXPECT_EQ(Bits(SwapDouble(1.0)), 0x000000000000F03Full);
  EXPECT_EQ(SwapDouble(SwapDouble(1.0)), 1.0);
  // 7F F0 00 00 00 00 00 01 in memory: a signalling NaN once swapped.
  const uint64_t patterns[] = {0x01000000000000F0ull, 0x7FF0000000000001ull,
                               0xFFF4000000000000ull, 0x0100000000F0FF7Full};
  for (uint64_t pattern : patterns) {
    // The results are compared as bits because a NaN is unequal even to itself. 0x7FF0000000000001
    // is a signalling NaN, and an ordinary floating-point operation on it may set its quiet bit
    // and so change the bytes.
    EXPECT_EQ(Bits(SwapDouble(FromBits(pattern))), __builtin_bswap64(pattern)) << std::hex << pattern;
  }
  unsigned char item[8] = {0x7F, 0xF0, 0, 0, 0, 0, 0, 0x01};
  double array[1];
  std::memcpy(array, item, 8);
  SwapDoubleArray(array, 1);
  unsigned char expected[8] = {0x01, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  // The swapped element is a NaN on a little-endian machine, so memcmp looks at its bytes and it
  // is never compared as a double.
  EXPECT_EQ(std::memcmp(array, expected, 8), 0);
}

TEST(SwapArrays, VectorPathsMatchPlainLoopsAtEveryLengthAndAlignment) {
  std::mt19937 random(8);
  // There is room for 300 doubles at the largest offset, 7, with 9 bytes to spare. The whole
  // vectors are compared, so a write before the offset or just after the last item shows up as a
  // difference.
  std::vector<unsigned char> source(8 * 300 + 16);
  for (auto& byte : source) byte = static_cast<unsigned char>(random());
  // Counts of -2 to 0 must leave the buffer as it was; ReverseItems also does nothing for them.
  for (int count = -2; count <= 300; ++count) {
    for (size_t offset : {0, 1, 4, 7}) {
      std::vector<unsigned char> fast(source), plain(source);
      SwapInt4Array(reinterpret_cast<int32_t*>(fast.data() + offset), count);
      SwapInt4ArrayPlain(reinterpret_cast<int32_t*>(plain.data() + offset), count);
      std::vector<unsigned char> expected = ReverseItems(source, offset, count, 4);
      ASSERT_EQ(fast, expected) << "int4 count " << count << " offset " << offset;
      ASSERT_EQ(plain, expected) << "plain int4 count " << count << " offset " << offset;
      SwapDoubleArray(reinterpret_cast<double*>(fast.data() + offset), count);
      SwapDoubleArrayPlain(reinterpret_cast<double*>(plain.data() + offset), count);
      // The doubles are swapped in buffers whose int4 items were already swapped, so the
      // expectation continues from expected and not from source.
      expected = ReverseItems(expected, offset, count, 8);
      ASSERT_EQ(fast, expected) << "double count " << count << " offset " << offset;
      ASSERT_EQ(plain, expected) << "plain double count " << count << " offset " << offset;
    }
  }
  std::vector<unsigned char> data(source);
  SwapInt4Array(reinterpret_cast<int32_t*>(data.data()), 4);
  // These checks do without ReverseItems: within the first item byte 0 trades places with byte 3,
  // and byte 4 of the result is byte 7 of the source, the last byte of the second item.
  EXPECT_EQ(data[0], source[3]);
  EXPECT_EQ(data[3], source[0]);
  EXPECT_EQ(data[4], source[7]);
}

#if defined(__x86_64__)
// SwapInt4Array takes only the widest extension the processor has; each
// narrower one is checked here on its own.
TEST(SwapArrays, EachInstructionSetMatchesThePlainLoops) {
  struct Routines {
    const char* feature;
    void (*int4)(unsigned char*, size_t);
    void (*doubles)(unsigned char*, size_t);
  } sets[] = {{"avx2", SwapInt4Avx2, SwapDoubleAvx2}, {"ssse3", SwapInt4Ssse3, SwapDoubleSsse3}};
  std::mt19937 random(9);
  std::vector<unsigned char> source(8 * 300 + 16);
  for (auto& byte : source) byte = static_cast<unsigned char>(random());
  // This fills in the processor data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  for (const Routines& set : sets) {
    // The builtin accepts only a string literal, so set.feature cannot be passed to it and the
    // name selects one of two fixed calls. A new entry in sets needs its own branch here, or it
    // would be tested under the ssse3 check.
    bool supported = std::string(set.feature) == "avx2" ? __builtin_cpu_supports("avx2")
                                                        : __builtin_cpu_supports("ssse3");
    // Running a routine the processor lacks would end the whole test program with an illegal
    // instruction.
    if (!supported) continue;
    // The routines take a size_t, so the negative counts of the previous test have no place here.
    for (int count = 0; count <= 300; ++count) {
      for (size_t offset : {0, 3}) {
        std::vector<unsigned char> fast(source), plain(source);
        set.int4(fast.data() + offset, static_cast<size_t>(count));
        SwapInt4ArrayPlain(reinterpret_cast<int32_t*>(plain.data() + offset), count);
        ASSERT_EQ(fast, plain) << set.feature << " int4 count " << count << " offset " << offset;
        set.doubles(fast.data() + offset, static_cast<size_t>(count));
        SwapDoubleArrayPlain(reinterpret_cast<double*>(plain.data() + offset), count);
        ASSERT_EQ(fast, plain) << set.feature << " double count " << count << " offset " << offset;
      }
    }
  }
}
#endif

// For SwapPairs count is a number of bytes: 5 swaps two pairs and leaves the fifth byte, while 1,
// 0 and -4 change nothing. For ReverseBlocks it is a number of blocks of size bytes: size 3 and
// count 2 turn 1 2 3 4 5 6 into 3 2 1 6 5 4.
TEST(SwapPairsAndReverseBlocks, WorkedExamples) {
  struct Case {
    std::vector<char> in;
    int size;   // 0: SwapPairs with count = blocks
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
  // A size of 0 selects SwapPairs in the table, so ReverseBlocks with empty blocks has to be
  // checked separately; it changes nothing.
  std::vector<char> zeroSize = {1, 2};
  ReverseBlocks(zeroSize.data(), 0, 5);
  EXPECT_EQ(zeroSize, (std::vector<char>{1, 2}));
}

// Reading stops at the first character that no longer fits, and an exponent without digits is
// ignored, so 1e and 1d+ give 1. Unlike strtod, the function does not accept hexadecimal, inf or
// nan: 0x1A is read as the 0 before the x. Too large an exponent gives HUGE_VAL with the sign of
// the number, too small a one gives 0.
TEST(ParseFortranDouble, WorkedExamples) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5d3", 1500.0},   {"2.5D-2", 0.025},   {"1.5", 1.5},       {"abc", 0.0},
      {"1.5D2 d", 150.0},  {"  -3.25E+1x", -32.5}, {"+.5", 0.5},   {"7.", 7.0},
      {".", 0.0},          {"-", 0.0},          {"1e", 1.0},        {"1d+", 1.0},
      {"0x1A", 0.0},       {"inf", 0.0},        {"nan", 0.0},       {"1.5.5", 1.5},
      {"\v\f\r\n\t 4", 4.0}, {"1D400", HUGE_VAL}, {"-1d400", -HUGE_VAL}, {"1e-400", 0.0},
  };
  for (const Case& c : cases) {
    std::string copy = c.text;
    EXPECT_EQ(ParseFortranDouble(copy.c_str()), c.value) << c.text;
    EXPECT_EQ(copy, c.text) << "the text was modified";
  }
  // -0.0 equals 0.0, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(ParseFortranDouble("-0.0d0")));
  // This is the smallest positive subnormal double, whose bit pattern is 1; it must not be flushed
  // to zero.
  EXPECT_EQ(Bits(ParseFortranDouble("4.9406564584124654d-324")), 1u);
}

// A program may set a numeric locale with a decimal comma after Tcl's
// start-up reset it to C; no number may read differently then. The locale
// is compiled into a private directory when the system has none.
const char* const kLocaleTexts[] = {"1.5d400", "1.5D-400", "2.5d-310", "1.5d308", "1.2d+2"};

TEST(ParseFortranDouble, DoesNotDependOnTheNumericLocale) {
  TempDir locales;
  // localedef may be absent or fail. Then path stays empty, LOCPATH is not set, and the child
  // tries the locale installed on the system.
  bool made = std::system(("localedef -i de_DE -f UTF-8 " + locales / "de_DE.UTF-8" +
                           " >/dev/null 2>&1").c_str()) == 0;
  std::string path = made ? locales.path() : "";
  // setenv and setlocale act on the whole process, so they run in a child and later tests keep
  // their locale. The child reports through stderr, as bit patterns, so that no decimal comma can
  // enter the comparison.
  ChildResult child = RunInChild([&] {
    if (!path.empty()) setenv("LOCPATH", path.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr ||
        std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
      std::fprintf(stderr, "no comma locale");
      return;
    }
    for (const char* text : kLocaleTexts) {
      std::fprintf(stderr, "%s %016llx %016llx\n", text,
                   static_cast<unsigned long long>(Bits(ParseFortranDouble(text))),
                   static_cast<unsigned long long>(Bits(ParseFortranDoublePlain(text))));
    }
  });
  if (child.err == "no comma locale") GTEST_SKIP() << "no de_DE locale could be made";
  std::string expected;
  for (const char* text : kLocaleTexts) {
    char line[128];
    // strtod does not know D as an exponent letter. Each text has three characters before that
    // letter, so replacing position 3 turns 1.5d400 into 1.5e400. This runs in the parent, whose
    // locale the child did not touch. The bits are printed twice because both parsers must agree
    // with strtod.
    unsigned long long bits = Bits(std::strtod(std::string(text).replace(3, 1, "e").c_str(), nullptr));
    std::snprintf(line, sizeof line, "%s %016llx %016llx\n", text, bits, bits);
    expected += line;
  }
  EXPECT_EQ(child.err, expected);
  EXPECT_EQ(ParseFortranDouble("1.5d400"), HUGE_VAL);
  EXPECT_EQ(ParseFortranDouble("1.5d-400"), 0.0);
}

// The texts are 300 and 255 characters of mostly trailing blanks, then numbers whose digits alone
// are longer than that. In the third, 400 zeros put the 1 at ten to the power -401, and the
// exponent 401 brings it back to exactly 1, so neither zeros nor exponent may be cut off.
TEST(ParseFortranDouble, LongTextsAndTheirCopies) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1.5d3" + std::string(295, ' '), 1500.0},
      {"1.5d3" + std::string(250, ' '), 1500.0},
      {"0." + std::string(400, '0') + "1d401", 1.0},
      {std::string(300, '9') + "D-300", 1e0 * ParseFortranDoublePlain((std::string(300, '9') + "e-300").c_str())},
  };
  for (const Case& c : cases) {
    std::string copy = c.text;
    EXPECT_EQ(ParseFortranDouble(copy.c_str()), c.value) << c.text.size();
    EXPECT_EQ(copy, c.text);
  }
}

TEST(ParseFortranDouble, MatchesStrtodOnRandomNumbers) {
  std::mt19937_64 random(99);
  const char letters[] = "eEdD";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (random() % 2) text += random() % 2 ? '-' : '+';
    int digits = 1 + static_cast<int>(random() % 25);
    // A point equal to digits is never reached in the loop below, so such a number has no decimal
    // point; a point of 0 makes it start with one.
    int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    text += letters[random() % 4];
    // Exponents run from -350 to 349, beyond both ends of the range of a double, so overflow,
    // underflow and subnormal results occur too.
    text += std::to_string(static_cast<int>(random() % 700) - 350);
    ASSERT_EQ(Bits(ParseFortranDouble(text.c_str())), Bits(ParseFortranDoublePlain(text.c_str()))) << text;
  }
}

// The number is read from a block of the text that never crosses into the
// next page: texts end right before an unreadable page, and numbers of
// every length around the block's width read as strtod reads them with D as
// e.
TEST(ParseFortranDouble, NumbersAtAPageEndAndAroundTheBlockWidth) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  // Any read beyond the first page now faults, so an overlong read ends the test instead of
  // passing unnoticed.
  mprotect(memory + page, page, PROT_NONE);
  std::vector<std::string> texts = {"1.5d3", "-2.5D-2", "7", "1e", "1d+", ".", "+-5", "0.10456480451434371D-06"};
  // With the leading 0. the mantissas are 27 to 42 characters long, and the exponents move the end
  // of the number further.
  for (int digits = 25; digits <= 40; ++digits) {
    for (const char* exponent : {"", "d7", "D-12", "e+3"}) {
      std::string text = "0.";
      for (int d = 0; d < digits; ++d) text += static_cast<char>('1' + d % 9);
      texts.push_back(text + exponent);
    }
  }
  for (const std::string& text : texts) {
    std::string asE = text;
    for (char& c : asE) {
      if (c == 'd' || c == 'D') c = 'e';
    }
    double expected = text == "+-5" ? 0.0 : std::strtod(asE.c_str(), nullptr);
    for (size_t gap = 0; gap < 40; ++gap) {
      // The terminator lands gap bytes before the end of the readable page. With a gap of 0 it is
      // the last readable byte; with a gap of 3 three nines follow it, which a block read must not
      // take for digits of the number.
      char* at = memory + page - gap - text.size() - 1;
      std::memcpy(at, text.c_str(), text.size() + 1);
      std::memset(at + text.size() + 1, '9', gap);  // digits past the terminator
      ASSERT_EQ(Bits(ParseFortranDouble(at)), Bits(expected)) << text << " with " << gap;
    }
  }
  munmap(memory, 2 * page);
}

#ifdef FORTRAN_WRITER
TEST(ParseFortranDouble, ReadsWhatFortranWrites) {
  FILE* pipe = popen(FORTRAN_WRITER " 3000", "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  int lines = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string hex, d25, d15, e25;
    fields >> hex >> d25 >> d15 >> e25;
    uint64_t original = std::stoull(hex, nullptr, 16);
    // Every text must read as strtod reads it with D replaced by e. Only the first must also
    // restore the original bits, checked after this loop, so the other two may have been written
    // with rounding.
    for (const std::string& text : {d25, d15, e25}) {
      std::string asE = text;
      for (char& c : asE) {
        if (c == 'D') c = 'e';
      }
      ASSERT_EQ(Bits(ParseFortranDouble(text.c_str())), Bits(std::strtod(asE.c_str(), nullptr))) << text;
    }
    ASSERT_EQ(Bits(ParseFortranDouble(d25.c_str())), original) << d25 << " is not " << hex;
    ++lines;
  }
  pclose(pipe);
  // Without this count the test would pass even if the writer failed to start and the loop saw no
  // line at all.
  EXPECT_EQ(lines, 3000);
}
#else
TEST(ParseFortranDouble, ReadsWhatFortranWrites) {
  GTEST_SKIP() << "gfortran was not found when the tests were configured";
}
#endif

// The table fixes results for negative arguments too, where they depend on which argument is
// negative and can be negative themselves: -12, 8 gives 8, 12, -8 gives 4, and -8, -12 gives -12.
TEST(GreatestCommonDivisor, TableOfTheLoop) {
  const int table[][3] = {{12, 8, 4},  {8, 12, 4}, {0, 5, 5},   {12, 5, 1},  {-12, 8, 8},
                          {-3, 7, 7},  {12, -8, 4}, {3, -7, 3}, {5, -5, -5}, {-8, -12, -12}};
  for (const auto& row : table) {
    EXPECT_EQ(GreatestCommonDivisor(row[0], row[1]), row[2]) << row[0] << ", " << row[1];
  }
}

// An argument of 1 restarts the sequence, so its first value 4833 / 32767 returns each time, here
// also written out as a decimal. An argument of 0 continues from the last state, so the order of
// these calls matters.
TEST(UniformRandom, SeededSequence) {
  EXPECT_EQ(UniformRandom(1), 4833 / 32767.0);
  EXPECT_EQ(UniformRandom(1), 0.14749595629749443);
  EXPECT_EQ(UniformRandom(0), 31115 / 32767.0);
  EXPECT_EQ(UniformRandom(0), 4639 / 32767.0);
  EXPECT_EQ(UniformRandom(1), 4833 / 32767.0);
}

// The result is exactly -1, 0 or 1. Letters are folded to lower case, which puts _ (0x5F) before
// A, taken as a (0x61). Bytes count as signed, so \xE9 is negative and sorts even before the
// terminator: abc\xE9 comes before abc. @ and ` differ by 32 like a letter pair but are not
// folded.
TEST(CompareNoCase, WorkedExamples) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0}, {"a", "b", -1},   {"B", "a", 1},      {"", "a", -1},
      {"_", "A", -1},    {"abc\xE9", "abc", -1}, {"abc", "abc\xE9", 1}, {"\xE9", "\x7F", -1},
      {"[", "a", -1},    {"@", "`", -1},   {"", "", 0},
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
      // The tails differ only in case, so the byte before them alone decides the result. When that
      // byte is 0 the text ends there and the tail must not be looked at.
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

TEST(CompareNoCase, NeverReadsIntoTheNextPage) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  mprotect(memory + page, page, PROT_NONE);  // a hole after the first page
  for (int length = 0; length < 70; ++length) {
    // For length 5 the text starts 6 bytes before the hole, so its terminator is the last readable
    // byte.
    char* a = memory + page - length - 1;  // terminator right before the hole
    std::memset(a, 'k', static_cast<size_t>(length));
    a[length] = '\0';
    std::string b(static_cast<size_t>(length), 'K');
    EXPECT_EQ(CompareNoCase(a, b.c_str()), 0) << length;
    // Both orders are tried so that each argument in turn is the one that ends at the hole.
    EXPECT_EQ(CompareNoCase(b.c_str(), a), 0) << length;
    std::string longer = b + "x";
    // Here a ends while the other text still has an x, so a must come first, decided by its
    // terminator alone.
    EXPECT_EQ(CompareNoCase(a, longer.c_str()), -1) << length;
  }
  munmap(memory, 3 * page);
}

// Texts that cross a page boundary at different points (so each run of
// blocks ends early, in either text), with a difference or an early end at
// every position of the first 300 bytes: in every block of a group, in a
// later group, in the block that ends at a page boundary and in the bytes
// after a short run.
TEST(CompareNoCase, EveryPositionAcrossPageBoundariesAgreesWithPlainLoop) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  const size_t length = 300;
  const size_t before[] = {1, 5, 31, 32, 33, 37, 100, 127, 128, 129, 200};
  for (size_t beforeA : before) {
    for (size_t beforeB : {size_t{37}, size_t{128}, size_t{161}}) {
      // a crosses from the first page to the second and b from the third to the fourth. The
      // largest distance, 200, is below the length of 300, so both texts always cross.
      char* a = memory + page - beforeA;
      char* b = memory + 3 * page - beforeB;
      for (size_t i = 0; i < length; ++i) {
        a[i] = static_cast<char>('a' + i % 26);
        b[i] = static_cast<char>('A' + i % 26);
      }
      a[length] = b[length] = '\0';
      for (size_t at = 0; at < length; ++at) {
        // The zero byte ends the text early; _ and { lie just outside the lower-case letters,
        // where wrong folding would show; \xE9 is negative as a signed byte.
        for (char changed : {'\0', '_', '{', '\xE9'}) {
          for (char* text : {a, b}) {
            char kept = text[at];
            text[at] = changed;
            ASSERT_EQ(CompareNoCase(a, b), CompareNoCasePlain(a, b))
                << beforeA << " " << beforeB << " at " << at << " byte " << int(changed);
            ASSERT_EQ(CompareNoCase(b, a), CompareNoCasePlain(b, a));
            // The byte is put back before the next change, so each comparison sees one altered
            // byte in otherwise equal texts. The check after the loops confirms that the texts
            // match again.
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
  // The alphabet holds both cases of a few letters, the characters next to the letter ranges and
  // bytes above 127. The blank after \xFF also ends the escape, which would otherwise take in the
  // 0 as a further hex digit.
  const std::string alphabet = "aAbBzZ_@[`{\x80\xE9\xFF 0";
  for (int i = 0; i < 20000; ++i) {
    size_t length = random() % 100;
    std::string a(length, ' ');
    for (char& c : a) c = alphabet[random() % alphabet.size()];
    std::string b = a;
    if (!b.empty() && random() % 2) b[random() % b.size()] = alphabet[random() % alphabet.size()];
    // About a quarter of the texts are cut to a random length, possibly to nothing or not at all.
    // The + 1 allows the full length and avoids a remainder by zero when b is empty.
    if (random() % 4 == 0) b.resize(random() % (b.size() + 1));
    ASSERT_EQ(CompareNoCase(a.c_str(), b.c_str()), CompareNoCasePlain(a.c_str(), b.c_str())) << a << " / " << b;
  }
}

TEST(PtrToAscii, WritesShortestLowerCaseHexAndReadsBack) {
  struct Case {
    uintptr_t value;
    const char* text;
  } cases[] = {{0, "0"}, {255, "ff"}, {0xABCDEF, "abcdef"}, {0xFFFFFFFFFFFFFFFull, "fffffffffffffff"}};
  for (const Case& c : cases) {
    // The width of 16 leaves room for 15 digits and the terminator.
    char buf[Zel_AsciiPtr::ascii_string_width];
    Zel_AsciiPtr::PtrToAscii(reinterpret_cast<void*>(c.value), buf);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(Zel_AsciiPtr::PtrFromAscii(buf), reinterpret_cast<void*>(c.value));
  }
  EXPECT_EQ(Zel_AsciiPtr::ascii_string_width, 16);
}

TEST(PtrToAscii, SixteenDigitsAreAFatalReportAndLeaveTheBuffer) {
  // The fatal report ends the process, so it happens in a child. The exit handler must be a lambda
  // without captures, hence the static pointer to the buffer. exit does not unwind the stack, so
  // buf still exists when the handler prints it.
  ChildResult child = RunInChild([] {
    char buf[32] = "untouched";
    static char* watched = nullptr;
    watched = buf;
    std::atexit([] { std::fprintf(stderr, "buffer: %s\n", watched); });
    Zel_AsciiPtr::PtrToAscii(reinterpret_cast<void*>(0x8000000000000000ull), buf);
  });
  // 255 is what remains of an exit code of -1 in eight bits.
  EXPECT_EQ(child.status, 255);
  EXPECT_NE(child.err.find("Fatal error occurred in Zel_AsciiPtr::PtrToAscii(const void* ptr,char* buf) "
                           "(File misc, line 146)\nClass revision/date: 1.0.0/19-Sep-1997\n"),
            std::string::npos)
      << child.err;
  EXPECT_NE(child.err.find("ERROR: Buffer overflow; Zel_AsciiPtr::ascii_string_width too small} {} -1"),
            std::string::npos);
  // This line proves both that the exit handlers ran and that nothing was written to the buffer
  // before the report.
  EXPECT_NE(child.err.find("buffer: untouched\n"), std::string::npos);
}

// Leading blanks, a sign and 0x are accepted, reading stops at the first character that is not a
// hex digit, and a text without digits gives null. -1 wraps to all bits set, and of the 17 digits
// in the last case the first drops out of the 64 bits, leaving 1.
TEST(PtrFromAscii, AcceptedForms) {
  struct Case {
    const char* text;
    uintptr_t value;
  } cases[] = {
      {"1f", 31},  {"1F", 31}, {" 1f", 31}, {"0x1f", 31}, {"0X1F", 31}, {"1fzz", 31},
      {"", 0},     {" \t\n", 0}, {"zz", 0}, {"0x", 0},    {"+10", 16},  {"-1", ~uintptr_t{0}},
      {"10000000000000001", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zel_AsciiPtr::PtrFromAscii(c.text), reinterpret_cast<void*>(c.value)) << c.text;
  }
}
