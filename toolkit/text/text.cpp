/*
 * Carries out the rules for byte strings and single-precision values. Positions, counts and codes
 * arrive as reals and pass through ToWhole before their sign or range is checked. A number read
 * from text goes through BasedValue or strtod, and both end in StoreValue, which narrows it. A
 * broken rule ends the run through FatalRunError, which does not return, so callers get no error
 * value to test.
 */
#include "toolkit/text/text.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/text/failure.h"

namespace toolkit {

int ToWhole(double x) {
  // The range is tested first, because converting a double that does not fit an int is undefined.
  if (x >= -32768.0 && x <= 32767.0 && x == static_cast<int>(x)) return static_cast<int>(x);
  // nearbyint rounds halves to even in the default rounding mode.
  const double r = std::nearbyint(x);
  // The negated test refuses a NaN too, which fails both comparisons; 32767.5 rounds to 32768 and
  // fails.
  if (!(r >= -32768.0 && r <= 32767.0)) FatalRunError("Overflow");
  return static_cast<int>(r);
}

int Length(std::string_view s) {
  return static_cast<int>(s.size());
}

Text Left(std::string_view s, double n) {
  const int count = ToWhole(n);
  if (count < 0) FatalRunError("Illegal function call");
  return Text(s.substr(0, static_cast<size_t>(count)));
}

Text Right(std::string_view s, double n) {
  const int count = ToWhole(n);
  if (count < 0) FatalRunError("Illegal function call");
  // Tested first, since the subtraction below would wrap round for a count above the size.
  if (static_cast<size_t>(count) >= s.size()) return Text(s);
  return Text(s.substr(s.size() - static_cast<size_t>(count)));
}

Text Mid(std::string_view s, double p, double n) {
  const int position = ToWhole(p);
  const int count = ToWhole(n);
  if (count < 0 || position < 1) FatalRunError("Illegal function call");
  // substr throws for a start beyond the end, so such a position is answered here.
  if (static_cast<size_t>(position) > s.size()) return Text();
  return Text(s.substr(static_cast<size_t>(position) - 1, static_cast<size_t>(count)));
}

int CharCode(std::string_view s) {
  if (s.empty()) FatalRunError("Illegal function call");
  // Through unsigned char, so that byte 0x82 gives 130 and not a negative code where char is
  // signed.
  return static_cast<unsigned char>(s[0]);
}

Text CharText(double code) {
  const int c = ToWhole(code);
  if (c < 0 || c > 255) FatalRunError("Illegal function call");
  return Text(1, static_cast<char>(c));
}

Text UpperCase(std::string_view s) {
  Text out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

Text Counted(long long count, std::string_view one, std::string_view more) {
  return std::to_string(count) + " " + Text(count == 1 ? one : more);
}

Text Join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > static_cast<size_t>(kTextLimit)) FatalRunError("Illegal function call");
  Text out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

Text NumberText(Number x) {
  if (!std::isfinite(x)) FatalRunError("Overflow");
  Text out(1, x < 0 ? '-' : ' ');
  if (x == 0) return out + "0";
  // Whole numbers below ten million, the counts and times of the programs, are their digits.
  if (std::fabs(x) < 1e7f && x == std::floor(x))
    return out + std::to_string(static_cast<long>(std::fabs(x)));

  // A float's exact decimal expansion has at most 112 significant digits; print more than that
  // so that the digits below are exact, then round half up at the seventh.
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120e", std::fabs(static_cast<double>(x)));
  Text digits;
  digits += buf[0];
  const char* p = buf + 2;
  while (*p != 'e') digits += *p++;
  int power = std::atoi(p + 1);  // power of ten of the first digit

  Text kept = digits.substr(0, 7);
  // The eighth digit alone decides. A carry runs left through the nines: 9999999 becomes 0000000,
  // gets a leading 1, loses one zero and raises the power by one.
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++kept[static_cast<size_t>(i)];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++power;
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();

  const int nd = static_cast<int>(kept.size());
  const int e = power - (nd - 1);  // power of ten of the last digit
  // e + nd equals power + 1, so ten million and above takes the exponent form. So does a last
  // digit finer than 1E-07: 0.0001 gives .0001, but 0.00012345 has e = -8 and gives 1.2345E-04.
  if (e > 7 || e < -7 || e + nd > 7) {
    out += kept[0];
    if (nd > 1) out += "." + kept.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
    return out + exponent;
  }
  if (power >= 0) {
    const int whole = power + 1;
    // Rounding can leave no fraction: 1234569.5 keeps 123457 with power 6, and the one stripped
    // zero is put back, giving 1234570.
    if (nd <= whole) return out + kept + Text(static_cast<size_t>(whole - nd), '0');
    return out + kept.substr(0, static_cast<size_t>(whole)) + "." +
           kept.substr(static_cast<size_t>(whole));
  }
  // No zero stands before the point: 0.05 has power -2, so one zero goes in behind it, giving .05.
  return out + "." + Text(static_cast<size_t>(-power - 1), '0') + kept;
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

Number StoreValue(double v) {
  // Checked before the cast, which is undefined beyond the float range; an infinity from strtod
  // fails here too.
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) FatalRunError("Overflow");
  return static_cast<Number>(v);
}

// "&H" hexadecimal, "&O" or a bare "&" octal; t starts behind the "&".
Number BasedValue(std::string_view t) {
  int base = 8;
  size_t i = 0;
  if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
    ++i;
  }
  double v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (IsDigit(c)) {
      d = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      break;
    }
    // Ends an octal number at 8 or 9, so &18 reads as 1.
    if (d >= base) break;
    v = v * base + d;
  }
  return StoreValue(v);
}

}  // namespace

Number LeadingValueOfAnyForm(std::string_view t) {
  size_t i = 0;
  // Skips blanks by moving i itself, so after a peek t[i] is the character returned; the '\0'
  // given at the end matches nothing looked for below.
  auto peek = [&]() -> char {
    while (i < t.size() && IsSpace(t[i])) ++i;
    return i < t.size() ? t[i] : '\0';
  };
  if (peek() == '&') return BasedValue(t.substr(i + 1));

  // Gather the number's characters without the blanks, then convert exactly once.
  std::string number;
  if (peek() == '+' || peek() == '-') number += t[i++];
  bool anyDigit = false;
  bool point = false;
  for (char c = peek(); IsDigit(c) || (c == '.' && !point); c = peek()) {
    if (c == '.') point = true;
    anyDigit = anyDigit || IsDigit(c);
    number += c;
    ++i;
  }
  if (!anyDigit) return 0;
  const char letter = peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    ++i;
    std::string exponent;
    if (peek() == '+' || peek() == '-') exponent += t[i++];
    bool expDigit = false;
    for (char c = peek(); IsDigit(c); c = peek()) {
      exponent += c;
      expDigit = true;
      ++i;
    }
    // A D exponent is written as e, which strtod understands. A letter without digits behind it is
    // dropped, so 1E reads as 1.
    if (expDigit) number += "e" + exponent;
  }
  return StoreValue(std::strtod(number.c_str(), nullptr));
}

Text LineNumbers(const std::vector<long long>& numbers) {
  Text text = numbers.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Of three numbers, the second gets the comma and the last the "and".
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace toolkit
