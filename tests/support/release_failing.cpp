// A close for the fault tests that fails as one on NFS or under a quota can: the file is closed,
// but for a file whose path holds the text of CLOSE_FAILS the close reports EIO (EDQUOT when
// CLOSE_FAILS_QUOTA is set). It takes the place of the toolkit's own close in the program it is
// linked into.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/platform/release.h"

namespace toolkit::platform {

int ReleaseHandle(FileHandle handle) {
  const int fd = static_cast<int>(handle);
  bool fails = false;
  if (const char* part = std::getenv("CLOSE_FAILS")) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    fails = n > 0 && std::string(path, static_cast<std::size_t>(n)).find(part) != std::string::npos;
  }
  if (close(fd) != 0) return errno;
  if (!fails) return 0;
  return std::getenv("CLOSE_FAILS_QUOTA") != nullptr ? EDQUOT : EIO;
}

}  // namespace toolkit::platform
