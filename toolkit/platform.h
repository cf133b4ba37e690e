// The platform seam: everything that differs between operating systems. One source file per
// platform implements it (platform_posix.cpp, platform_windows.cpp); the clock lives in a file
// of its own so that tests can link a fixed date instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/text.h"

namespace toolkit::platform {

// An open file: a descriptor on POSIX, a handle value on Windows.
using FileHandle = std::intptr_t;

// What a file is on disk, whatever name it was opened by.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FileId&) const = default;
};

enum class OpenMode { Read, Write, Truncate };

// The system's own words ("No such file or directory", "No space left on device", ...) for the
// cause of the latest failure that this layer reported; empty before any.
Text FailureReason();

// The name under which the file system holds `path`, each missing component matched ignoring
// the case of a-z (an exact match wins, else the first match in byte order); a missing last
// component stays as written. On failure returns false with a failure message in `error`.
bool ResolvePath(const Text& path, Text& resolved, Text& error);

// Opens a resolved path; Write (read and write, kept) and Truncate create a missing file. Returns
// the failure message
// ("File not found", "Permission denied", ...) or an empty text on success.
Text OpenFile(const Text& path, OpenMode mode, FileHandle& handle);

// The identity of an open file, or of a path when it names an existing file (false if not).
FileId IdentityOf(FileHandle handle);
bool IdentityOfPath(const Text& path, FileId& id);

// Reads up to `size` bytes; returns the count, 0 at the end, -1 on a failure.
long long ReadFile(FileHandle handle, char* data, std::size_t size);

// Writes all bytes; returns the failure message ("Disk full", ...) or an empty text.
Text WriteFile(FileHandle handle, const char* data, std::size_t size);

// The file's size in bytes, and a move of the write position to `offset`; false on failure.
bool FileSize(FileHandle handle, long long& size);
bool SeekFile(FileHandle handle, long long offset);

// The write position of an open file, and a cut of the file to `size` bytes; false on failure.
bool FilePosition(FileHandle handle, long long& position);
bool CutFile(FileHandle handle, long long size);

// Closes an open file; nothing is reported, as every write was checked when it was made.
void CloseFile(FileHandle handle);

// Whether standard input / standard output is the console (not redirected).
bool InputIsConsole();
bool OutputIsConsole();

// Writes bytes to standard output unchanged, waiting until all are written.
void WriteConsole(const char* data, std::size_t size);

// Puts a console keyboard into no-echo, key-at-a-time mode and arranges for its old modes to
// come back at every exit, signals included. Does nothing when input is not a console.
void EnterKeyMode();

// Puts the console back into the modes it had before EnterKeyMode (safe to call twice).
void RestoreKeyMode();

// The next key as a text (two characters for a key without a character code), or an empty
// text when `wait` is false and no key is waiting. Fails with "Input past end of file" when
// input is not a console and has ended.
Text ReadKey(bool wait);

enum class InputByte { Read, NotYet, Ended };

// One byte of standard input for the key decoder (keys.h), waiting at most `timeoutMs` for it
// (-1: as long as it takes). NotYet when none came in time; Ended at the end of the input and
// when it cannot be read at all.
InputByte ReadInputByte(int timeoutMs, unsigned char& byte);

// Escape sequences that clear the screen and place the cursor; written only to a console.
void ClearConsole();
void MoveCursor(int row, int column);

// Carries out a command line for the command processor and waits for it; its exit status is
// not looked at. Reports of the command itself go to the console.
void RunCommandLine(const Text& commandLine);

// Today's date from the system clock.
void SystemDate(int& year, int& month, int& day);

}  // namespace toolkit::platform
