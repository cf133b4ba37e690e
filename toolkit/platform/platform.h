// The platform seam: everything that differs between operating systems, in groups by concern.
// Each platform implements it in a folder of its own (posix/, windows/), one file per group, named
// in the group's heading; the reading of the clock (SystemDate), the same on both, lives in a file
// of its own. A call that can fail returns a Failure, which holds the system's words for that
// failure and no other; what it finds goes into the arguments it is given by reference. A
// yes-or-no question answers with a bool, its no being an answer and not a failure to report:
// IdentityOfPath (no such file) and MapView (no view: the caller reads the file with ReadFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "toolkit/text/text.h"

namespace toolkit::platform {

// --- What every call uses: the open file it works on, and what it gives back when it fails (each
// platform's failures.cpp turns the system's error codes into these).

// An open file: a descriptor on POSIX, a handle value on Windows.
using FileHandle = std::intptr_t;

// What a call of this layer that failed gives back: `message`, the failure report's text ("File
// not found", "Disk full", ...), and `reason`, the system's own words for the cause ("No such file
// or directory", "Disk quota exceeded", ...). A failure has both; a call that succeeded gives
// both empty, and Failed() tells which. No call's Failure is dropped unseen: a caller handles it,
// or casts it to void and says why it may be ignored.
struct [[nodiscard]] Failure {
  Text message;
  Text reason;
  bool Failed() const { return !message.empty(); }
};

// --- Names (names.cpp): the name under which the file system holds a path, and what a file is.

// What a file is on disk, whatever name it was opened by.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FileId&) const = default;
};

// The name under which the file system holds `path`, each missing component matched ignoring
// the case of a-z (an exact match wins, else the first match in byte order); a missing last
// component stays as written. Fails with "Path not found" or "Bad file name".
Failure ResolvePath(const Text& path, Text& resolved);

// The identity of an open file, or of a path when it names an existing file (false if not).
FileId IdentityOf(FileHandle handle);
bool IdentityOfPath(const Text& path, FileId& id);

// Makes the directory `path`, resolved as ResolvePath resolves it, the current directory, so that
// a program runs as if it had been started there. Fails with "Path not found" (no such
// directory, or not a directory), "Permission denied", ...
Failure ChangeDirectory(const Text& path);

// --- Files (files.cpp): opening, reading, writing, cutting, closing and removing a file.

enum class OpenMode { Read, Write, Truncate };

// Opens a resolved path; Write (read and write, kept) and Truncate create a missing file. Fails
// with "File not found", "Permission denied", ... On POSIX, a file that a program run as root
// creates in a directory that belongs to another user becomes that user's, with the directory's
// group, so that the board's user can go on writing it (so do the new files of BeginReplace and the
// lock file of LockFile).
Failure OpenFile(const Text& path, OpenMode mode, FileHandle& handle);

// Reads up to `size` bytes: `count` is how many, 0 at the end. Fails with "Device I/O error".
Failure ReadFile(FileHandle handle, char* data, std::size_t size, std::size_t& count);

// Reads up to `size` bytes from `offset`, as many as the file holds there: `count` is how many,
// 0 at or past its end. Threads may read one file so at once; the file's position is not to be
// relied on afterwards (POSIX leaves it, Windows moves it). Fails with "Device I/O error".
Failure ReadFileAt(FileHandle handle, long long offset, char* data, std::size_t size,
                   std::size_t& count);

// Writes all bytes. Fails with "Disk full", "Permission denied" or "Device I/O error".
Failure WriteFile(FileHandle handle, const char* data, std::size_t size);

// The file's size in bytes, and a move of the position to `offset`. Each fails with "Device I/O
// error".
Failure FileSize(FileHandle handle, long long& size);
Failure SeekFile(FileHandle handle, long long offset);

// The position of an open file, and a cut of the file to `size` bytes with the position moved
// there. Each fails with "Device I/O error".
Failure FilePosition(FileHandle handle, long long& position);
Failure CutFile(FileHandle handle, long long size);

// Closes an open file. Fails with "Disk full" or "Device I/O error" when the system reports that
// the file's last bytes could not be written; the handle is closed either way.
Failure CloseFile(FileHandle handle);

