// The failures of the seam on POSIX: a system error code as the failure report's text, with the
// system's own words for it.
#include <cerrno>
#include <cstring>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {

Failure Failed(int error, const char* message) {
  return {message, std::strerror(error)};
}

Failure AccessFailure(int error, bool reading) {
  switch (error) {
    case ENOENT:
      return Failed(error, reading ? "File not found" : "Path not found");
    case ENOTDIR:
      return Failed(error, "Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
      return Failed(error, "Permission denied");
    case EMFILE:
    case ENFILE:
      return Failed(error, "Too many files");
    case ENAMETOOLONG:
    case EILSEQ:
      return Failed(error, "Bad file name");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failed(error, "Disk full");
    default:
      return Failed(error, "Path/File access error");
  }
}

Failure DeviceFailure(int error) {
  return Failed(error, "Device I/O error");
}

Failure WriteFailure(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return Failed(error, "Disk full");
  if (error == EACCES || error == EPERM) return Failed(error, "Permission denied");
  return Failed(error, "Device I/O error");
}

}  // namespace toolkit::platform
