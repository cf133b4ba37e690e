// The count of threads in use, from CALLSTAT_THREADS or from the machine.
#include "toolkit/kernel/threads.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace toolkit {
namespace {

constexpr std::size_t kMachineMost = 8;
constexpr std::size_t kAskedMost = 64;

// The count CALLSTAT_THREADS asks for, or 0 when it is not set to a whole number from 1 to 64.
std::size_t Asked() {
  const char* asked = std::getenv("CALLSTAT_THREADS");
  if (asked == nullptr) return 0;
  const std::string_view digits(asked);
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  const auto count = static_cast<std::size_t>(std::atoi(asked));
  return count >= 1 && count <= kAskedMost ? count : 0;
}

std::size_t& Count() {
  static std::size_t count = [] {
    if (const std::size_t asked = Asked()) return asked;
    const std::size_t machine = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(machine, 1, kMachineMost);
  }();
  return count;
}

}  // namespace

std::size_t ThreadsInUse() {
  return Count();
}

void UseThreads(std::size_t threads) {
  Count() = std::max<std::size_t>(threads, 1);
}

std::size_t PartsFor(std::size_t count, std::size_t least) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1, ThreadsInUse());
}

}  // namespace toolkit
