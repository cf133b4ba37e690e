// What the POSIX files of the platform layer share: the failures a system error code becomes,
// the directory parts of paths, and the owner of a new file. The board's files come from a system
// whose file names ignore case, so names are matched ignoring the case of a-z (names.cpp); the
// command processor's two commands are carried out without any shell (shell.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "toolkit/platform/platform.h"

static_assert(sizeof(off_t) == 8, "a call log may outgrow 4 GiB: build with _FILE_OFFSET_BITS=64");

namespace toolkit::platform {

// The failures (failures.cpp). A failure reported as `message`, with the system's words for
// `error`.
Failure Failed(int error, const char* message);

// The failure of a call that opens, makes or removes a file; `reading` when the file was to be
// read, so that a missing one is "File not found", not "Path not found".
Failure AccessFailure(int error, bool reading);

// The failure of a read, a seek or another call on an open file that writes nothing.
Failure DeviceFailure(int error);

// The failure of a write, or of a close that writes the last bytes out.
Failure WriteFailure(int error);

// Paths (names.cpp). Whether anything, a symbolic link that leads nowhere included, stands at
// `path`.
bool Exists(const std::string& path);

// Whether the directory part of `path` exists; a missing one turns "File not found" into
// "Path not found".
bool DirectoryExists(const std::string& path);

// The directory part of a path, "." for none.
std::string DirectoryOf(const std::string& path);

// The file that `path` leads to through symbolic links: the file a replacement puts its new
// file beside and renames it over. `path` itself when it leads nowhere.
std::string ThroughLinks(const std::string& path);

// What the file that `st` describes is on disk.
FileId IdentityFromStat(const struct stat& st);

// Files (files.cpp). Writes all bytes to `fd`: 0, or the system's error code of the write that
// failed.
int WriteAll(int fd, const char* data, std::size_t size);

// A file this program has just made at `path`, open as `fd`: run as root, in a directory that
// belongs to another user, it becomes that user's with the directory's group. A board is the
// board's user's; a file of root's in it would fail that user's next run. Where the file system
// keeps no owners the file stays as it was made.
void GiveToDirectoryOwner(int fd, const std::string& path);

}  // namespace toolkit::platform
