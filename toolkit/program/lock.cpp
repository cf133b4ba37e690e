#include "toolkit/program/lock.h"

#include <utility>

#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/platform.h"
#include "toolkit/program/system.h"

namespace toolkit {
namespace {

// The lock this program holds: the lock file's path, empty while it holds none.
Text lockPath;
platform::FileHandle lockHandle = -1;

// The lock file's path: an existing "CALLSTAT.LCK" is the lock file, by the case rule of every
// board file.
Text LockPath() {
  const Text name(kLockFileName);
  Text path;
  if (platform::ResolvePath(name, path).Failed()) path = name;
  return path;
}

// The holder as the lock file names it: it wrote "NAME PID"; a file that it had no right to write
// may hold anything else.
Text HolderOf(const Text& line) {
  const std::size_t blank = line.find(' ');
  const bool named = blank != Text::npos && blank > 0 && blank + 1 < line.size() &&
                     line.find_first_not_of("0123456789", blank + 1) == Text::npos;
  return named ? line.substr(0, blank) + " (process " + line.substr(blank + 1) + ")"
               : Text("another program");
}

}  // namespace

void LockBoard(std::string_view program) {
  const Text path = LockPath();
  bool held = false;
  Text other;
  const platform::Failure failure =
      platform::LockFile(path, Text(program), lockHandle, held, other);
  if (failure.Failed()) {
    Warn(path, "running without the board's lock: " + failure.reason);
    return;
  }
  if (!held) {
    lockPath = path;
    KeepLockFile(path);
    return;
  }
  FatalFileError("Permission denied", path, InUseBy(HolderOf(other)));
}

Text InUseBy(std::string_view holder) {
  return "the board is in use by " + Text(holder);
}

BoardLock TestBoardLock(Text& path, Text& holder) {
  path = LockPath();
  platform::FileId id;
  const bool stood = platform::IdentityOfPath(path, id);
  platform::FileHandle handle = -1;
  bool held = false;
  Text other;
  const platform::Failure failure = platform::LockFile(path, {}, handle, held, other);
  if (failure.Failed()) {
    holder = failure.reason;
    return BoardLock::Unavailable;
  }
  if (held) {
    holder = HolderOf(other);
    return BoardLock::Held;
  }
  if (stood) {
    platform::CloseUnwritten(handle);
  } else {
    platform::UnlockFile(path, handle);
  }
  return BoardLock::Free;
}

void ReleaseBoard() {
  if (lockPath.empty()) return;
  // Forgotten first: once the file is gone, the name may be another program's new lock file.
  DropLockFile();
  platform::UnlockFile(lockPath, lockHandle);
  lockPath.clear();
}

}  // namespace toolkit
