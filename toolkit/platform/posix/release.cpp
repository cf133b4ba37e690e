// The system's own close of a file on POSIX systems. It stands in a file of its own, in the
// toolkit library, so that a test build can link a close that fails in its place (no file
// system at hand makes close() fail, as NFS or a quota can).
#include "toolkit/platform/release.h"

#include <unistd.h>

#include <cerrno>

namespace toolkit::platform {

int ReleaseHandle(FileHandle handle) {
  // After a close that was interrupted the descriptor is gone all the same: no second close.
  if (close(static_cast<int>(handle)) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace toolkit::platform
