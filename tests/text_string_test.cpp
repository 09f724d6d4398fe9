// String: growth rule, aliasing, edits, comparisons, and a differential test
// against a std::string model.
#include <cctype>
#include <clocale>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/oracles/string_model.h"

namespace {

// Takes the length from Length() and not from a terminator, so a String whose count and text
// disagree shows up as a mismatch when the result is compared.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

}  // namespace

TEST(StringConstruction, EmptyNullAndSizedStrings) {
  String plain;
  // The cast gives the null pointer the type const char*, so this runs the text constructor and
  // not the sized one used below.
  String null(static_cast<const char*>(nullptr));
  String sizedZero(0);
  String sizedNegative(-5);
  for (const String* s : {&plain, &null, &sizedZero, &sizedNegative}) {
    EXPECT_EQ(s->Length(), 0);
    EXPECT_STREQ(s->Text(), "");
  }
  String copied("abc");
  EXPECT_STREQ(String(copied).Text(), "abc");
}

TEST(StringGrowth, SizedBufferHoldsSizeMinusOneCharacters) {
  // The size counts the terminator: 99 characters and the zero byte fill 100 bytes, so the loop
  // must leave the buffer in place and the next character needs byte 101.
  String s(100);
  const char* buffer = s.Text();
  for (int i = 0; i < 99; ++i) s.Append("x", 1);
  EXPECT_EQ(s.Text(), buffer);
  s.Append("y", 1);
  EXPECT_NE(s.Text(), buffer) << "the 100th character needs a new buffer";
  EXPECT_EQ(s.Length(), 100);
}

TEST(StringGrowth, NoGrowthFactorAndCopiesAreSizedToText) {
  String s("ab");
  s.Append("c", 1);  // buffer of exactly 4 bytes now
  const char* afterGrowth = s.Text();
  s.Append("d", 1);
  EXPECT_NE(s.Text(), afterGrowth) << "a growth factor would have left room";

  // The text is 3 characters in a 64-byte buffer. A copy sized to the text has 4 bytes, so one
  // more character forces a new buffer; had the copy inherited the 64 bytes, it would stay put.
  String big(64);
  big = "abc";
  String copy(big);
  const char* copyBuffer = copy.Text();
  copy.Append("d", 1);
  EXPECT_NE(copy.Text(), copyBuffer) << "a copy gets length + 1 bytes, not the other's size";
}

TEST(StringGrowth, FittingAssignmentsReuseAndEmptyAlwaysReplaces) {
  String s("a fairly long text");
  const char* buffer = s.Text();
  s = "short";
  EXPECT_EQ(s.Text(), buffer);
  // Assigning from a temporary must also copy into the existing buffer; taking over the
  // temporary's buffer would change the address.
  s = String("other");
  EXPECT_EQ(s.Text(), buffer);
  EXPECT_STREQ(s.Text(), "other");
  s.Empty();
  EXPECT_STREQ(s.Text(), "");
  const char* emptied = s.Text();
  // Three characters need 4 bytes, which the original 19-byte buffer could have held, so a move
  // here shows that Empty gave up the old room.
  s.Append("abc", 3);
  EXPECT_NE(s.Text(), emptied) << "Empty must leave a 1-byte buffer, whatever the old size";
}

TEST(StringSwap, ExchangesBuffersAndTheirRoom) {
  String roomy(64);
  roomy = "roomy";
  String tight("tight");
  const char* roomyBuffer = roomy.Text();
  const char* tightBuffer = tight.Text();
  roomy.Swap(tight);
  EXPECT_EQ(tight.Text(), roomyBuffer);
  EXPECT_EQ(roomy.Text(), tightBuffer);
  EXPECT_STREQ(tight.Text(), "roomy");
  EXPECT_STREQ(roomy.Text(), "tight");
  // 5 + 58 characters plus the terminator are exactly 64 bytes, the most the swapped buffer holds.
  tight.Append(std::string(58, 'x').c_str(), 58);
  EXPECT_EQ(tight.Text(), roomyBuffer) << "63 characters fit the 64 bytes that came with the text";
  roomy.Append("!", 1);
  EXPECT_NE(roomy.Text(), tightBuffer) << "the exact-size buffer came along too";
  EXPECT_STREQ(roomy.Text(), "tight!");
}

