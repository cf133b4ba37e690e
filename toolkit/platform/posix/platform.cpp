// The platform layer for POSIX systems. The board's files come from a system whose file names
// ignore case, so names are matched ignoring the case of a-z; the command processor's two
// commands are carried out here without any shell.
#include "toolkit/platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "toolkit/platform/keys.h"
#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/release.h"
#include "toolkit/text/command_line.h"

static_assert(sizeof(off_t) == 8, "a call log may outgrow 4 GiB: build with _FILE_OFFSET_BITS=64");

namespace toolkit::platform {
namespace {

bool SameIgnoringCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that equals `name` ignoring case, the first in byte order; empty if none.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = readdir(d)) {
    if (SameIgnoringCase(name, e->d_name) &&
        (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)) {
      best = e->d_name;
    }
  }
  closedir(d);
  return best;
}

// A failure reported as `message`, with the system's words for `error`.
Failure Failed(int error, const char* message) {
  return {message, std::strerror(error)};
}

// The failure of a call that opens, makes or removes a file; `reading` when the file was to be
// read, so that a missing one is "File not found", not "Path not found".
Failure AccessFailure(int error, bool reading) {
  switch (error) {
    case ENOENT:
      return Failed(error, reading ? "File not found" : "Path not found");
    case ENOTDIR:
      return Failed(error, "Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
      return Failed(error, "Permission denied");
    case EMFILE:
    case ENFILE:
      return Failed(error, "Too many files");
    case ENAMETOOLONG:
    case EILSEQ:
      return Failed(error, "Bad file name");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failed(error, "Disk full");
    default:
      return Failed(error, "Path/File access error");
  }
}

// The failure of a read, a seek or another call on an open file that writes nothing.
Failure DeviceFailure(int error) {
  return Failed(error, "Device I/O error");
}

// Whether the directory part of `path` exists; a missing one turns "File not found" into
// "Path not found".
bool DirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  struct stat st;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all bytes to `fd`: 0, or the system's error code of the write that failed.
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

FileId IdentityFromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The failure of a write, or of a close that writes the last bytes out.
Failure WriteFailure(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return Failed(error, "Disk full");
  if (error == EACCES || error == EPERM) return Failed(error, "Permission denied");
  return Failed(error, "Device I/O error");
}

// The directory part of a path, "." for none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that `path` leads to through symbolic links: the file a replacement puts its new
// file beside and renames it over. `path` itself when it leads nowhere.
std::string ThroughLinks(const std::string& path) {
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

// A file this program has just made at `path`, open as `fd`: run as root, in a directory that
// belongs to another user, it becomes that user's with the directory's group. A board is the
// board's user's; a file of root's in it would fail that user's next run.
void GiveToDirectoryOwner(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  struct stat dir;
  if (stat(DirectoryOf(ThroughLinks(path)).c_str(), &dir) != 0 || dir.st_uid == geteuid()) return;
  if (fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    // A file system without owners (FAT, some network shares): the file stays as it was made.
  }
}

}  // namespace

Failure ResolvePath(const Text& path, Text& resolved) {
  if (path.find('\0') != Text::npos) return Failed(EINVAL, "Bad file name");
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
          return Failed(ENOENT, "Path not found");
        }
      }
      prefix = next;
      if (!last) prefix += '/';
    } else if (!last && !prefix.empty() && prefix.back() != '/') {
      prefix += '/';
    }
    start = slash + 1;
  }
  resolved = prefix;
  return {};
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

FileId IdentityOf(FileHandle handle) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return {};
  return IdentityFromStat(st);
}

