// Texts and numbers: whole-number rounding, substrings, character codes, number texts and the
// reading of a number at the start of a text; code page 437 in Unicode.
#include "toolkit/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "child.h"
#include "toolkit/text/cp437.h"

namespace {

using toolkit::Number;
using toolkit::Text;

// A tie goes to the even whole number, so 2.5 gives 2 while 3.5 gives 4. The range applies to the
// rounded result, not to the argument: -32768.5 ties to the even -32768 and passes, whereas
// 32767.5 would tie to 32768 and is among the failing values further down.
TEST(ToWhole, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    double x;
    int whole;
  } cases[] = {{2.5, 2},          {3.5, 4},         {-2.5, -2},
               {-3.5, -4},        {0.5, 0},         {-0.5, 0},
               {1.5, 2},          {2.4, 2},         {2.6, 3},
               {-2.6, -3},        {0, 0},           {32767, 32767},
               {32767.4, 32767},  {-32768, -32768}, {-32768.5, -32768},
               {-32768.4, -32768}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::ToWhole(c.x), c.whole) << c.x;
}

TEST(Length, CountsBytes) {
  EXPECT_EQ(toolkit::Length(""), 0);
  EXPECT_EQ(toolkit::Length("abc"), 3);
  // The explicit length keeps the zero byte in the text; built from the bare literal, the string
  // would end after "a".
  EXPECT_EQ(toolkit::Length(std::string("a\0\xff", 3)), 3);
}

TEST(Substrings, ShortTextsGiveThePartThatExists) {
  // Counts and positions are rounded like ToWhole before use: 0.5 and -0.5 both become 0 and give
  // the empty text, 1.5 and 2.5 both become 2. Mid counts positions from 1, so ("ABC", 2.5, 2.5)
  // takes two bytes from the second and gives "BC". A position past the end is allowed and yields
  // nothing.
  const struct {
    char which;  // 'L'eft, 'R'ight, 'M'id
    const char* s;
    double p, n;  // p only for Mid
    const char* result;
  } cases[] = {
      {'L', "ABC", 0, 0, ""},       {'L', "ABC", 0, 2, "AB"},  {'L', "ABC", 0, 3, "ABC"},
      {'L', "ABC", 0, 5, "ABC"},    {'L', "", 0, 1, ""},       {'L', "ABC", 0, 1.5, "AB"},
      {'L', "ABC", 0, 2.5, "AB"},   {'L', "ABC", 0, 0.5, ""},  {'L', "ABC", 0, -0.5, ""},
      {'R', "ABC", 0, 0, ""},       {'R', "ABC", 0, 2, "BC"},  {'R', "ABC", 0, 3, "ABC"},
      {'R', "ABC", 0, 5, "ABC"},    {'R', "", 0, 2, ""},       {'R', "ABC", 0, 1.5, "BC"},
      {'M', "ABC", 5, 2, ""},       {'M', "ABC", 2, 10, "BC"}, {'M', "ABC", 4, 1, ""},
      {'M', "ABC", 3, 1, "C"},      {'M', "ABC", 1, 0, ""},    {'M', "ABC", 2, 1, "B"},
      {'M', "ABC", 1, 3, "ABC"},    {'M', "", 1, 1, ""},       {'M', "ABC", 1.5, 1, "B"},
      {'M', "ABC", 2.5, 2.5, "BC"}, {'M', "ABC", 5, 0, ""},
  };
  for (const auto& c : cases) {
    const Text got = c.which == 'L'   ? toolkit::Left(c.s, c.n)
                     : c.which == 'R' ? toolkit::Right(c.s, c.n)
                                      : toolkit::Mid(c.s, c.p, c.n);
    EXPECT_EQ(got, c.result) << c.which << "(\"" << c.s << "\", " << c.p << ", " << c.n << ")";
  }
}

TEST(Substrings, KeepEveryByte) {
  // Zero, 0x1A, 0xFF and line-end bytes must pass through as ordinary data. The table above can't
  // hold such a case, since its const char* texts stop at a zero byte.
  const std::string s("\0\x1a\xff\r\n", 5);
  EXPECT_EQ(toolkit::Left(s, 2), std::string("\0\x1a", 2));
  EXPECT_EQ(toolkit::Right(s, 3), "\xff\r\n");
  EXPECT_EQ(toolkit::Mid(s, 1, 1), std::string(1, '\0'));
}