TEST(StringAliasing, SelfAndSuffixAssignmentKeepTheBuffer) {
  String s("abcdef");
  const char* buffer = s.Text();
  const String& same = s;  // through a reference: the self-assignment is meant
  s = same;
  EXPECT_STREQ(s.Text(), "abcdef");
  // The source is the string's own buffer, so an assignment that freed or cleared it before
  // copying would read lost text.
  s = s.Text();
  EXPECT_EQ(s.Text(), buffer);
  // Source and destination overlap: "cdef" and its terminator move down two bytes within one
  // buffer, which needs an overlap-safe copy.
  s = s.Text() + 2;
  EXPECT_EQ(s.Text(), buffer);
  EXPECT_STREQ(s.Text(), "cdef");
}

TEST(StringAliasing, SelfAppendDoublesWhenReplacingAndWhenFitting) {
  String replacing("abc");
  // "abc" has 4 bytes and the doubled text needs 7. The piece to append lies in the buffer being
  // replaced, so it must be copied before that buffer is released.
  replacing.Append(replacing);
  EXPECT_STREQ(replacing.Text(), "abcabc");

  // With room to spare the append happens in place, and its first byte overwrites the terminator
  // that also ends the source. The length must therefore be fixed before copying.
  String fitting(32);
  fitting = "abc";
  const char* buffer = fitting.Text();
  fitting.Append(fitting);
  EXPECT_EQ(fitting.Text(), buffer);
  EXPECT_STREQ(fitting.Text(), "abcabc");

  String ownText("xyz");
  ownText.Append(ownText.Text(), ownText.Length());
  EXPECT_STREQ(ownText.Text(), "xyzxyz");
  String ownFitting(32);
  ownFitting = "xyz";
  // The count is an upper limit: the piece ends at its terminator after "yz", so 2 characters are
  // added and not 100.
  ownFitting.Append(ownFitting.Text() + 1, 100);
  EXPECT_STREQ(ownFitting.Text(), "xyzyz");
}

TEST(StringAppend, CountsAndEmptyPiecesAllocateNothing) {
  String s("ab");
  const char* buffer = s.Text();
  // The buffer holds exactly "ab" and its terminator, so appending even one character would have
  // to replace it. A zero or negative count, an empty text and an empty String must each leave it
  // alone.
  s.Append("xyz", 0).Append("xyz", -3).Append("", 5).Append(String());
  EXPECT_EQ(s.Text(), buffer);
  EXPECT_STREQ(s.Text(), "ab");
  s.Append("xyz", 2);
  EXPECT_STREQ(s.Text(), "abxy");
  s.Append("z", 100);
  EXPECT_STREQ(s.Text(), "abxyz");
}

