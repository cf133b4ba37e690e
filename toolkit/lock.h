// The board's lock: callstat and usermark never run over each other on one board.
//
// Contract: each program takes the lock at its start and holds it for its whole run, through
// the system's own file lock on "callstat.lck" in the board's directory (the current one), so
// that a program that crashed or was killed leaves nothing stale behind. The lock file holds
// the holder's name and process id, to tell a second program who holds the board.
#pragma once

#include <string_view>

namespace toolkit {

// The lock file's name in the board's directory.
inline constexpr std::string_view kLockFileName = "callstat.lck";

// Takes the board's lock in the name of `program` ("callstat"). When another program holds it,
// the run ends at once with the failure report "Permission denied" naming that program (and its
// process id) on standard error, before any file is touched. When the lock file can be neither
// opened nor created (a read-only directory), the run goes on without the lock.
void LockBoard(std::string_view program);

// Removes the lock file and frees the lock, at the program's end (normal or after a failure
// report); does nothing when the program holds no lock. A killed program leaves the file behind,
// but no lock.
void ReleaseBoard();

}  // namespace toolkit
