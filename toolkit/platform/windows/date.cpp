// The date on Windows: a moment of the system clock in the local calendar.
#include <ctime>

#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

void LocalDate(std::time_t moment, int& year, int& month, int& day) {
  std::tm local{};
  localtime_s(&local, &moment);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

}  // namespace toolkit::platform
