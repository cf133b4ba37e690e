// The failures of the seam on Windows: a system error code as the failure report's text, with
// the system's own words for it.
#include <string>

#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

Failure Failed(DWORD error, const char* message) {
  char* words = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&words), 0, nullptr);
  Text reason(words != nullptr ? words : "", n);
  if (words != nullptr) LocalFree(words);
  // The system's messages end in a full stop and a line end; the standard-error line has its own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return {message, reason};
}

Failure DeviceFailure(DWORD error) {
  return Failed(error, "Device I/O error");
}

Failure WriteFailure(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return Failed(error, "Disk full");
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
    return Failed(error, "Permission denied");
  return Failed(error, "Device I/O error");
}

Failure AccessFailure(DWORD error, bool reading) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return Failed(error, reading ? "File not found" : "Path not found");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Failed(error, "Path not found");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return Failed(error, "Permission denied");
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failed(error, "Too many files");
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Failed(error, "Bad file name");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failed(error, "Disk full");
    default:
      return Failed(error, "Path/File access error");
  }
}

}  // namespace toolkit::platform
