// ParseFortranDouble: worked examples, the numeric locale, long texts, page
// ends, and numbers as strtod and a Fortran program write them.
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/oracles/reference_loops.h"
#include "tests/support/child.h"
#include "tests/support/double_bits.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

TEST(ParseFortranDouble, WorkedExamples) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5d3", 1500.0},
      {"2.5D-2", 0.025},
      {"1.5", 1.5},
      {"abc", 0.0},
      {"1.5D2 d", 150.0},
      {"  -3.25E+1x", -32.5},
      {"+.5", 0.5},
      {"7.", 7.0},
      {".", 0.0},
      {"-", 0.0},
      {"1e", 1.0},
      {"1d+", 1.0},
      {"0x1A", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"1.5.5", 1.5},
      {"\v\f\r\n\t 4", 4.0},
      {"1D400", HUGE_VAL},
      {"-1d400", -HUGE_VAL},
      {"1e-400", 0.0},
  };
  for (const Case& c : cases) {
    std::string copy = c.text;
    EXPECT_EQ(ParseFortranDouble(copy.c_str()), c.value) << c.text;
    EXPECT_EQ(copy, c.text) << "the text was modified";
  }
  EXPECT_TRUE(std::signbit(ParseFortranDouble("-0.0d0")));
  EXPECT_EQ(Bits(ParseFortranDouble("4.9406564584124654d-324")), 1u);
}

// A program may set a numeric locale with a decimal comma after Tcl's
// start-up reset it to C; no number may read differently then. The locale
// is compiled into a private directory when the system has none.
const char* const kLocaleTexts[] = {"1.5d400", "1.5D-400", "2.5d-310", "1.5d308", "1.2d+2"};

TEST(ParseFortranDouble, DoesNotDependOnTheNumericLocale) {
  TempDir locales;
  ProcessResult localedef =
      RunShell("localedef -i de_DE -f UTF-8 " + ShellQuote(locales / "de_DE.UTF-8"));
  bool made = localedef.exited && localedef.status == 0;
  std::string path = made ? locales.path() : "";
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
    unsigned long long bits =
        Bits(std::strtod(std::string(text).replace(3, 1, "e").c_str(), nullptr));
    std::snprintf(line, sizeof line, "%s %016llx %016llx\n", text, bits, bits);
    expected += line;
  }
  EXPECT_EQ(child.err, expected);
  EXPECT_EQ(ParseFortranDouble("1.5d400"), HUGE_VAL);
  EXPECT_EQ(ParseFortranDouble("1.5d-400"), 0.0);
}

TEST(ParseFortranDouble, LongTextsAndTheirCopies) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1.5d3" + std::string(295, ' '), 1500.0},
      {"1.5d3" + std::string(250, ' '), 1500.0},
      {"0." + std::string(400, '0') + "1d401", 1.0},
      {std::string(300, '9') + "D-300",
       1e0 * ParseFortranDoublePlain((std::string(300, '9') + "e-300").c_str())},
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
    int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    text += letters[random() % 4];
    text += std::to_string(static_cast<int>(random() % 700) - 350);
    ASSERT_EQ(Bits(ParseFortranDouble(text.c_str())), Bits(ParseFortranDoublePlain(text.c_str())))
        << text;
  }
}

// The number is read from a block of the text that never crosses into the
// next page: texts end right before an unreadable page, and numbers of
// every length around the block's width read as strtod reads them with D as
// e.
TEST(ParseFortranDouble, NumbersAtAPageEndAndAroundTheBlockWidth) {
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  mprotect(memory + page, page, PROT_NONE);
  std::vector<std::string> texts = {"1.5d3", "-2.5D-2", "7",   "1e",
                                    "1d+",   ".",       "+-5", "0.10456480451434371D-06"};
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
      char* at = memory + page - gap - text.size() - 1;
      std::memcpy(at, text.c_str(), text.size() + 1);
      std::memset(at + text.size() + 1, '9', gap);  // digits past the terminator
      ASSERT_EQ(Bits(ParseFortranDouble(at)), Bits(expected)) << text << " with " << gap;
    }
  }
  munmap(memory, 2 * page);
}

