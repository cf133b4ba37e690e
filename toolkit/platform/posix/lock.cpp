// The lock on POSIX: the system's exclusive lock (flock) on the board's lock file, and the line
// naming its holder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {
namespace {

// The first line of an open file, at most 200 bytes of it.
Text FirstLine(int fd) {
  char data[200];
  const ssize_t n = pread(fd, data, sizeof data, 0);
  const Text text(data, n > 0 ? static_cast<std::size_t>(n) : 0);
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

Failure LockFile(const Text& path, const Text& holder, FileHandle& handle, bool& held,
                 Text& other) {
  held = false;
  // Never through a symbolic link, and never a device or a pipe: the file is written.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  bool writable = true;
  int fd = -1;
  // The holder removes the file before it frees the lock, so a lock taken on a file that no
  // longer stands under the name is no lock: try again on the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    writable = true;
    const bool existed = Exists(path);
    fd = open(path.c_str(), flags | O_RDWR | O_CREAT, 0666);
    const int error = errno;
    if (fd < 0 && error == ELOOP)
      return {"Path/File access error", "a symbolic link, which the lock never follows"};
    if (fd < 0) {
      // A lock file that another user made: it still locks when it can only be read.
      writable = false;
      fd = open(path.c_str(), flags | O_RDONLY);
      if (fd < 0) {
        // Where no file stands, why it could not be made tells more than that it is missing.
        return AccessFailure(errno == ENOENT ? error : errno, false);
      }
    } else if (!existed) {
      GiveToDirectoryOwner(fd, path);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      if (S_ISDIR(st.st_mode)) return Failed(EISDIR, "Path/File access error");
      return {"Path/File access error", "not a regular file"};
    }
    int locked;
    do {
      locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int refused = errno;
      held = refused == EWOULDBLOCK;
      if (held) other = FirstLine(fd);
      close(fd);
      return held ? Failure() : Failed(refused, "Path/File access error");
    }
    FileId named;
    if (IdentityOfPath(path, named) && named == IdentityOf(fd)) break;
    close(fd);
    fd = -1;
  }
  if (fd < 0) return {"Path/File access error", "replaced by other programs again and again"};
  if (writable && !holder.empty()) {
    // Written before the cut, so that a reader never finds the file empty while it is held.
    const Text line = holder + " " + std::to_string(getpid()) + "\n";
    const bool whole =
        pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) &&
        ftruncate(fd, static_cast<off_t>(line.size())) == 0;
    static_cast<void>(whole);  // without the line the lock holds all the same, only unnamed
  }
  handle = fd;
  return {};
}

void UnlockFile(const Text& path, FileHandle handle) {
  unlink(path.c_str());
  close(static_cast<int>(handle));
}

}  // namespace toolkit::platform