bool IdentityOfPath(const Text& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id = IdentityFromStat(st);
  return true;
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

Failure RemoveFile(const Text& path) {
  if (unlink(path.c_str()) == 0) return {};
  return AccessFailure(errno, true);
}

void RemoveFileNow(const char* path) {
  unlink(path);
}

namespace {

// The views made by MapView, and where each first lost a page to a cut of its file. The file under
// a view can be cut short by another program; reading a page that is gone raises SIGBUS, and the
// handler puts pages of zeros in place of every page of a view that its file no longer holds, so
// that the read goes on and the view's reader, who asks ViewLostAt after each pass, ends the data
// there or fails. The handler asks each view's file for its size through a descriptor of the
// view's own, and does not depend on the address of the fault alone: emulators do not always
// give it right.
struct HeldView {
  const char* volatile data = nullptr;
  volatile std::size_t size = 0;
  volatile long long offset = 0;
  volatile int file = -1;
  volatile std::size_t lostAt = 0;  // the view's size while no page is lost
};
std::array<HeldView, 16> heldViews;

// Puts pages of zeros over [from, to) of a view, from and to at page bounds; false when it cannot.
bool ZeroPages(HeldView& held, std::size_t from, std::size_t to) {
  void* start = const_cast<char*>(held.data) + from;
  if (mmap(start, to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    return false;
  }
  if (from < held.lostAt) held.lostAt = from;
  return true;
}

void OnBusError(int signal, siginfo_t* info, void*) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const char* at = static_cast<const char*>(info->si_addr);
  bool filled = false;
  for (HeldView& held : heldViews) {
    const char* data = held.data;
    if (data == nullptr) continue;
    // The pages behind the file's end now, up to those lost before.
    struct stat st;
    if (held.file >= 0 && fstat(held.file, &st) == 0) {
      // Within the view before it becomes a size: on a 32-bit system what the file holds behind
      // the view's start may pass 4 GiB.
      const long long kept =
          std::clamp<long long>(st.st_size - held.offset, 0, static_cast<long long>(held.size));
      const std::size_t from = (static_cast<std::size_t>(kept) + page - 1) / page * page;
      const std::size_t to = held.lostAt;  // never beyond the view
      if (from < to && ZeroPages(held, from, to)) filled = true;
    }
    // The page the fault found gone, should the file have grown again since.
    if (at >= data && at < data + held.size) {
      const std::size_t lost = static_cast<std::size_t>(at - data) / page * page;
      if (lost < held.lostAt && ZeroPages(held, lost, lost + page)) filled = true;
    }
  }
  // Not a view's page: the fault ends the program as it would have without this handler.
  if (!filled) std::signal(signal, SIG_DFL);
}

void CatchLostPages() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

}  // namespace

std::size_t ViewAlignment() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool MapView(FileHandle handle, long long offset, std::size_t size, FileView& view) {
  struct stat st;
  if (size == 0 || fstat(static_cast<int>(handle), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto free = std::find_if(heldViews.begin(), heldViews.end(),
                                 [](const HeldView& held) { return held.data == nullptr; });
  if (free == heldViews.end()) return false;
  CatchLostPages();
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(handle),
                    static_cast<off_t>(offset));
  if (data == MAP_FAILED) return false;
  view = {static_cast<const char*>(data), size, offset, static_cast<int>(free - heldViews.begin())};
  // The handler sees the view only once all else is there.
  free->size = size;
  free->offset = offset;
  free->file = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  free->lostAt = size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free->data = view.data;
  return true;
}

void UnmapView(FileView& view) {
  if (view.data == nullptr) return;
  HeldView& held = heldViews[static_cast<std::size_t>(view.slot)];
  held.data = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (held.file >= 0) close(held.file);
  held.file = -1;
  munmap(const_cast<char*>(view.data), view.size);
  view = {};
}

std::size_t ViewLostAt(const FileView& view) {
  if (view.data == nullptr) return view.size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return heldViews[static_cast<std::size_t>(view.slot)].lostAt;
}

bool WideVectorsSafe() {
  return true;
}

bool InputIsConsole() {
  return isatty(0) == 1;
}

bool OutputIsConsole() {
  return isatty(1) == 1;
}

namespace {

Failure consoleFailure;

}  // namespace

Failure ConsoleFailure() {
  return consoleFailure;
}

void WriteConsole(const char* data, std::size_t size) {
  // A console that went away (a closed pipe) does not stop the run: its bytes are dropped, and
  // the program's exit status tells of it at the end.
  while (size > 0) {
    const ssize_t n = write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!consoleFailure.Failed()) consoleFailure = DeviceFailure(n < 0 ? errno : EIO);
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OpenStandardStreams() {
  // In order, so that the lowest free descriptor, which open gives, is the one to fill.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Without a null device (a bare chroot) a directory holds the place: nothing can be read from
    // it or written to it.
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    if (fd == 1) consoleFailure = DeviceFailure(EBADF);
  }
}

namespace {

struct termios savedModes, keyModes;
volatile sig_atomic_t modesSaved = 0;
// Whether the keyboard is in the program's modes, to be set again when the program continues.
volatile sig_atomic_t keyModeOn = 0;

void RestoreOnSignal(int signal) {
  RestoreKeyMode();
  RemovePendingFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Ctrl-Z: the operator's shell gets the terminal back in the modes it had before the program
// started, while the program stops; the board stays locked meanwhile.
void StopAtKeyboard(int) {
  const int error = errno;
  tcsetattr(0, TCSANOW, &savedModes);
  struct sigaction standard {};
  struct sigaction own {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &own);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the program stops here, and goes on from here once continued
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  // Where the system does not stop the program (no shell left to continue it) it goes on at once.
  if (keyModeOn) tcsetattr(0, TCSANOW, &keyModes);
  errno = error;
}

// The program continues after a stop, however it was stopped: the keyboard gets its modes again
// (the operator's shell set its own meanwhile), and the wait for a key goes on.
void ContinueAtKeyboard(int) {
  const int error = errno;
  if (keyModeOn) tcsetattr(0, TCSANOW, &keyModes);
  errno = error;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void EnterKeyMode() {
  std::signal(SIGPIPE, SIG_IGN);
  // A signal that would end the program at once could also cut short a write in progress; caught,
  // it ends the program only once the write is whole, so files end in whole lines.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, RestoreOnSignal);
  if (!InputIsConsole() || tcgetattr(0, &savedModes) != 0) return;
  keyModes = savedModes;
  keyModes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyModes.c_cc[VMIN] = 1;
  keyModes.c_cc[VTIME] = 0;
  modesSaved = 1;
  std::atexit(RestoreKeyMode);
  Handle(SIGTSTP, StopAtKeyboard);
  Handle(SIGCONT, ContinueAtKeyboard);
  keyModeOn = 1;
  tcsetattr(0, TCSANOW, &keyModes);
}

void RestoreKeyMode() {
  keyModeOn = 0;
  if (modesSaved) tcsetattr(0, TCSANOW, &savedModes);
}

Failure ReadKey(bool wait, Text& key) {
  return KeyFromInput(wait, key);
}

InputByte ReadInputByte(int timeoutMs, unsigned char& byte) {
  pollfd p{0, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return InputByte::NotYet;
    const ssize_t n = read(0, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? InputByte::Read : InputByte::Ended;
  }
}

void ClearConsole() {
  if (OutputIsConsole()) WriteConsole("\x1b[2J\x1b[H", 7);
}

void MoveCursor(int row, int column) {
  if (!OutputIsConsole()) return;
  char sequence[32];
  const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  WriteConsole(sequence, static_cast<std::size_t>(n));
}

namespace {

// A view, so that a fixed text stays whole among the program's data instead of being built from
// pieces of it, which read as misspelt words there.
void ConsoleLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  WriteConsole(text.data(), text.size());
}

// The file at `path` opened for reading, for a command; an empty path is a file not found.
Failure OpenForCommand(const std::string& path, FileHandle& handle) {
  if (path.empty()) return Failed(ENOENT, "File not found");
  Text resolved;
  const Failure failure = ResolvePath(path, resolved);
  return failure.Failed() ? failure : OpenFile(resolved, OpenMode::Read, handle);
}

// "type P": the file's bytes up to its first character 26.
CommandFailure TypeFile(const std::string& path) {
  FileHandle handle;
  const Failure failure = OpenForCommand(path, handle);
  if (failure.Failed()) {
    ConsoleLine("File not found - " + path);
    return {path, failure.reason};
  }
  char data[1 << 16];
  std::size_t n = 0;
  // A read that fails ends the listing as the end of the file would.
  while (!ReadFile(handle, data, sizeof data, n).Failed() && n > 0) {
    const void* mark = std::memchr(data, 26, n);
    const std::size_t keep =
        mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - data) : n;
    WriteConsole(data, keep);
    if (mark) break;
  }
  CloseFile(handle);
  return {};
}

// Copies what is left of `in` to `out`; false with the system's error code in `error`.
bool CopyBytes(FileHandle in, int out, int& error) {
  char data[1 << 16];
  for (;;) {
    const ssize_t n = read(static_cast<int>(in), data, sizeof data);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    error = WriteAll(out, data, static_cast<std::size_t>(n));
    if (error != 0) return false;
  }
}

// Writes into a target that is no plain file (a device, a pipe), as the command processor
// writes to a device; such a target cannot be replaced by a new file.
Failure CopyInto(FileHandle in, const std::string& target) {
  // Without a reader a pipe refuses at once instead of blocking the program.
  const int out = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return AccessFailure(errno, false);
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
  int error = 0;
  const bool copied = CopyBytes(in, out, error);
  const int closed = ReleaseHandle(out);
  if (!copied) return WriteFailure(error);
  return closed == 0 ? Failure() : WriteFailure(closed);
}

// Replaces a plain file (or creates it) whole or not at all.
Failure CopyOver(FileHandle in, const std::string& target) {
  Replacement replacement;
  const Failure failure = BeginReplace(target, replacement);
  if (failure.Failed()) return failure;
  int error = 0;
  if (!CopyBytes(in, static_cast<int>(replacement.handle), error)) {
    AbandonReplace(replacement);
    return WriteFailure(error);
  }
  return CommitReplace(replacement);
}

// "copy A B": B gets exactly the bytes of A.
CommandFailure CopyFile(const std::string& from, const std::string& to) {
  FileHandle in;
  const Failure unread = OpenForCommand(from, in);
  if (unread.Failed()) {
    ConsoleLine("File not found - " + from);
    return {from, unread.reason};
  }
  Text target;
  const Failure unnamed = to.empty() ? Failed(ENOENT, "Path not found") : ResolvePath(to, target);
  if (unnamed.Failed()) {
    CloseFile(in);
    ConsoleLine("Unable to create destination - " + to);
    return {to, unnamed.reason};
  }
  struct stat targetStat;
  const bool targetExists = stat(target.c_str(), &targetStat) == 0;
  if (targetExists && IdentityFromStat(targetStat) == IdentityOf(in)) {
    CloseFile(in);
    ConsoleLine("File cannot be copied onto itself");
    return {to, "the same file as " + from};
  }
  const Failure failure =
      targetExists && !S_ISREG(targetStat.st_mode) ? CopyInto(in, target) : CopyOver(in, target);
  CloseFile(in);
  if (!failure.Failed()) {
    ConsoleLine("        1 file(s) copied");
    return {};
  }
  if (failure.message == "Disk full") {
    ConsoleLine("Insufficient disk space - " + to);
  } else {
    ConsoleLine("Unable to create destination - " + to);
  }
  return {to, failure.reason};
}

// What a command carried out here left undone.
CommandFailure CarryOut(const Text& commandLine) {
  const CommandParts parts = SplitCommandLine(commandLine);
  switch (parts.command) {
    case Command::None:
      return {};
    case Command::Type:
      return TypeFile(parts.first);
    case Command::Copy:
      return CopyFile(parts.first, parts.second);
    case Command::Other:
      ConsoleLine("Bad command or file name");
      return {parts.verb, "Bad command or file name"};
  }
  return {};
}

}  // namespace

// No command processor is started here, so every command is carried out.
Failure RunCommandLine(const Text& commandLine, CommandFailure& undone) {
  undone = CarryOut(commandLine);
  return {};
}

void LocalDate(std::time_t moment, int& year, int& month, int& day) {
  std::tm local{};
  localtime_r(&moment, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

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
