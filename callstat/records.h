// The run-long records of callstat: made once at the start of the run, changed by its steps,
// never freed before the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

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
};

// One caller of the run.
struct CallerEntry {
  Text Mark;
  Text Name;  // 25 characters; empty for an entry not in use
  Text Status;
  Number Hours = 0;
  Number Minutes = 0;
  Number TotalMinutes = 0;
};

// The callers in order of their first accounted call; entries from CallerCount on are not in use.
struct CallerTable {
  std::vector<CallerEntry> Entries;
  int CallerCount = 0;
  std::unordered_map<Text, int> ByName;  // entry of each 25-character name in use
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

// The roster as read once in the run, so that it need not be read again for every user and call.
// While Mirrors is set, Lines are exactly the lines a fresh read of "master.usr" would give.
struct RosterIndex {
  bool Loaded = false;
  bool Mirrors = false;
  std::vector<std::unique_ptr<char[]>> Store;  // the lines' bytes, in blocks that never move
  char* StoreNext = nullptr;                   // where the next line's bytes go
  std::size_t StoreLeft = 0;                   // room left behind StoreNext
  std::vector<std::string_view> Lines;         // the lines in file order, in Store
  std::vector<int> FieldSlots;  // open addressing over the lines' first 48 bytes: line + 1, or 0
  struct SortedLine {
    std::uint64_t Head, Next;  // the first 16 bytes, zero-padded: they decide most comparisons
    std::string_view Text;
    int Line;
  };
  // Every line in byte order of its text, equal texts in file order; made at the first lookup.
  std::vector<SortedLine> Sorted;
  bool Prepared = false;
  std::vector<std::vector<int>> FirstIn;  // FirstIn[k][i]: first line among Sorted[i, i + 2^k)
};

// Everything one run of callstat holds.
struct Run {
  Configuration Config;
  CallRecord Call;
  ScannerState Scan;
  CallerTable Callers;
  UsageGrid Grid;
  DayLines Days;
  RosterIndex Roster;
};

}  // namespace callstat
