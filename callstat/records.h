// The run-long records of callstat: made once at the start of the run, changed by its steps,
// never freed before the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/kernel.h"
#include "toolkit/text.h"

namespace callstat {

using toolkit::Number;
using toolkit::Text;

// The five values of "callstat.cfg" that the run uses (lines 1, 4, 5, 6 and 7).
struct Configuration {
  Text BoardName;
  Text UserListPath;
  Text CallLogPath;
  Text AsciiBulletinPath;
  Text AnsiBulletinPath;
};

// The call in hand during the scan; fields are overwritten as lines come, never cleared.
struct CallRecord {
  Text Weekday;
  Number Day = 0;
  Text MonthName;
  Text YearText;
  Number Month = 0;
  Number DaysBefore = 0;  // the month's table value, without the leap day
  Number Year = 0;
  Number DayNumber = 0;
  Text LogonTime;
  Text CallerName;
  Text Status;
  Text LogoffTime;
};

// The scanner's state between lines.
struct ScannerState {
  bool CallArmed = false;     // end lines are handed to EndCall
  bool AfterOldCall = false;  // the last call header was older than the window
  bool WindowCallSeen = false;
  int CallCount = 0;
  Number CurrentDay = 0;
  Number TodayNumber = 0;
  Number TodayYear = 0;
  bool ProgressPending = false;  // the last header's progress line is not shown yet
  std::chrono::steady_clock::time_point ProgressShown;
  // Call headers whose date was found older than the window, by the fields the date comes from;
  // the call log's channel passes over the calls of such headers.
  toolkit::MarkedLines OldHeaders;
  bool MonthKnown = false;  // the last header's month name is one of the twelve
};

// The first 25 characters of a caller's name, filled out with blanks.
using CallerName = std::array<char, 25>;

// One caller of the run. The name is held in the entry and the mark and status are single
// characters, so that an entry needs no memory of its own beyond the table's.
struct CallerEntry {
  CallerName Name{};
  char Mark = ' ';    // the letter or "!" of the last chart cell marked for it; a blank before any
  char Status = ' ';  // the status of its latest call; a blank for none
  Number Hours = 0;
  Number Minutes = 0;
};

// The name of an entry as a view of its 25 characters.
inline std::string_view NameOf(const CallerEntry& entry) {
  return {entry.Name.data(), entry.Name.size()};
}

// A slot of the callers' index: an entry's number (-1 for a free slot) and the low 32 bits of
// its name's hash.
struct CallerSlot {
  std::uint32_t Hash = 0;
  int Entry = -1;
};

// The callers in order of their first accounted call; entries from CallerCount on are not in use.
// A deque grows by blocks and never moves the entries it holds, so a long table is not copied
// into fresh memory at every doubling.
struct CallerTable {
  std::deque<CallerEntry> Entries;
  int CallerCount = 0;
  // The entry of each 25-character name in use, by open addressing over a power of two of slots.
  std::vector<CallerSlot> ByName;
};

// The 73 slot cells of the day being gathered; 0 is an empty cell.
struct UsageGrid {
  std::array<char, 73> Cells{};
};

// The finished chart lines in the order the days were closed, and the date of the day in hand.
struct DayLines {
  std::vector<Text> Lines;
  int DayLineCount = 0;
  Text DayDate;
};

// The roster as read once in the run, so that it need not be read again for every user and
// call. Only the roster's own file knows what it holds; it is made at the roster's first use.
struct RosterIndex;

// Frees a roster index at the end of the run.
struct RosterIndexRelease {
  void operator()(RosterIndex* index) const;
};

// Everything one run of callstat holds.
struct Run {
  Configuration Config;
  CallRecord Call;
  ScannerState Scan;
  CallerTable Callers;
  UsageGrid Grid;
  DayLines Days;
  std::unique_ptr<RosterIndex, RosterIndexRelease> Roster;
};

}  // namespace callstat