TEST(CharacterCodes, CodeOfTheFirstByte) {
  EXPECT_EQ(toolkit::CharCode("A"), 65);
  EXPECT_EQ(toolkit::CharCode("ab"), 97);
  // The byte counts as unsigned: a signed char would give -1 here.
  EXPECT_EQ(toolkit::CharCode("\xff"), 255);
  EXPECT_EQ(toolkit::CharCode(std::string("\0x", 2)), 0);
  for (int code = 0; code < 256; ++code) {
    // All 256 codes must survive the round trip. The size is asserted before CharCode runs because
    // an empty text would make CharCode end the whole test process.
    const Text t = toolkit::CharText(code);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(toolkit::CharCode(t), code);
  }
  // The code is rounded before its range is checked: 255.4 becomes 255 and -0.5 becomes 0, both
  // valid, while 255.5 ties to 256 and fails in the later test.
  EXPECT_EQ(toolkit::CharText(255.4), "\xff");
  EXPECT_EQ(toolkit::CharText(-0.5), std::string(1, '\0'));
}

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(toolkit::UpperCase("abc xyz"), "ABC XYZ");
  EXPECT_EQ(toolkit::UpperCase("Mixed Case 123"), "MIXED CASE 123");
  // The neighbours of the letters ("@", "[", "`", "{") and bytes above 127 stay.
  EXPECT_EQ(toolkit::UpperCase("@[`{a1!z\xe4\xfc"), "@[`{A1!Z\xe4\xfc");
  // A zero byte doesn't end the conversion; the letter behind it is still raised.
  EXPECT_EQ(toolkit::UpperCase(std::string("\0a", 2)), std::string("\0A", 2));
  EXPECT_EQ(toolkit::UpperCase(""), "");
}

TEST(Join, UpToTheTextLimit) {
  EXPECT_EQ(toolkit::Join("", ""), "");
  EXPECT_EQ(toolkit::Join("ab", "cd"), "abcd");
  // 32000 + 767 = 32767 bytes is the longest text allowed; one byte more fails, as the later Join
  // test shows.
  EXPECT_EQ(toolkit::Join(std::string(32000, 'a'), std::string(767, 'b')).size(), 32767u);
}

TEST(Counted, OnlyACountOfOneTakesTheSingular) {
  // The caller supplies both complete phrases, so words other than the noun may differ too.
  EXPECT_EQ(toolkit::Counted(1, "line ends", "lines end"), "1 line ends");
  EXPECT_EQ(toolkit::Counted(0, "problem", "problems"), "0 problems");
  EXPECT_EQ(toolkit::Counted(2, "user", "users"), "2 users");
  EXPECT_EQ(toolkit::Counted(-1, "call", "calls"), "-1 calls");
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and wrongly take the singular, so the
  // count must stay 64 bits wide throughout.
  EXPECT_EQ(toolkit::Counted(4294967297LL, "call", "calls"), "4294967297 calls");
}