// Closes a file that nothing was written to: no byte of it can be lost, so a failure of the close
// tells nothing and is not reported; the handle is closed either way.
inline void CloseUnwritten(FileHandle handle) {
  static_cast<void>(CloseFile(handle));
}

// Removes the file `path`. Fails with "Permission denied", "File not found", ...
Failure RemoveFile(const Text& path);

// --- Replacement (replace.cpp): a file replaced whole, through a new file put in its place at the
// end, and the new files that a run left behind. The mechanics only: the life of an output, and
// the one way the programs go through it, is toolkit/channel/outputs.h.

// A file being replaced whole: a new file written beside it and put in its place at the end, or
// the file itself, written directly, where no new file can take its place.
struct Replacement {
  FileHandle handle = -1;
  Text temporary;  // the new file; empty when the file itself is written
  Text target;     // the file the new one takes the place of (through a symbolic link)
};

// Starts replacing the file at the resolved `path`, existing or not: a new file in the target's
// directory, named as pending_files.h says, with the old file's mode, owner and group as far as
// the user may set them. A device or pipe, or a file in a directory that allows no new file, is
// opened and emptied directly. A file that the running user may not write is refused, as a
// direct write would be. Fails with "Permission denied", "Path not found", ...
Failure BeginReplace(const Text& path, Replacement& replacement);

// Puts the new file in place of the target: written out to disk, closed, renamed over it in one
// step. Fails with "Disk full", "Permission denied" or "Device I/O error", the new file then
// removed and the target as it was.
Failure CommitReplace(Replacement& replacement);

// Gives a replacement up: the new file is closed and removed; the target stays as it was.
void AbandonReplace(Replacement& replacement);

// Checks that the running user may write the file at the resolved `path`: one that exists and is
// no directory, or a missing one in a directory where it may make files (on Windows, one that
// exists); opens and makes nothing. Fails as a write would ("Permission denied", "Path not
// found", ...).
Failure MayWrite(const Text& path);

// The new files in the directory where BeginReplace would put one for the resolved `path` whose
// names say that a run of callstat or usermark made them for that file (pending_files.h), as
// paths; none when the directory cannot be read.
std::vector<Text> FindPendingFiles(const Text& path);

// Removes the file at once, for a program being stopped (pending_files.h): safe in a signal
// handler. A file that cannot be removed stays.
void RemoveFileNow(const char* path);

// --- Views (views.cpp): a file's bytes read in place, and what the code that reads them in bulk
// may keep on the stack.

// A read-only view of part of a file, made by MapView: `size` bytes of the file from `offset`.
struct FileView {
  const char* data = nullptr;
  std::size_t size = 0;
  long long offset = 0;
  int slot = -1;  // where the platform keeps what became of the view's pages
};

// What a view's offset must be a multiple of.
std::size_t ViewAlignment();

// Maps `size` bytes of a regular file from `offset` read-only; false when the file is not a
// regular file or cannot be mapped, and always on Windows (a mapping there would stop the host
// from cutting its log while it is read): such a file is read with ReadFile. The view's bytes may
// be read anywhere: should another program cut the file short meanwhile, the pages it lost read
// as byte 0 instead of ending the program, and ViewLostAt tells where they begin.
bool MapView(FileHandle handle, long long offset, std::size_t size, FileView& view);

// Gives up a view made by MapView; does nothing when there is none.
void UnmapView(FileView& view);

// Where in the view the first of its pages that a cut of the file took away begins; the view's
// size while it lost none (and for no view). What was read of the view since it lost a page
// cannot be trusted: its reader asks after each pass over the view's bytes.
std::size_t ViewLostAt(const FileView& view);

// Whether code may keep vectors wider than 16 bytes on the stack: the compiler aligns the stack
// for them on POSIX systems, not on Windows.
bool WideVectorsSafe();

// --- Standard streams (streams.cpp): the console's input and output, the keyboard's modes and
// the signals that must give them back, keys, and the screen.

// Opens the null device on each of standard input, output and error that is closed (on Windows,
// for each standard handle that is invalid), so that no file the program opens takes its place;
// a standard output found closed counts as one that cannot be written (ConsoleFailure).
void OpenStandardStreams();

