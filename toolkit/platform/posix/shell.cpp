// The command processor on POSIX: its two commands, "type" and "copy", carried out here without
// any shell, with the command processor's messages on the console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/platform/posix/posix.h"
#include "toolkit/platform/release.h"
#include "toolkit/text/command_line.h"

namespace toolkit::platform {
namespace {

// The command processor's own words, which both commands may say.
constexpr std::string_view kNotFound = "File not found - ";
constexpr std::string_view kCannotCreate = "Unable to create destination - ";
constexpr std::string_view kBadCommand = "Bad command or file name";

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
    ConsoleLine(Text(kNotFound) + path);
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
  CloseUnwritten(handle);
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
    ConsoleLine(Text(kNotFound) + from);
    return {from, unread.reason};
  }
  Text target;
  const Failure unnamed = to.empty() ? Failed(ENOENT, "Path not found") : ResolvePath(to, target);
  if (unnamed.Failed()) {
    CloseUnwritten(in);
    ConsoleLine(Text(kCannotCreate) + to);
    return {to, unnamed.reason};
  }
  struct stat targetStat;
  const bool targetExists = stat(target.c_str(), &targetStat) == 0;
  if (targetExists && IdentityFromStat(targetStat) == IdentityOf(in)) {
    CloseUnwritten(in);
    ConsoleLine("File cannot be copied onto itself");
    return {to, "the same file as " + from};
  }
  const Failure failure =
      targetExists && !S_ISREG(targetStat.st_mode) ? CopyInto(in, target) : CopyOver(in, target);
  CloseUnwritten(in);
  if (!failure.Failed()) {
    ConsoleLine("        1 file(s) copied");
    return {};
  }
  if (failure.message == "Disk full") {
    ConsoleLine("Insufficient disk space - " + to);
  } else {
    ConsoleLine(Text(kCannotCreate) + to);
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
      ConsoleLine(kBadCommand);
      return {parts.verb, Text(kBadCommand)};
  }
  return {};
}

}  // namespace

// No command processor is started here, so every command is carried out.
Failure RunCommandLine(const Text& commandLine, CommandFailure& undone) {
  undone = CarryOut(commandLine);
  return {};
}

}  // namespace toolkit::platform
