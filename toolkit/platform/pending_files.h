// The new files of replacements not yet put in place: the names they carry, which say whose they
// are, and their removal when a program is stopped (a signal on POSIX, a console break on
// Windows), the board's lock file last. Both platform layers keep them here; the store is fixed
// and the removal allocates nothing, as it runs in a signal handler.
//
// A new file is named ".BASE.PROGRAM-XXXXXX" in the directory of the file it is to replace: BASE
// that file's last component (at most 200 bytes of it), PROGRAM the program that made it, and six
// letters or digits that make the name new. A run killed before it could remove its new files
// leaves such names behind; the next program that holds the board's lock removes them (outputs.h,
// which owns the life of these files from start to end).
#pragma once

#include <string_view>

#include "toolkit/text/text.h"

namespace toolkit {

// Names the new files made from now on after `program` ("callstat"); "callstat" until then.
void NamePendingFiles(std::string_view program);

// The name of a new file that is to take the place of a file whose last component is `base`, all
// but the six characters that the platform layer chooses: ".BASE.PROGRAM-".
Text PendingFileName(std::string_view base);

// Whether `entry`, a name in a directory, is one that callstat or usermark gave a new file taking
// the place of a file whose last component is `base` (compared ignoring the case of a-z).
bool IsPendingFileName(std::string_view entry, std::string_view base);

// Notes `name` as a file to remove if the program is stopped. A name too long for the store, or
// one beyond the few the store holds, is not noted: a stop then leaves that file behind.
void KeepPendingFile(const Text& name);

// The file `name` is put in place or removed: a stop no longer removes it. Never fails.
void DropPendingFile(const Text& name);

// Notes the board's lock file, to be removed if the program is stopped after every other noted
// file, so that no other program takes the board while they are still there; DropLockFile
// forgets it. A name too long for the store is not noted, but the lock counts as held.
void KeepLockFile(const Text& name);
void DropLockFile();

// Whether this program holds the board's lock: between KeepLockFile and DropLockFile.
bool HoldsBoardLock();

// Removes every noted file through platform::RemoveFileNow, the lock file last, and forgets
// them; safe in a signal handler. A file that cannot be removed stays.
void RemovePendingFiles();

}  // namespace toolkit