// The first write to standard output that failed ("Device I/O error" and the system's words for
// it), kept for the end of the run; empty while none did.
Failure ConsoleFailure();

// Whether standard input / standard output is the console (not redirected).
bool InputIsConsole();
bool OutputIsConsole();

// Writes bytes to standard output unchanged, waiting until all are written.
void WriteConsole(const char* data, std::size_t size);

// Puts a console keyboard into no-echo, key-at-a-time mode and arranges for its old modes to
// come back at every exit, signals included. On POSIX a stop at the keyboard (SIGTSTP) gives the
// terminal its old modes while the program is stopped, and a continue (SIGCONT) sets the
// program's modes again; nothing is written for either. Does nothing when input is not a console.
void EnterKeyMode();

// Puts the console back into the modes it had before EnterKeyMode (safe to call twice).
void RestoreKeyMode();

// The next key as `key` (two characters for a key without a character code), or an empty text
// when `wait` is false and no key is waiting. Fails with "Input past end of file" when input is
// not a console and has ended, with "Device I/O error" when the console cannot be read.
Failure ReadKey(bool wait, Text& key);

enum class InputByte { Read, NotYet, Ended };

// One byte of standard input for the key decoder (keys.h), waiting at most `timeoutMs` for it
// (-1: as long as it takes). NotYet when none came in time, and also, while it waits as long as
// it takes, when the program was stopped and continued at the keyboard meanwhile (the screen may
// have been written over); Ended at the end of the input and when it cannot be read at all.
InputByte ReadInputByte(int timeoutMs, unsigned char& byte);

// Escape sequences that clear the screen and place the cursor; written only to a console.
void ClearConsole();
void MoveCursor(int row, int column);

// --- The command processor (shell.cpp): a command line carried out, "type" and "copy" alike on
// every system.

// What a command left undone: the file it could not read or write, as the command line names
// it, and the system's words for why; both empty when the command did its work.
struct CommandFailure {
  Text file;
  Text reason;
};

// Carries out a command line for the command processor and waits for it; reports of the command
// itself go to the console, and `undone` gives what the command failed on (on Windows, where the
// processor tells no cause, its exit status stands for the reason), empty when it succeeded.
// Fails, with nothing carried out, when the command processor cannot be started ("Illegal
// function call", "Out of memory") or a path cannot be written as its argument ("Bad file name").
Failure RunCommandLine(const Text& commandLine, CommandFailure& undone);

// --- Space (space.cpp): the room left on a file system.

// The bytes that this program may still write on the file system that holds `path`, an existing
// file or directory (statvfs on POSIX, GetDiskFreeSpaceEx on Windows: what a quota or the room
// kept for root leaves). Fails with "Path not found", "Permission denied", ...
Failure FreeSpace(const Text& path, long long& bytes);

// --- The date (date.cpp; the system clock in clock_system.cpp).

// Today's date from the system clock: LocalDate of the present moment.
void SystemDate(int& year, int& month, int& day);

// The date of a moment of the system clock in local time. A moment the system cannot place in
// its calendar gives day 0 of January 1900.
void LocalDate(std::time_t moment, int& year, int& month, int& day);

// --- The lock (lock.cpp): the system's exclusive lock on the board's lock file.

// Takes the system's exclusive lock on the file `path` without waiting (flock on POSIX,
// LockFileEx on Windows), creating a missing file. Taken (`held` false): `handle` holds the lock
// until the process ends, however it ends, and `holder` and this process's id ("usermark 4321")
// are written into the file where it may be written (an empty holder writes nothing, for a test
// of the lock that is to leave the file as it was). Held by another process (`held` true):
// `other` gives the first line the holder wrote there, empty when it wrote none. Fails, with
// nothing held, when the file can be neither opened nor created or the system keeps no lock on
// it; the reason says why ("Permission denied", "Is a directory", ...).
Failure LockFile(const Text& path, const Text& holder, FileHandle& handle, bool& held, Text& other);

// Removes the lock file that `handle` holds the lock on, then frees the lock; failures are not
// reported (a file left behind holds no lock).
void UnlockFile(const Text& path, FileHandle handle);

}  // namespace toolkit::platform
