// The system's own close of an open file, beneath the platform seam: the platform files turn
// its error code into a Failure. It stands in a file of its own (posix/release.cpp,
// windows/release.cpp) so that a test build can link a close that fails in its place.
#pragma once

#include "toolkit/platform/platform.h"

namespace toolkit::platform {

// Closes `handle`: 0, or the system's error code (errno, GetLastError) when the close failed.
int ReleaseHandle(FileHandle handle);

}  // namespace toolkit::platform
