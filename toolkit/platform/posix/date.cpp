// The date on POSIX: a moment of the system clock in the local calendar.
#include <ctime>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {

void LocalDate(std::time_t moment, int& year, int& month, int& day) {
  std::tm local{};
  localtime_r(&moment, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

}  // namespace toolkit::platform
