// The new files of replacements not yet put in place, which a program being stopped removes (a
// signal on POSIX, a console break on Windows). Both platform layers keep them here; the store
// is fixed and the removal allocates nothing, as it runs in a signal handler.
#pragma once

#include "toolkit/text.h"

namespace toolkit {

// Notes `name` as a file to remove if the program is stopped. A name too long for the store, or
// one beyond the few the store holds, is not noted: a stop then leaves that file behind.
void KeepPendingFile(const Text& name);

// The file `name` is put in place or removed: a stop no longer removes it. Never fails.
void DropPendingFile(const Text& name);

// Removes every noted file through platform::RemoveFileNow and forgets them; safe in a signal
// handler. A file that cannot be removed stays.
void RemovePendingFiles();

}  // namespace toolkit
