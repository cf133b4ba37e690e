// The board's files of fixed name, all in the board's directory (the current one). Both programs,
// the check and the toolkit name them through these, never as literals, so that a name and the
// messages that show it cannot drift apart.
#pragma once

namespace toolkit {

// The configuration that callstat reads: eight lines, of which lines 1, 4, 5, 6 and 7 are used.
inline constexpr const char* kConfigName = "callstat.cfg";

// The roster: one line per user, which callstat appends to and usermark replaces.
inline constexpr const char* kRosterName = "master.usr";

// usermark's new roster, copied over the roster at its end.
inline constexpr const char* kNewRosterName = "newmast.usr";

// The callers of a run of callstat, with their status.
inline constexpr const char* kHistoryName = "history.fil";

// The board's lock, held by the program that runs (lock.h).
inline constexpr const char* kLockFileName = "callstat.lck";

}  // namespace toolkit
