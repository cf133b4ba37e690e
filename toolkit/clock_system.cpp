// Today's date from the system clock, in local time.
#include <ctime>

#include "toolkit/platform.h"

namespace toolkit::platform {

void SystemDate(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

}  // namespace toolkit::platform
