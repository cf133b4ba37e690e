// The run-long records of callstat: made once at the start of the run, changed by its steps,
// never freed before the end.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/text/text.h"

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
  // What the command line adds: the further outputs asked for (empty when not), and the status
  // letters, in upper case, whose callers' calls the run leaves out.
  Text Utf8Path;
  Text JsonPath;
  Text HtmlPath;
  Text LeaveOut;
  // A preview: the plain bulletin goes to standard output and no file is written (preview.h).
  bool Preview = false;
};

// The call in hand during the scan; fields are overwritten as lines come, never cleared.
struct CallRecord {
  Text Weekday;
  Number Day = 0;
  Text MonthName;
  Text CenturyText;  // columns 24 and 25: the year's first two digits
  Text YearText;     // columns 26 and 27, which the progress line shows
  Number Month = 0;
  Number DaysBefore = 0;  // the month's table value, without the leap day
  Number Year = 0;        // in four digits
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
  Number TodayYear = 0;     // in four digits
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

// The callers of the run and the index that finds one by name: accounting's own (accounting.h).
struct CallerTable;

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

// The calls of the window that ended, in the order of the log, as the JSON data lists them: kept
// only when the run writes it (json_data.h); and how many calls were left out.
struct EndedCalls {
  bool Kept = false;
  Text Calls;  // their JSON objects, separated by commas
  long long LeftOut = 0;
};

// The roster as read once in the run: the roster's own (roster_index.h), made at its first use.
struct RosterIndex;

// Everything one run of callstat holds. Made and freed where every part's records are known
// (driver.cpp), so that each part's own stay in its own files.
struct Run {
  Run();
  ~Run();

  Configuration Config;
  CallRecord Call;
  ScannerState Scan;
  std::unique_ptr<CallerTable> Callers;
  UsageGrid Grid;
  DayLines Days;
  EndedCalls Ended;
  std::unique_ptr<RosterIndex> Roster;
};

}  // namespace callstat
