/*
 * Turns the end of a terminal's escape sequence into a PC keyboard scan code: the final byte
 * decides alone, except that "~" leaves the choice to the number in the parameters; 0 means no
 * key.
 */
#include "toolkit/keys.h"

#include <charconv>

namespace toolkit {

unsigned char ScanCodeOfSequence(unsigned char introducer, std::string_view params,
                                 unsigned char final) {
  switch (final) {
    case 'A':
      return 72;  // arrows, home and end
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;  // F1 to F4
    case 'Q':
      return 60;
    case 'R':
      // After "[" a final R is also the terminal's cursor position report, so only the "O" form
      // counts as F3.
      return introducer == 'O' ? 61 : 0;
    case 'S':
      return 62;
    case '~':
      break;
    default:
      return 0;
  }
  int number = 0;
  // Reading stops at the first non-digit, so "15;5" gives 15, and then 63; empty or overflowing
  // parameters leave 0, which matches no key.
  std::from_chars(params.data(), params.data() + params.size(), number);
  if (number >= 11 && number <= 15)
    return static_cast<unsigned char>(59 + number - 11);  // F1 to F5
  if (number >= 17 && number <= 21)
    return static_cast<unsigned char>(64 + number - 17);  // F6 to F10
  switch (number) {
    case 1:
    case 7:
      return 71;
    case 2:
      return 82;
    case 3:
      return 83;
    case 4:
    case 8:
      return 79;
    case 5:
      return 73;
    case 6:
      return 81;
    case 23:
      return 133;
    case 24:
      return 134;
    default:
      return 0;
  }
}

}  // namespace toolkit
