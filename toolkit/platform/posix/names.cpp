// Names on POSIX: the board's files come from a system whose file names ignore case, so a name is
// matched ignoring the case of a-z; the directory parts of paths, and what a name or an open file
// is on disk.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {
namespace {

// Turns a path typed in any letter case into the one that stands on disk, and answers small
// questions about paths and files. ResolvePath walks a path from left to right and asks
// MatchInDirectory for each part that does not stand as written; ChangeDirectory builds on it. The
// identity functions share IdentityFromStat, so a name and an open handle can be compared, as
// LockFile does. Nothing is kept between calls.
bool SameIgnoringCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    // 'a' is 97 and 'A' is 65, hence 32; other bytes, such as those of UTF-8 letters, must match
    // exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` that equals `name` ignoring case, the first in byte order; empty if none.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = readdir(d)) {
    // readdir gives no fixed order, so the smallest name wins: for "readme", "README" is taken
    // before "Readme".
    if (SameIgnoringCase(name, e->d_name) &&
        (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)) {
      best = e->d_name;
    }
  }
  closedir(d);
  return best;
}

}  // namespace

// Does not follow a final link, so one that leads nowhere still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  struct stat st;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ThroughLinks(const std::string& path) {
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

// An inode number is unique only within its device, so both are needed.
FileId IdentityFromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Failure ResolvePath(const Text& path, Text& resolved) {
  // The system calls would stop at the zero byte and reach another file.
  if (path.find('\0') != Text::npos) return Failed(EINVAL, "Bad file name");
  // An exact name wins over one that differs in case.
  if (Exists(path)) {
    resolved = path;
    return {};
  }
  std::string prefix = path[0] == '/' ? "/" : "";
  std::size_t start = prefix.size();
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (!part.empty()) {
      std::string next = prefix + part;
      if (part != "." && part != ".." && !Exists(next)) {
        const std::string match = MatchInDirectory(prefix, part);
        if (!match.empty()) {
          next = prefix + match;
        } else if (!last) {
          // Only the last part may be missing: it stays as written, so a new file can be created
          // under that name.
          return Failed(ENOENT, "Path not found");
        }
      }
      prefix = next;
      if (!last) prefix += '/';
    } else if (!last && !prefix.empty() && prefix.back() != '/') {
      prefix += '/';
    }
    // After the last part this is size + 1, which ends the loop; "a/" gets one more round with an
    // empty part and keeps its slash.
    start = slash + 1;
  }
  resolved = prefix;
  return {};
}

FileId IdentityOf(FileHandle handle) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return {};
  return IdentityFromStat(st);
}

// Follows links; `id` is left untouched on failure.
bool IdentityOfPath(const Text& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id = IdentityFromStat(st);
  return true;
}

Failure ChangeDirectory(const Text& path) {
  Text resolved;
  if (const Failure failure = ResolvePath(path, resolved); failure.Failed()) return failure;
  if (chdir(resolved.c_str()) == 0) return {};
  return AccessFailure(errno, false);
}

}  // namespace toolkit::platform
