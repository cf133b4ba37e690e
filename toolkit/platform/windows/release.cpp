// The system's own close of a file on Windows. It stands in a file of its own, in the toolkit
// library, so that a test build can link a close that fails in its place.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include "toolkit/platform/release.h"

#include <windows.h>

namespace toolkit::platform {

int ReleaseHandle(FileHandle handle) {
  if (CloseHandle(reinterpret_cast<HANDLE>(handle))) return 0;
  return static_cast<int>(GetLastError());
}

}  // namespace toolkit::platform