// Numbers beyond double's range take strtod's result (infinity, the rounded
// tiny value or zero, with the sign), whether they are read from one block
// of the text, from a long text or right before an unreadable page.
TEST(ParseFortranDouble, OutOfRangeNumbersTakeStrtodsResult) {
  struct Case {
    const char* text;
    uint64_t bits;
  } cases[] = {
      {"1d400", 0x7FF0000000000000},
      {"-1D400", 0xFFF0000000000000},
      {"1.7976931348623159d308", 0x7FF0000000000000},  // past half an ulp above the largest
      {"1.7976931348623158d308", 0x7FEFFFFFFFFFFFFF},  // rounds down to the largest
      {"1d-400", 0x0000000000000000},
      {"-1D-400", 0x8000000000000000},
      {"2.4703282292062327d-324", 0x0000000000000000},  // below half the smallest
      {"2.4703282292062328d-324", 0x0000000000000001},  // above it
      {"-3d-324", 0x8000000000000001},
  };
  long page = sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  mprotect(memory + page, page, PROT_NONE);
  for (const Case& c : cases) {
    std::string text = c.text;
    size_t digits = text.find_first_of("0123456789");
    std::string padded = text.substr(0, digits) + std::string(40, '0') + text.substr(digits);
    char* atPageEnd = memory + page - text.size() - 1;
    std::memcpy(atPageEnd, text.c_str(), text.size() + 1);
    EXPECT_EQ(Bits(ParseFortranDouble(text.c_str())), c.bits) << text;
    EXPECT_EQ(Bits(ParseFortranDouble(padded.c_str())), c.bits) << padded;
    EXPECT_EQ(Bits(ParseFortranDouble(atPageEnd)), c.bits) << text << " at a page end";
  }
  munmap(memory, 2 * page);
}

#ifdef FORTRAN_WRITER
TEST(ParseFortranDouble, ReadsWhatFortranWrites) {
  ProcessOptions writer;
  writer.argv = {FORTRAN_WRITER, "3000"};
  writer.env = BaseEnvironment();
  ProcessResult written = RunProcess(writer);
  ASSERT_TRUE(written.exited && written.status == 0) << written.err;
  std::istringstream output(written.out);
  int lines = 0;
  for (std::string line; std::getline(output, line);) {
    std::istringstream fields(line);
    std::string hex, d25, d15, e25;
    fields >> hex >> d25 >> d15 >> e25;
    uint64_t original = std::stoull(hex, nullptr, 16);
    for (const std::string& text : {d25, d15, e25}) {
      std::string asE = text;
      for (char& c : asE) {
        if (c == 'D') c = 'e';
      }
      ASSERT_EQ(Bits(ParseFortranDouble(text.c_str())), Bits(std::strtod(asE.c_str(), nullptr)))
          << text;
    }
    ASSERT_EQ(Bits(ParseFortranDouble(d25.c_str())), original) << d25 << " is not " << hex;
    ++lines;
  }
  EXPECT_EQ(lines, 3000);
}
#else
TEST(ParseFortranDouble, ReadsWhatFortranWrites) {
  GTEST_SKIP() << "gfortran was not found when the tests were configured";
}
#endif

// The checked reading: the value, where the number ends and whether there
// was one, on good and bad input.
TEST(ParseFortranDoubleChecked, TellsWhereTheNumberEndsAndWhetherThereWasOne) {
  struct Case {
    const char* text;
    double value;
    int end;  // offset of the character after the number
    bool read;
  } cases[] = {
      {"1-2", 1.0, 1, true},   {"1e5e5", 100000.0, 3, true},
      {"--1", 0.0, 0, false},  {"  -2.5D+3 x", -2500.0, 9, true},
      {"1.2.3", 1.2, 3, true}, {"1e", 1.0, 1, true},
      {"1d+", 1.0, 1, true},   {"1.e5", 100000.0, 4, true},
      {".5", 0.5, 2, true},    {"+.5d1", 5.0, 5, true},
      {"0x10", 0.0, 1, true},  {"\t\n7\n", 7.0, 3, true},
      {"", 0.0, 0, false},     {".", 0.0, 0, false},
      {"-.e1", 0.0, 0, false}, {"inf", 0.0, 0, false},
      {"nan", 0.0, 0, false},  {"1e999", HUGE_VAL, 5, true},
  };
  for (const Case& c : cases) {
    FortranDoubleResult result = ParseFortranDoubleChecked(c.text);
    EXPECT_EQ(result.value, c.value) << c.text;
    EXPECT_EQ(result.end - c.text, c.end) << c.text;
    EXPECT_EQ(result.read, c.read) << c.text;
  }
}
