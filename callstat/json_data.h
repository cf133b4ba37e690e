// The JSON data (--json): the bulletin's data for dashboards and scripts, which would otherwise
// have to take the bulletin apart at its columns.
//
// Contract: one JSON document on one line ended by CR LF, an object holding, in this order:
//   "board"    the board's name as line 1 of callstat.cfg gives it;
//   "today"    the run's date, "YYYY-MM-DD";
//   "days"     the three chart lines in their order, each {"date", "slots"}: the date as shown
//              ("12-19", " 5-03" without its leading blank), and the 73 characters after the
//              colon as one-character strings, a blank for an empty slot; a day that is not
//              available shows its dots and "Not Available" there, as its line does;
//   "callers"  the callers shown, at most 22, in rank order, each {"letter", "name", "status",
//              "time", "minutes"}: the texts as shown, without the blanks that fill out their
//              columns, and the total time on line in minutes;
//   "calls"    every call of the window that ended, in the order of the log, each {"date"
//              "YYYY-MM-DD", "logon" and "logoff" "hh:mm:ss", "name" as the log gives it,
//              "status", "minutes" the call lasted, "left_out" whether --leave-out left it out}.
// Every string is the bulletin's text mapped from code page 437 to UTF-8 (AppendJsonString). The
// calls are written as they end, into memory, so that a board's thousands of calls of the window
// cost one text and no record each. The file is replaced whole, as the bulletins are.
#pragma once

#include <string_view>

#include "callstat/records.h"

namespace callstat {

// Appends the text to `out` as a JSON string: in double quotes, each byte above 127 as the UTF-8
// form of its code page 437 character, '"' and '\' behind a backslash, the bytes below 32 as
// \u00XX, the others as they are. The result is always valid JSON; nothing fails.
void AppendJsonString(Text& out, std::string_view text);

// Appends the call in hand, which ended and lasted `minutes`, to the calls of the JSON data.
void KeepEndedCall(EndedCalls& ended, const CallRecord& call, Number minutes, bool leftOut);

// Writes the JSON data to the file the configuration names. Fails as OpenText and CloseText
// fail ("Permission denied", "Disk full", ...), leaving the bulletins complete.
void WriteJsonData(const Run& run);

}  // namespace callstat
