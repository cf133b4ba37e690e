// A clock for tests: the date comes from FIXED_TODAY ("YYYY-MM-DD"); without it, 1993-12-21.
#include <cstdio>
#include <cstdlib>

#include "toolkit/platform/platform.h"

namespace toolkit::platform {

void SystemDate(int& year, int& month, int& day) {
  year = 1993;
  month = 12;
  day = 21;
  if (const char* fixed = std::getenv("FIXED_TODAY"))
    std::sscanf(fixed, "%d-%d-%d", &year, &month, &day);
}

}  // namespace toolkit::platform
