// Space on POSIX: the room left on a file system, as statvfs tells it to a program of this user.
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {

Failure FreeSpace(const Text& path, long long& bytes) {
  struct statvfs fs {};
  if (statvfs(path.c_str(), &fs) != 0) return AccessFailure(errno, true);
  // The blocks free to an ordinary user; a file system larger than the count can hold is full
  // enough for any night.
  const unsigned long long blocks = fs.f_bavail, size = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  bytes = size != 0 && blocks > kMost / size ? std::numeric_limits<long long>::max()
                                             : static_cast<long long>(blocks * size);
  return {};
}

}  // namespace toolkit::platform
