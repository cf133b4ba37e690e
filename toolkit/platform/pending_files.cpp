/*
 * Keeps a fixed table of file names and one lock name, each paired with a flag that decides
 * whether its bytes count, so that a signal handler can go through them without allocating.
 * Dropping a name clears only its flag. Apart from that store, it builds the prefix of a new
 * file's name and takes whole names apart again by the same rules.
 */
#include "toolkit/platform/pending_files.h"

#include <csignal>
#include <cstring>

#include "toolkit/platform/platform.h"

namespace toolkit {
namespace {

constexpr int kPendingLimit = 8;
char pendingNames[kPendingLimit][4096];
volatile std::sig_atomic_t pendingInUse[kPendingLimit];
char lockName[4096];
volatile std::sig_atomic_t lockNoted = 0;
// Separate from lockNoted: a lock name too long to store sets this one alone.
bool lockHeld = false;

// The programs that replace the board's files; each one removes what a stopped run of either
// left behind.
constexpr std::string_view kBoardPrograms[] = {"callstat", "usermark"};

// The part of a file's last component that the name of a new file for it carries: enough to
// tell whose it is, and short enough that the whole name fits the limit of common file systems.
constexpr std::size_t kBaseLimit = 200;

Text program = "callstat";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void NamePendingFiles(std::string_view name) {
  program = Text(name);
}

Text PendingFileName(std::string_view base) {
  return "." + Text(base.substr(0, kBaseLimit)) + "." + program + "-";
}

bool IsPendingFileName(std::string_view entry, std::string_view base) {
  // Cut as PendingFileName cuts it, or a base of 250 bytes would never match its own new files.
  base = base.substr(0, kBaseLimit);
  constexpr std::size_t kChosen = 6;
  // The length is tested first, which keeps the indexing in range. For base "users.dat" (9 bytes),
  // ".users.dat.callstat-a1B2c3" has its second dot at 10 and its owner part from 11.
  if (entry.size() < base.size() + 2 + kChosen || entry[0] != '.' ||
      !SameIgnoringCase(entry.substr(1, base.size()), base) || entry[base.size() + 1] != '.') {
    return false;
  }
  const std::string_view owner = entry.substr(base.size() + 2);
  for (std::string_view name : kBoardPrograms) {
    if (owner.size() != name.size() + 1 + kChosen || owner.substr(0, name.size()) != name ||
        owner[name.size()] != '-') {
      continue;
    }
    const std::string_view chosen = owner.substr(name.size() + 1);
    bool letters = true;
    for (const char c : chosen) letters = letters && IsLetterOrDigit(c);
    if (letters) return true;
  }
  return false;
}

void KeepPendingFile(const Text& name) {
  for (int i = 0; i < kPendingLimit; ++i) {
    // At most 4095 bytes fit, as the terminating null is copied too.
    if (!pendingInUse[i] && name.size() < sizeof pendingNames[i]) {
      std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
      // Set after the copy, since a handler that saw the flag sooner could read half a name.
      pendingInUse[i] = 1;
      return;
    }
  }
}

void DropPendingFile(const Text& name) {
  for (int i = 0; i < kPendingLimit; ++i) {
    if (pendingInUse[i] && name == pendingNames[i]) pendingInUse[i] = 0;
  }
}

void KeepLockFile(const Text& name) {
  lockHeld = true;
  if (name.size() >= sizeof lockName) return;
  std::memcpy(lockName, name.c_str(), name.size() + 1);
  lockNoted = 1;
}

void DropLockFile() {
  lockNoted = 0;
  lockHeld = false;
}

bool HoldsBoardLock() {
  return lockHeld;
}

void RemovePendingFiles() {
  for (int i = 0; i < kPendingLimit; ++i) {
    if (pendingInUse[i]) platform::RemoveFileNow(pendingNames[i]);
    pendingInUse[i] = 0;
  }
  if (lockNoted) platform::RemoveFileNow(lockName);
  // lockHeld is left alone, so HoldsBoardLock answers as before.
  lockNoted = 0;
}

}  // namespace toolkit
