// Files on Windows: opening, reading, writing, cutting and closing a file through a handle of its
// own, so that no byte is ever translated on the way in or out.
#include <algorithm>

#include "toolkit/platform/release.h"
#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

// Sets `handle` only on success; the caller then owns it and ends it with CloseFile.
Failure OpenFile(const Text& path, OpenMode mode, FileHandle& handle) {
  // Checked first because CreateFileA refuses a folder with ERROR_ACCESS_DENIED, which
  // AccessFailure would report as "Permission denied".
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Failed(ERROR_DIRECTORY, "Path/File access error");
  }
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  if (mode == OpenMode::Write) {
    // Write mode reads the file's tail too, to find a character 26 to write over.
    access = GENERIC_READ | GENERIC_WRITE;
    // OPEN_ALWAYS keeps the bytes of an existing file and makes a missing one, while CREATE_ALWAYS
    // below empties what is there.
    disposition = OPEN_ALWAYS;
  } else if (mode == OpenMode::Truncate) {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  }
  const HANDLE h = CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return AccessFailure(GetLastError(), mode == OpenMode::Read);
  handle = reinterpret_cast<FileHandle>(h);
  return {};
}

Failure ReadFile(FileHandle handle, char* data, std::size_t size, std::size_t& count) {
  DWORD n = 0;
  // The system call counts in a DWORD, so a size of 4 GiB would be cast to 0; the cap asks for 1
  // GiB at most, and `count` may come back smaller than `size`.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  count = 0;
  if (::ReadFile(AsHandle(handle), data, want, &n, nullptr)) {
    count = n;
    return {};
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has closed is the end of input, reported as success with `count` 0.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
  return DeviceFailure(error);
}

// Repeats the read until `size` bytes are in, so a smaller `count` on success means that the file
// ended. On a handle from OpenFile each read also moves the file position, so a later ReadFile
// needs a SeekFile first.
Failure ReadFileAt(FileHandle handle, long long offset, char* data, std::size_t size,
                   std::size_t& count) {
  count = 0;
  while (count < size) {
    const auto at = static_cast<unsigned long long>(offset) + count;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    // The offset goes in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - count, 1u << 30));
    if (!::ReadFile(AsHandle(handle), data + count, want, &n, &place)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return DeviceFailure(error);
    }
    if (n == 0) break;
    count += n;
  }
  return {};
}

Failure WriteFile(FileHandle handle, const char* data, std::size_t size) {
  // Goes on after a partial write; when a later turn fails, the bytes of earlier turns stay
  // written.
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(AsHandle(handle), data, want, &n, nullptr)) {
      return WriteFailure(GetLastError());
    }
    data += n;
    size -= n;
  }
  return {};
}

Failure FileSize(FileHandle handle, long long& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(AsHandle(handle), &value)) return DeviceFailure(GetLastError());
  size = value.QuadPart;
  return {};
}

Failure SeekFile(FileHandle handle, long long offset) {
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(AsHandle(handle), to, &at, FILE_BEGIN))
    return DeviceFailure(GetLastError());
  return {};
}

Failure FilePosition(FileHandle handle, long long& position) {
  LARGE_INTEGER zero{}, now{};
  if (!SetFilePointerEx(AsHandle(handle), zero, &now, FILE_CURRENT))
    return DeviceFailure(GetLastError());
  position = now.QuadPart;
  return {};
}

// Leaves the position at `size`, the new end; a `size` past the old end lengthens the file.
Failure CutFile(FileHandle handle, long long size) {
  const Failure failure = SeekFile(handle, size);
  if (failure.Failed()) return failure;
  return SetEndOfFile(AsHandle(handle)) ? Failure() : DeviceFailure(GetLastError());
}

Failure CloseFile(FileHandle handle) {
  const int error = ReleaseHandle(handle);
  // Judged as a write, since a close can be the first to report that earlier bytes did not reach
  // the disk.
  return error == 0 ? Failure() : WriteFailure(static_cast<DWORD>(error));
}

Failure RemoveFile(const Text& path) {
  if (DeleteFileA(path.c_str())) return {};
  return AccessFailure(GetLastError(), true);
}

}  // namespace toolkit::platform
