// Files on POSIX: opening, reading, writing, cutting and closing a file through its descriptor,
// and the owner of a file that a program run as root makes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "toolkit/platform/posix/posix.h"
#include "toolkit/platform/release.h"

namespace toolkit::platform {

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void GiveToDirectoryOwner(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  struct stat dir;
  if (stat(DirectoryOf(ThroughLinks(path)).c_str(), &dir) != 0 || dir.st_uid == geteuid()) return;
  if (fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    // A file system without owners (FAT, some network shares): the file stays as it was made.
  }
}

Failure OpenFile(const Text& path, OpenMode mode, FileHandle& handle) {
  int flags = O_CLOEXEC;
  if (mode == OpenMode::Read) {
    flags |= O_RDONLY;
  } else {
    // Write mode reads the file's tail too, to find a character 26 to write over.
    flags |= O_CREAT | (mode == OpenMode::Truncate ? O_WRONLY | O_TRUNC : O_RDWR);
  }
  // A directory opens for reading on POSIX; the board's files never are one.
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Failed(EISDIR, "Path/File access error");
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && !DirectoryExists(path)) return Failed(error, "Path not found");
    if (error == EISDIR) return Failed(error, "Path/File access error");
    return AccessFailure(error, mode == OpenMode::Read);
  }
  if (!exists && mode != OpenMode::Read) GiveToDirectoryOwner(fd, path);
  handle = fd;
  return {};
}

Failure ReadFile(FileHandle handle, char* data, std::size_t size, std::size_t& count) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle), data, size);
    if (n >= 0) {
      count = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return DeviceFailure(errno);
  }
}

Failure ReadFileAt(FileHandle handle, long long offset, char* data, std::size_t size,
                   std::size_t& count) {
  count = 0;
  while (count < size) {
    const ssize_t n = pread(static_cast<int>(handle), data + count, size - count,
                            static_cast<off_t>(offset + static_cast<long long>(count)));
    if (n == 0) break;
    if (n > 0) {
      count += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return DeviceFailure(errno);
    }
  }
  return {};
}

Failure WriteFile(FileHandle handle, const char* data, std::size_t size) {
  const int error = WriteAll(static_cast<int>(handle), data, size);
  return error == 0 ? Failure() : WriteFailure(error);
}

Failure FileSize(FileHandle handle, long long& size) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return DeviceFailure(errno);
  size = st.st_size;
  return {};
}

Failure SeekFile(FileHandle handle, long long offset) {
  const off_t at = lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return DeviceFailure(errno);
  // A position that the file's offsets cannot hold (a 32-bit one) is refused as the system would.
  return at == offset ? Failure() : DeviceFailure(EOVERFLOW);
}

Failure FilePosition(FileHandle handle, long long& position) {
  const off_t at = lseek(static_cast<int>(handle), 0, SEEK_CUR);
  if (at < 0) return DeviceFailure(errno);
  position = at;
  return {};
}

Failure CutFile(FileHandle handle, long long size) {
  if (ftruncate(static_cast<int>(handle), static_cast<off_t>(size)) != 0)
    return DeviceFailure(errno);
  return SeekFile(handle, size);
}

Failure CloseFile(FileHandle handle) {
  const int error = ReleaseHandle(handle);
  return error == 0 ? Failure() : WriteFailure(error);
}

Failure RemoveFile(const Text& path) {
  if (unlink(path.c_str()) == 0) return {};
  return AccessFailure(errno, true);
}

}  // namespace toolkit::platform
