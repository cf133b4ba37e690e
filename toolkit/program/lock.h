// The board's lock: callstat and usermark never run over each other on one board.
//
// Contract: each program takes the lock at its start and holds it for its whole run, through
// the system's own file lock on "callstat.lck" in the board's directory (the current one), so
// that a program that crashed or was killed leaves no lock behind. The lock file holds the
// holder's name and process id, to tell a second program who holds the board; it is removed at
// the program's end, also when a signal (SIGINT, SIGTERM, SIGHUP) or a console break stops it.
// A program that holds the lock removes the new files that a killed run left beside the files
// it replaces (outputs.h).
#pragma once

#include <string_view>

#include "toolkit/text/board_files.h"
#include "toolkit/text/text.h"

namespace toolkit {

// Takes the board's lock in the name of `program` ("callstat"). When another program holds it,
// the run ends at once with the failure report "Permission denied" naming that program (and its
// process id) on standard error, before any file is touched. When the lock file can be neither
// opened nor created (a read-only directory, a directory in its place), the run goes on without
// the lock, after a warning on standard error that says so and why.
void LockBoard(std::string_view program);

// What the refusal to take the board says of its holder, "the board is in use by HOLDER", with
// the holder as TestBoardLock gives it.
Text InUseBy(std::string_view holder);

// What a test of the board's lock found.
enum class BoardLock {
  Free,         // no program holds it
  Held,         // another program holds it
  Unavailable,  // the lock file can be neither opened nor created: runs go on without the lock
};

// Tests the board's lock by taking it and freeing it at once, the lock file left as it was: one
// that stood is not written, one made for the test is removed. `path` gives the lock file's name
// as it stands on disk. Held: `holder` names the holder as LockBoard's refusal does ("usermark
// (process 4321)"); Unavailable: the system's words for why. Never fails.
BoardLock TestBoardLock(Text& path, Text& holder);

// Removes the lock file and frees the lock, at the program's end (normal or after a failure
// report); does nothing when the program holds no lock. A killed program leaves the file behind,
// but no lock.
void ReleaseBoard();

}  // namespace toolkit
