// Today's date from the system clock, in local time. The program's only reading of the clock, in
// a file of its own so that tests can link a fixed date (tests/support/clock_fixed.cpp) instead.
#include <ctime>

#include "toolkit/platform/platform.h"

namespace toolkit::platform {

void SystemDate(int& year, int& month, int& day) {
  LocalDate(std::time(nullptr), year, month, day);
}

}  // namespace toolkit::platform
