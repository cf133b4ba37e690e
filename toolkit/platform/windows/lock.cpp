// The lock on Windows: the system's exclusive lock (LockFileEx) on the board's lock file, and the
// line naming its holder.
#include <string>

#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

Failure LockFile(const Text& path, const Text& holder, FileHandle& handle, bool& held,
                 Text& other) {
  held = false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {"Path/File access error", "a folder of that name stands in its place"};
  bool writable = true;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A lock file that another user made: it still locks when it can only be read.
    writable = false;
    h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Where no file stands, why it could not be made tells more than that it is missing.
      const DWORD again = GetLastError();
      return AccessFailure(again == ERROR_FILE_NOT_FOUND ? error : again, false);
    }
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return {"Path/File access error", "not a regular file"};
  }
  // Windows keeps others from reading a locked range, so the lock lies far behind the holder's
  // line, which stays readable.
  OVERLAPPED place{};
  place.OffsetHigh = 1;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    const DWORD error = GetLastError();
    held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (held) {
      char data[200];
      DWORD n = 0;
      if (!::ReadFile(h, data, sizeof data, &n, nullptr)) n = 0;
      const Text text(data, n);
      other = text.substr(0, text.find_first_of("\r\n"));
    }
    CloseHandle(h);
    return held ? Failure() : Failed(error, "Path/File access error");
  }
  if (writable && !holder.empty()) {
    // Written before the cut, so that a reader never finds the file empty while it is held.
    const Text line = holder + " " + std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD n = 0;
    if (::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) &&
        n == line.size()) {
      SetEndOfFile(h);
    }
  }
  handle = reinterpret_cast<FileHandle>(h);
  return {};
}

void UnlockFile(const Text& path, FileHandle handle) {
  // Removed while the lock is held: the name goes when the handle closes.
  DeleteFileA(path.c_str());
  CloseHandle(AsHandle(handle));
}

}  // namespace toolkit::platform
