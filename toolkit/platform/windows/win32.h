// What the Windows files of the platform layer share: the system's header as they all include it,
// the handle behind a FileHandle, the sharing every file is opened with, and the failures a system
// error code becomes (failures.cpp). File names ignore case in the file system itself, and the
// command processor named by COMSPEC carries out "type" and "copy" (shell.cpp).
#pragma once

// The standard library's headers, included before this one, may have defined the first already.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The console writer of the seam has the name of a Windows macro.
#undef WriteConsole

#include "toolkit/platform/platform.h"

namespace toolkit::platform {

// The system's handle that a FileHandle holds.
inline HANDLE AsHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Every file is opened letting other programs read, write, rename and remove it meanwhile, as the
// host does with its own files while the program reads them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A failure reported as `message`, with the system's own words for `error`.
Failure Failed(DWORD error, const char* message);

// The failure of a read, a seek or another call on an open file that writes nothing.
Failure DeviceFailure(DWORD error);

// The failure of a write, or of a close that writes the last bytes out.
Failure WriteFailure(DWORD error);

// The failure of a call that opens, makes or removes a file; `reading` when the file was to be
// read, so that a missing one is "File not found", not "Path not found".
Failure AccessFailure(DWORD error, bool reading);

}  // namespace toolkit::platform
