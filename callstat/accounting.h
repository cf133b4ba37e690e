// Call accounting: finished calls fill the caller table and the usage grid; days are closed
// into the chart's day lines.
#pragma once

#include <deque>
#include <string_view>
#include <vector>

#include "callstat/records.h"
#include "toolkit/text/hash_table.h"

namespace callstat {

// The callers in order of their first accounted call; entries from CallerCount on are not in use.
// A deque grows by blocks and never moves the entries it holds, so a long table is not copied
// into fresh memory at every doubling.
struct CallerTable {
  std::deque<CallerEntry> Entries;
  int CallerCount = 0;
  toolkit::HashTable ByName;  // the entries in use by their 25-character names
};

// The 5-character date "MM-DD" of a chart line: the month right-aligned in two characters,
// the day in two digits (" 5-03", "12-24").
Text DateText(Number month, Number day);

// The 20-minute slot of a time: 3 x hours, plus 1 past minute 20, plus 2 past minute 40.
Number SlotOf(Number hours, Number minutes);

// The letter of caller entry `index`: "A" for 0 on to "~" for 61, "+" from 62 on.
Text LetterOf(int index);

// The text with every byte below 32 and byte 127 replaced by "?", so that what a caller
// typed cannot reach a terminal as a control sequence.
Text Printable(std::string_view text);

// Whether a call of this status is left out (--leave-out): its first letter, in upper case, is
// one of the letters given.
bool IsLeftOut(const Configuration& config, const Text& status);

// Accounts the call in hand (CallRecord): finds or makes the caller's entry, marks the call's
// slots, adds its time, lists a new caller in "history.fil" (channel 4), disarms the call. A call
// left out is not accounted, but still gives the day in hand its date; either way it is kept in
// the ended calls when they are kept. Fails with "Overflow" when the times read give no finite
// total.
void EndCall(Run& run);

// Finishes the day in hand: appends its DayLine (DayDate, ":", the 73 cells) and empties the
// grid; CurrentDay becomes the call's DayNumber.
void CloseDay(Run& run);

}  // namespace callstat
