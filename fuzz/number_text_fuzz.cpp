// NumberText over every single-precision value (the input's first four bytes are its bits),
// against a model built from the value's exact decimal expansion: a blank or "-", seven
// significant digits rounded half up, trailing zeros dropped, and the plain form while the
// digits stay within seven places of the point, else the exponent form. A whole number below
// ten million is its digits and reads back through LeadingValue as the same number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support.h"
#include "toolkit/text/text.h"

namespace {

using namespace toolkit;

std::string Expected(float x) {
  std::string out = std::signbit(x) && x != 0 ? "-" : " ";
  if (x == 0) return out + "0";
  // Every digit of a float's decimal expansion: at most 112 significant ones.
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.130e", std::fabs(static_cast<double>(x)));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, std::strchr(exact, 'e'));
  int power = std::atoi(std::strchr(exact, 'e') + 1);
  const bool up = digits[7] >= '5';
  std::string kept = digits.substr(0, 7);
  if (up) {
    // Add one in the seventh place, working on the number as a decimal string.
    int i = 6;
    for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
    if (i < 0) {
      kept = "1" + kept.substr(0, 6);
      ++power;
    } else {
      ++kept[static_cast<size_t>(i)];
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);
  const int nd = static_cast<int>(kept.size());
  if (power + 1 > 7 || power - nd + 1 < -7) {
    out += kept.substr(0, 1);
    if (nd > 1) out += "." + kept.substr(1);
    char e[8];
    std::snprintf(e, sizeof e, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
    return out + e;
  }
  if (power < 0) return out + "." + std::string(static_cast<size_t>(-power - 1), '0') + kept;
  if (nd <= power + 1) return out + kept + std::string(static_cast<size_t>(power + 1 - nd), '0');
  return out + kept.substr(0, static_cast<size_t>(power + 1)) + "." +
         kept.substr(static_cast<size_t>(power + 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t bits = 0;
  std::memcpy(&bits, data, std::min<size_t>(size, 4));
  float x;
  std::memcpy(&x, &bits, 4);

  Text text;
  const auto failure = fuzzing::RunProgram([&] { text = NumberText(x); });
  if (!std::isfinite(x)) {
    if (failure != "Overflow") fuzzing::Finding("a value that is not finite did not give Overflow");
    return 0;
  }
  if (failure) fuzzing::Finding("NumberText failed with " + *failure);
  const std::string expected = Expected(x);
  if (text != expected)
    fuzzing::Finding("NumberText gave \"" + text + "\", not \"" + expected + "\"");

  // Whole numbers below ten million: their digits, read back as the same number.
  const float whole = std::trunc(x);
  if (std::fabs(whole) < 1e7f) {
    Text wholeText;
    Number back = 0;
    if (fuzzing::RunProgram([&] {
          wholeText = NumberText(whole);
          back = LeadingValue(wholeText);
        })) {
      fuzzing::Finding("a whole number failed");
    }
    const std::string digits = std::to_string(static_cast<long>(std::fabs(whole)));
    if (wholeText != (whole < 0 ? "-" : " ") + digits)
      fuzzing::Finding("whole number text " + wholeText);
    if (back != whole) fuzzing::Finding("whole number " + wholeText + " does not read back");
  }
  return 0;
}
