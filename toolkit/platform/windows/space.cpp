// Space on Windows: the room left on a volume, as GetDiskFreeSpaceEx tells it to this user (its
// quota included).
#include <limits>

#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

Failure FreeSpace(const Text& path, long long& bytes) {
  // The call wants a directory: the one that holds a file, or the path itself.
  Text directory = path;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return AccessFailure(GetLastError(), true);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const std::size_t slash = directory.find_last_of("\\/:");
    directory = slash == Text::npos ? Text(".") : directory.substr(0, slash + 1);
  }
  ULARGE_INTEGER free{};
  if (!GetDiskFreeSpaceExA(directory.c_str(), &free, nullptr, nullptr))
    return AccessFailure(GetLastError(), true);
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  bytes = free.QuadPart > kMost ? std::numeric_limits<long long>::max()
                                : static_cast<long long>(free.QuadPart);
  return {};
}

}  // namespace toolkit::platform
