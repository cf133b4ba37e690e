// Texts and numbers: the byte strings and single-precision values both programs work with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// A text is a sequence of 0 to 32767 bytes; no character set conversion happens anywhere.
using Text = std::string;
// Every numeric value of the programs is a single-precision real.
using Number = float;

// The longest text there can be.
inline constexpr int kTextLimit = 32767;

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, -2.5 -> -2).
// Fails with "Overflow" when the result lies outside -32768 to 32767.
int ToWhole(double x);

// The number of bytes of s.
int Length(std::string_view s);

// The first n bytes of s (all of s when n >= Length). Fails with "Illegal function call" for n < 0.
Text Left(std::string_view s, double n);

// The last n bytes of s (all of s when n >= Length). Fails with "Illegal function call" for n < 0.
Text Right(std::string_view s, double n);

// n bytes of s from position p (1-based), fewer at the end of s, empty when p is past it.
// Fails with "Illegal function call" for n < 0 or p < 1.
Text Mid(std::string_view s, double p, double n);

// The code (0 to 255) of the first byte of s. Fails with "Illegal function call" when s is empty.
int CharCode(std::string_view s);

// The one-byte text of a code. Fails with "Illegal function call" outside 0 to 255.
Text CharText(double code);

// s with a-z replaced by A-Z; every other byte unchanged.
Text UpperCase(std::string_view s);

// a followed by b. Fails with "Illegal function call" when the result would exceed 32767 bytes.
Text Join(std::string_view a, std::string_view b);

// The count and the word that agrees with it, for the operator's messages: "1 line", "3 lines";
// `one` after a count of 1, `more` after any other.
Text Counted(long long count, std::string_view one, std::string_view more);

// The text of x: a blank or "-", then at most 7 significant digits rounded half up from the
// exact value, in plain or exponent form (" 5", "-.25", " 1.234568E+07"). Fails with
// "Overflow" for a value that is not finite.
Text NumberText(Number x);

// LeadingValue for any text, plain whole numbers included.
Number LeadingValueOfAnyForm(std::string_view t);

// The number written at the start of t, 0 when there is none ("1 2:3" -> 12, "2E3" -> 2000,
// "&H1F" -> 31). Fails with "Overflow" when it does not fit a single-precision number.
inline Number LeadingValue(std::string_view t) {
  // The common case without a call: blanks, an optional sign and at most 15 digits with blanks
  // among them, followed by something that cannot continue a number.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t i = 0;
  while (i < t.size() && space(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long whole = 0;
  int digits = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return LeadingValueOfAnyForm(t);
      whole = whole * 10 + (c - '0');
    } else if (!space(c)) {
      if (c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd') return LeadingValueOfAnyForm(t);
      break;
    }
  }
  if (digits == 0) return LeadingValueOfAnyForm(t);
  return negative ? -static_cast<Number>(whole) : static_cast<Number>(whole);
}

// "line 3", or "lines 3, 7 and 12": line numbers, in the order given, for a message. The numbers
// must not be empty.
Text LineNumbers(const std::vector<long long>& numbers);

// The greatest whole number not above x.
inline Number Floor(Number x) {
  // A float of 2^23 or more is whole already; below it, the truncated value corrects downwards.
  if (!(x < 8388608.0f && x > -8388608.0f)) return x;
  const Number t = static_cast<Number>(static_cast<int>(x));
  return t > x ? t - 1 : t;
}

}  // namespace toolkit
