// Replacement on POSIX: a file replaced whole through a new file beside it, renamed over it at
// the end; the new files that runs left behind, and their removal when the program is stopped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/posix/posix.h"
#include "toolkit/platform/release.h"

namespace toolkit::platform {
namespace {

// The file itself, emptied, as the replacement's target.
Failure OpenDirectly(const Text& path, Replacement& replacement) {
  Failure failure = OpenFile(path, OpenMode::Truncate, replacement.handle);
  if (!failure.Failed()) replacement.target = path;
  return failure;
}

// A new file's mode: what the user's file-creation mask leaves of read and write for all.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Failure BeginReplace(const Text& path, Replacement& replacement) {
  replacement = {};
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Failed(EISDIR, "Path/File access error");
  // A device or a pipe has no file to replace; a link that leads nowhere is written through.
  if ((exists && !S_ISREG(st.st_mode)) || (!exists && Exists(path)))
    return OpenDirectly(path, replacement);
  // The rename would replace a file that the user may not write: refused as a write would be.
  // Root may write any file, as it may write into it directly.
  if (exists) {
    const Failure refused = MayWrite(path);
    if (refused.Failed()) return refused;
  }
  const std::string target = exists ? ThroughLinks(path) : path;
  const std::size_t slash = target.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary =
      target.substr(0, start) + PendingFileName(std::string_view(target).substr(start)) + "XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM || error == EROFS) &&
        access(path.c_str(), W_OK) == 0) {
      return OpenDirectly(path, replacement);
    }
    if (error == ENOENT && !DirectoryExists(target)) return Failed(error, "Path not found");
    return AccessFailure(error, false);
  }
  KeepPendingFile(temporary);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (exists) {
    // Owner and group first: a change of owner may clear the mode's set-id bits.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid)) {
      // Another user's file or group: the new file stays the running user's.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, NewFileMode());
    GiveToDirectoryOwner(fd, temporary);
  }
  replacement.handle = fd;
  replacement.temporary = temporary;
  replacement.target = target;
  return {};
}

Failure CommitReplace(Replacement& replacement) {
  if (replacement.temporary.empty()) return CloseFile(replacement.handle);
  int error = 0;
  if (fsync(static_cast<int>(replacement.handle)) != 0) error = errno;
  const int closed = ReleaseHandle(replacement.handle);
  if (error == 0) error = closed;
  if (error == 0 && rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0)
    error = errno;
  if (error != 0) unlink(replacement.temporary.c_str());
  DropPendingFile(replacement.temporary);
  return error == 0 ? Failure() : WriteFailure(error);
}

void AbandonReplace(Replacement& replacement) {
  ReleaseHandle(replacement.handle);
  if (replacement.temporary.empty()) return;
  unlink(replacement.temporary.c_str());
  DropPendingFile(replacement.temporary);
}

Failure MayWrite(const Text& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Failed(EISDIR, "Path/File access error");
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return AccessFailure(errno, false);
    return {};
  }
  if (!DirectoryExists(path)) return Failed(ENOENT, "Path not found");
  if (faccessat(AT_FDCWD, DirectoryOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return AccessFailure(errno, false);
  return {};
}

std::vector<Text> FindPendingFiles(const Text& path) {
  struct stat st;
  const bool replaced = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::string target = replaced ? ThroughLinks(path) : path;
  std::string dir = DirectoryOf(target);
  // Named as the program was given the path where that is the same directory.
  FileId given, real;
  if (IdentityOfPath(DirectoryOf(path), given) && IdentityOfPath(dir, real) && given == real)
    dir = DirectoryOf(path);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::vector<Text> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  const std::string prefix = dir == "." && path.rfind('/') == std::string::npos ? "" : dir + "/";
  while (const dirent* e = readdir(d)) {
    if (IsPendingFileName(e->d_name, base)) found.push_back(prefix + e->d_name);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

void RemoveFileNow(const char* path) {
  unlink(path);
}

}  // namespace toolkit::platform
