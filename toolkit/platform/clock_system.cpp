// Today's date from the system clock, in local time: the program's only reading of the clock.
// Tests and --today fix the date through FixToday (program/system.h) instead.
#include <ctime>

#include "toolkit/platform/platform.h"

namespace toolkit::platform {

void SystemDate(int& year, int& month, int& day) {
  LocalDate(std::time(nullptr), year, month, day);
}

}  // namespace toolkit::platform
