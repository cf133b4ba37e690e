// LeadingValue over arbitrary texts, against the properties the toolkit promises: blanks, tabs,
// line feeds and carriage returns count for nothing outside a "&" number; whatever follows the
// number changes nothing; a run of up to seven digits is that whole number; the value is the
// nearest single-precision number to the decimal read, and "Overflow" comes exactly when it
// does not fit one. The value's text from NumberText reads back within its seven digits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support.h"
#include "toolkit/text/text.h"

namespace {

using namespace toolkit;

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal notation at the start of a text without blanks, as strtod reads it; nothing for
// a "&" number, which `Based` reads.
std::string Notation(const std::string& t) {
  size_t i = 0;
  std::string n;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) n += t[i++];
  bool digit = false, point = false;
  while (i < t.size() && (Digit(t[i]) || (t[i] == '.' && !point))) {
    point = point || t[i] == '.';
    digit = digit || Digit(t[i]);
    n += t[i++];
  }
  if (!digit) return "0";
  if (i < t.size() && std::string("EeDd").find(t[i]) != std::string::npos) {
    ++i;
    std::string e;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) e += t[i++];
    bool any = false;
    while (i < t.size() && Digit(t[i])) {
      e += t[i++];
      any = true;
    }
    if (any) n += "e" + e;
  }
  return n;
}

// The value of a "&" number; t starts behind the "&".
double Based(const std::string& t) {
  const char letter = t.empty() ? '\0' : static_cast<char>(t[0] | 0x20);  // in lower case
  const int base = letter == 'h' ? 16 : 8;
  double v = 0;
  for (size_t i = letter == 'h' || letter == 'o' ? 1 : 0; i < t.size(); ++i) {
    const char c = t[i];
    const int d = Digit(c)                 ? c - '0'
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                           : 99;
    if (d >= base) break;
    v = v * base + d;
  }
  return v;
}

// The value LeadingValue must give, in double precision, before it is stored as a float.
double Expected(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && Blank(t[i])) ++i;
  if (i < t.size() && t[i] == '&') return Based(t.substr(i + 1));
  std::string packed;
  for (char c : t) {
    if (!Blank(c)) packed += c;
  }
  return std::strtod(Notation(packed).c_str(), nullptr);
}

// LeadingValue, or nothing when it failed; any failure other than "Overflow" is a finding.
std::optional<Number> Value(const std::string& t) {
  std::optional<Number> v;
  const auto failure = fuzzing::RunProgram([&] { v = LeadingValue(t); });
  if (failure && *failure != "Overflow") fuzzing::Finding("LeadingValue failed with " + *failure);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string t(reinterpret_cast<const char*>(data), size);
  const std::optional<Number> v = Value(t);
  const double expected = Expected(t);
  const bool fits = std::fabs(expected) <= static_cast<double>(FLT_MAX);
  if (v.has_value() != fits)
    fuzzing::Finding(fits ? "Overflow for a value that fits" : "no Overflow for " + t);
  if (!v) return 0;
  if (*v != static_cast<Number>(expected))
    fuzzing::Finding("value differs from the notation's nearest float");

  // Whatever follows the number changes nothing.
  if (Value(t + ":" + t) != v) fuzzing::Finding("a character behind the number changed it");

  // Up to seven digits alone are that whole number exactly.
  std::string digits;
  for (char c : t) {
    if (!Blank(c)) digits += c;
  }
  if (!digits.empty() && digits.size() <= 7 &&
      digits.find_first_not_of("0123456789") == std::string::npos &&
      *v != static_cast<Number>(std::atoi(digits.c_str()))) {
    fuzzing::Finding("a run of digits is not its whole number");
  }

  // The value's own text reads back within half a unit of its seventh digit.
  if (std::isfinite(*v)) {
    Text text;
    if (fuzzing::RunProgram([&] { text = NumberText(*v); }))
      fuzzing::Finding("NumberText failed on a finite value");
    const std::optional<Number> back = Value(text);
    if (!back) fuzzing::Finding("NumberText gave a text that overflows: " + text);
    const double error = std::fabs(static_cast<double>(*back) - static_cast<double>(*v));
    if (error > 6e-7 * std::fabs(static_cast<double>(*v)) + 1e-44) {
      fuzzing::Finding("NumberText " + text + " does not read back near its value");
    }
  }
  return 0;
}