TEST(StringEdits, WorkedExamples) {
  // Rows with \x85, \xA0 and \xC9 check that bytes above 127 are neither spaces nor letters to
  // change. In the ToLower row, @, [ and ` are the neighbours of the letter ranges and catch
  // bounds that are off by one.
  struct Case {
    const char* text;
    String& (String::*edit)();
    const char* expected;
  } cases[] = {
      {" \t x y\n", &String::Trim, "x y"},
      {" \t\n\v\f\r", &String::Trim, ""},
      {" \t\n\v\f\r", &String::TrimLeft, ""},
      {" \t\n\v\f\r", &String::TrimRight, ""},
      {"  ab  ", &String::TrimLeft, "ab  "},
      {"  ab  ", &String::TrimRight, "  ab"},
      {"\tx  y\n", &String::CollapseSpaces, "x y"},
      {"one\ttwo", &String::CollapseSpaces, "one two"},
      {" \r\n ", &String::CollapseSpaces, ""},
      {"a b\tc", &String::RemoveSpaces, "abc"},
      {"AbZ@[`az", &String::ToLower, "abz@[`az"},
      {"\xA0x\xA0", &String::Trim, "\xA0x\xA0"},
      {"\xC9 \x85 \xA0", &String::CollapseSpaces, "\xC9 \x85 \xA0"},
      {"\xC9\xA0\x85", &String::RemoveSpaces, "\xC9\xA0\x85"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    const char* buffer = s.Text();
    (s.*c.edit)();
    EXPECT_STREQ(s.Text(), c.expected) << c.text;
    EXPECT_EQ(s.Text(), buffer) << "edits never replace the buffer";
  }
}

TEST(StringEdits, OnlySixBytesAreSpaceAndOnlyAToZLowerCase) {
  // The oracle is libc's classification in the C locale: exactly the six
  // bytes space, \t, \n, \v, \f and \r.
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  // Starts at 1 because a zero byte would end the text.
  for (int value = 1; value < 256; ++value) {
    char text[] = {'a', static_cast<char>(value), 'b', '\0'};
    String removed(text);
    removed.RemoveSpaces();
    bool space = std::isspace(value) != 0;
    EXPECT_EQ(removed.Length(), space ? 2 : 3) << "byte " << value;
    char edge[] = {static_cast<char>(value), '\0'};
    EXPECT_EQ(String(edge).Trim().Length(), space ? 0 : 1) << "byte " << value;
    String lowered(edge);
    lowered.ToLower();
    int expected = value >= 'A' && value <= 'Z' ? value + 32 : value;
    // Plain char may be signed, and byte 0xE9 would then read as -23 instead of 233; the cast
    // keeps both sides in 0 to 255.
    EXPECT_EQ(static_cast<unsigned char>(lowered.Text()[0]), expected) << "byte " << value;
  }
}

TEST(Compare, UnsignedBytesAndPrefixes) {
  // The results must be exactly -1, 0 or 1, not just of the right sign. "\xE9" (233) sorts after
  // "z" (122), which a signed comparison would reverse.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "abc", 0}, {"ab", "abc", -1},  {"abc", "ab", 1},  {"", "", 0},
      {"\xE9", "z", 1},  {"a\xE9", "az", 1}, {"z", "\xE9", -1}, {"abd", "abc", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compare(String(c.a), String(c.b)), c.expected) << c.a << " / " << c.b;
}

TEST(SpanOf, LeadingRunOfSetCharacters) {
  EXPECT_EQ(SpanOf(String("abc"), ""), 0);
  // c, a, b, b, a are in the set and g ends the run, giving 5; the e after it is never reached.
  EXPECT_EQ(SpanOf(String("cabbage"), "abc"), 5);
  EXPECT_EQ(SpanOf(String("abc"), "cba"), 3);
  EXPECT_EQ(SpanOf(String(""), "abc"), 0);
  EXPECT_EQ(SpanOf(String("\xE9\xE9x"), "\xE9"), 2);
}

// Every operation is applied to a String and to a model that holds the
// text and the buffer size the growth rule predicts. After each step the
// texts must agree, and a buffer the model says was reused must not move.
TEST(StringDifferential, RandomOperationSequencesMatchModel) {
  struct RandomSource {
    // The fixed seed repeats the same sequences on every run, so the sequence and step in a
    // failure message can be reproduced.
    std::mt19937 random{20261221};
    std::string Text() {
      static const char alphabet[] = " \t\nabcXYZ\x80\xE9\xFF";
      std::string text(random() % 21, ' ');
      // Leaves out the array's terminator, so no generated text contains a zero byte.
      for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
      return text;
    }
    // Gives -2 to 27: negative and zero counts as well as counts beyond the longest generated text
    // of 20 characters.
    int Count() { return static_cast<int>(random() % 30) - 2; }
    // The limit itself is a possible result, so an offset can point at the end of a text.
    size_t Offset(size_t limit) { return random() % (limit + 1); }
  } source;
  for (int sequence = 0; sequence < 300; ++sequence) {
    StringOps ops;
    String& s = ops.s;
    StringModel& model = ops.model;
    ops.otherText = source.Text();
    // Set after otherText is assigned, because the assignment may move the characters this pointer
    // refers to.
    ops.other = ops.otherText.c_str();
    for (int step = 0; step < 60; ++step) {
      const char* before = s.Text();
      int op = static_cast<int>(source.random() % StringOps::kCount);
      ops.Apply(op, source);
      // Stops at the first difference, since later steps would build on states that no longer
      // match.
      ASSERT_EQ(Bytes(s), model.text())
          << "sequence " << sequence << " step " << step << " op " << op;
      if (model.reused()) {
        ASSERT_EQ(s.Text(), before) << "buffer moved although the text fit; op " << op;
      }
      // Bounds the text's growth. Both sides are emptied together so that the model's buffer size
      // still matches the String's at the next step.
      if (model.text().size() > 400) {
        s.Empty();
        model.Empty();
      }
    }
  }
}