// A value that isn't negative gets a blank where the minus sign would stand, and no zero is
// written before the point. Plain form is kept while seven digits before the point or seven
// decimals are enough: .0123 stays plain, but 0.01234567 would need eight decimals and becomes
// 1.234567E-02.
TEST(NumberText, SevenDigitsRoundedHalfUpInPlainOrExponentForm) {
  const struct {
    Number x;
    const char* text;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {5.0f, " 5"},
      {-12.0f, "-12"},
      {1200.0f, " 1200"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {12.5f, " 12.5"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {-0.25f, "-.25"},
      {0.000001f, " .000001"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {0.00000001f, " 1E-08"},
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {123456.7f, " 123456.7"},
      {100.0f, " 100"},
      {-1.0f, "-1"},
      // Halves of the seventh digit go up, also for an even digit and below zero.
      {1234567.5f, " 1234568"},
      {1234566.5f, " 1234567"},
      {-1234566.5f, "-1234567"},
      {8388607.5f, " 8388608"},
      {16777216.0f, " 1.677722E+07"},
      {99999992.0f, " 9.999999E+07"},
      {-3.4028235e38f, "-3.402823E+38"},
      {1.5e-39f, " 1.5E-39"},
      {0.0123f, " .0123"},
      {0.01234567f, " 1.234567E-02"},
      {1234.567f, " 1234.567"},
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit::NumberText(c.x), c.text) << c.text;
}

// Rounding up 9.999999|68 gives 10.000000, which must be written as 1 with the exponent raised by
// one; otherwise the mantissa would have two digits before the point.
TEST(NumberText, ACarryThroughSevenNinesMovesToTheNextPower) {
  // Each float lies just below a power of ten, its eighth digit 5 or more.
  EXPECT_EQ(toolkit::NumberText(9.999999682655225e-23f), " 1E-22");
  EXPECT_EQ(toolkit::NumberText(-9.99999950273831e-33f), "-1E-32");
  EXPECT_EQ(toolkit::NumberText(1e38f), " 1E+38");  // 9.99999968E+37 in the float
  // Below the halfway mark the nines stay.
  EXPECT_EQ(toolkit::NumberText(std::nextafter(10.0f, 0.0f)), " 9.999999");
  // The next float above .001 is about 1.00000016E-03; its seven digits are 1.000000, and the
  // trailing zeros are dropped.
  EXPECT_EQ(toolkit::NumberText(std::nextafter(1e-3f, 1.0f)), " .001");
}

TEST(LeadingValue, ReadsTheNumberAtTheStart) {
  // Blanks, tabs and line ends are skipped even between digits, so "4 2" reads as 42 and "2 E 3"
  // as 2000. An exponent without digits counts as none. After "&" this doesn't hold: "& 17" and
  // "&H 1F" give 0. "&H" starts hexadecimal, "&O" or a bare "&" octal, so "&18" stops before the 8
  // and gives 1.
  const struct {
    const char* t;
    double value;
  } cases[] = {
      {"", 0},           {"abc", 0},      {"-", 0},           {".", 0},
      {"   ", 0},        {"+", 0},        {"-.", 0},          {"42", 42},
      {"  42", 42},      {"4 2", 42},     {"1 2:3", 12},      {"12:30", 12},
      {"07", 7},         {"3-14-95", 3},  {"+5", 5},          {"-5", -5},
      {"- 5", -5},       {"+-5", 0},      {"\t\r\n7", 7},     {"7\t\r\n8", 78},
      {".5", 0.5},       {"-.25", -0.25}, {"5.", 5},          {"1.2.3", 1.2},
      {"1..5", 1},       {"2E", 2},       {"2E3", 2000},      {"2e3", 2000},
      {"2D3", 2000},     {"2d3", 2000},   {"2E+3", 2000},     {"2E-3", 0.002},
      {"2E+", 2},        {"2E-x", 2},     {"2 E 3", 2000},    {"1.5D-1", 0.15},
      {"12E3.5", 12000}, {"5+3", 5},      {"5-3", 5},         {"12abc", 12},
      {"1,000", 1},      {"0", 0},        {"-0", 0},          {"16777217", 16777216},
      {"&H1F", 31},      {"&h1f", 31},    {"  &H1F", 31},     {"&HFF", 255},
      {"&H", 0},         {"&Hg", 0},      {"&H 1F", 0},       {"&O17", 15},
      {"&o17", 15},      {"&17", 15},     {"&18", 1},         {"&8", 0},
      {"& 17", 0},       {"&", 0},        {"&H10000", 65536},
  };
  for (const auto& c : cases) {
    // The expected value is narrowed to single precision as well, since decimals such as 0.002
    // have no exact form and would differ from their double.
    EXPECT_EQ(toolkit::LeadingValue(c.t), static_cast<Number>(c.value)) << "\"" << c.t << "\"";
  }
}

TEST(Floor, RoundsTowardsMinusInfinity) {
  // Negative fractions tell this from cutting off the decimals: -0.1 must give -1, not 0.
  const struct {
    Number x, floor;
  } cases[] = {{2.7f, 2}, {-2.5f, -3}, {-3, -3}, {0, 0}, {-0.1f, -1}, {3, 3}, {0.999f, 0}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::Floor(c.x), c.floor) << c.x;
}

// Failures end the process: they are run in death-test children.

using child::Fails;

TEST(ToWhole, OutsideTheWholeNumberRangeFails) {
  // 32767.5 ties to 32768 and -32768.6 rounds to -32769, each just outside. NAN compares false
  // with everything, so a check for "too small or too large" alone would let it through.
  for (double x : {32767.5, 32768.0, -32768.6, -32769.0, 1e10, static_cast<double>(NAN)}) {
    EXPECT_TRUE(Fails([x] { toolkit::ToWhole(x); }, "Overflow")) << x;
  }
}

TEST(Substrings, NegativeCountOrPositionBelowOneFails) {
  EXPECT_TRUE(Fails([] { toolkit::Left("ABC", -1); }, "Illegal function call"));
  // -0.6 rounds to -1 and fails, where -0.5 rounds to 0 and is accepted above.
  EXPECT_TRUE(Fails([] { toolkit::Left("ABC", -0.6); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::Right("ABC", -1); }, "Illegal function call"));
  // The count is checked even when the text is empty and nothing could be taken.
  EXPECT_TRUE(Fails([] { toolkit::Right("", -1); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::Mid("ABC", 0, 1); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::Mid("ABC", 0.4, 1); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::Mid("ABC", -3, 1); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::Mid("ABC", 1, -1); }, "Illegal function call"));
  // Past the end of the text the position still must be valid and the count not negative.
  EXPECT_TRUE(Fails([] { toolkit::Mid("ABC", 9, -1); }, "Illegal function call"));
  // 40000 isn't a whole number in range, so the conversion fails with its own message before the
  // count is looked at.
  EXPECT_TRUE(Fails([] { toolkit::Left("ABC", 40000); }, "Overflow"));
}

TEST(CharacterCodes, OutsideTheRangeFails) {
  EXPECT_TRUE(Fails([] { toolkit::CharCode(""); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::CharText(-1); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::CharText(256); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { toolkit::CharText(255.5); }, "Illegal function call"));
}

TEST(NumberText, ValuesThatAreNotFiniteFail) {
  EXPECT_TRUE(Fails([] { toolkit::NumberText(INFINITY); }, "Overflow"));
  EXPECT_TRUE(Fails([] { toolkit::NumberText(NAN); }, "Overflow"));
}

TEST(Join, OverTheTextLimitFails) {
  // 32000 + 768 = 32768, one byte over the limit.
  EXPECT_TRUE(Fails([] { toolkit::Join(std::string(32000, 'a'), std::string(768, 'b')); },
                    "Illegal function call"));
  // The limit also holds when one side is empty and the other would merely be passed on.
  EXPECT_TRUE(Fails([] { toolkit::Join("", std::string(32768, 'b')); }, "Illegal function call"));
}

TEST(LeadingValue, ValuesBeyondSinglePrecisionFail) {
  EXPECT_TRUE(Fails([] { toolkit::LeadingValue("1E39"); }, "Overflow"));
  // -1D99 would fit a double, but the result is single precision, so a D exponent widens nothing.
  EXPECT_TRUE(Fails([] { toolkit::LeadingValue("-1D99"); }, "Overflow"));
  EXPECT_TRUE(Fails([] { toolkit::LeadingValue(std::string(40, '9')); }, "Overflow"));
}

TEST(Cp437, HighBytesAreTheDosGlyphs) {
  const struct {
    unsigned char byte;
    char32_t code_point;
    const char* utf8;
  } cases[] = {{0x41, U'A', "A"}, {0x7F, 0x7F, "\x7f"}, {0x80, U'Ç', "Ç"},     {0x82, U'é', "é"},
               {0x9E, U'₧', "₧"}, {0xB0, U'░', "░"},    {0xB3, U'│', "│"},     {0xC4, U'─', "─"},
               {0xDB, U'█', "█"}, {0xDF, U'▀', "▀"},    {0xE1, U'ß', "ß"},     {0xE6, U'µ', "µ"},
               {0xF9, U'∙', "∙"}, {0xFE, U'■', "■"},    {0xFF, 0xA0, "\u00a0"}};
  for (const auto& c : cases) {
    // The cast to int makes a failure print the byte as a number instead of a raw character.
    EXPECT_EQ(toolkit::Cp437CodePoint(c.byte), c.code_point) << int{c.byte};
    EXPECT_EQ(toolkit::Cp437Utf8(c.byte), c.utf8) << int{c.byte};
  }
}

// Each byte's UTF-8 form, decoded here on its own, gives back its code point, and no two bytes
// share one: a slip in the table or in the encoding shows as a mismatch or a duplicate.
TEST(Cp437, EveryByteIsWellFormedUtf8OfItsOwnCodePoint) {
  std::set<char32_t> seen;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string_view form = toolkit::Cp437Utf8(byte);
    ASSERT_FALSE(form.empty()) << b;
    const auto lead = static_cast<unsigned char>(form[0]);
    // The lead byte tells the length of the sequence. Three bytes reach U+FFFF, so a four-byte
    // form would fail the size check that follows. That check also keeps form[i] below within
    // bounds.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    ASSERT_EQ(form.size(), length) << b;
    char32_t decoded = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(form[i]);
      ASSERT_EQ(next & 0xC0, 0x80) << b;
      // Each following byte adds six bits. For the full block, E2 96 88: 0x02, then 0x96, then
      // 0x2588.
      decoded = (decoded << 6) | (next & 0x3F);
    }
    EXPECT_EQ(decoded, toolkit::Cp437CodePoint(byte)) << b;
    // This works in both directions: the lower 128 bytes must map to themselves, and no higher
    // byte may.
    EXPECT_EQ(b < 128, decoded == static_cast<char32_t>(b)) << b;
    EXPECT_TRUE(seen.insert(decoded).second) << b;
  }
}

TEST(Cp437, TextKeepsAsciiAndReplacesHighBytes) {
  EXPECT_EQ(toolkit::Cp437ToUtf8(""), "");
  // A hex escape takes in every hex digit behind it; here each one is followed by a blank, an "l"
  // or a backslash, so it ends where it should.
  EXPECT_EQ(toolkit::Cp437ToUtf8("Ren\x82 M\x81ller \xb3\xdb\r\n"), "René Müller │█\r\n");
  EXPECT_EQ(toolkit::Cp437ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
