#include "toolkit/lock.h"

#include "toolkit/pending_files.h"
#include "toolkit/platform.h"
#include "toolkit/system.h"

namespace toolkit {
namespace {

// The lock this program holds: the lock file's path, empty while it holds none.
Text lockPath;
platform::FileHandle lockHandle = -1;

}  // namespace

void LockBoard(std::string_view program) {
  const Text name(kLockFileName);
  Text path, error;
  // The case rule of every board file: an existing "CALLSTAT.LCK" is the lock file.
  if (!platform::ResolvePath(name, path, error)) path = name;
  Text other;
  const platform::LockOutcome outcome = platform::LockFile(path, Text(program), lockHandle, other);
  if (outcome == platform::LockOutcome::Taken) {
    lockPath = path;
    KeepLockFile(path);
    return;
  }
  if (outcome == platform::LockOutcome::Unavailable) {
    Warn(path, "running without the board's lock: " + platform::FailureReason());
    return;
  }
  // The holder wrote "NAME PID"; a file that it had no right to write may hold anything else.
  const std::size_t blank = other.find(' ');
  const bool named = blank != Text::npos && blank > 0 && blank + 1 < other.size() &&
                     other.find_first_not_of("0123456789", blank + 1) == Text::npos;
  const Text holder = named ? other.substr(0, blank) + " (process " + other.substr(blank + 1) + ")"
                            : Text("another program");
  FatalFileError("Permission denied", path, "the board is in use by " + holder);
}

void RemoveStaleFiles(std::initializer_list<Text> paths) {
  if (lockPath.empty()) return;
  for (const Text& path : paths) {
    Text resolved, error;
    if (path.empty() || !platform::ResolvePath(path, resolved, error)) continue;
    for (const Text& stale : platform::FindPendingFiles(resolved)) {
      if (platform::RemoveFile(stale).empty()) {
        Complain(stale, "removed, left by a run that was stopped");
      } else {
        Complain(stale,
                 "left by a run that was stopped, cannot be removed: " + platform::FailureReason());
      }
    }
  }
}

void ReleaseBoard() {
  if (lockPath.empty()) return;
  // Forgotten first: once the file is gone, the name may be another program's new lock file.
  DropLockFile();
  platform::UnlockFile(lockPath, lockHandle);
  lockPath.clear();
}

}  // namespace toolkit
