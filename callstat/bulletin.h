// The plain bulletin: three chart lines under an hour axis, the ranked callers in two columns
// of eleven, and the foot; 22 lines in all.
#pragma once

#include "callstat/records.h"

namespace callstat {

// The text that follows "Created by " on the bulletin's last line.
extern const char* const CreditText;

// One caller's 37 characters: mark, ":", name, status (made printable), two blanks, hours (4)
// ":", minutes (2).
Text CallerColumn(const CallerEntry& entry);

// The chart line of a day without calls, n days before the date of `dayLine` ("MM-DD" form),
// stepping back into the month before (February by `year`) as needed.
Text NotAvailableLine(const Text& dayLine, int n, Number year);

// Closes channels 1 to 4, closes the last day, writes lines 3 to 22 of the bulletin to
// channel 5 and closes it. Fails with "Disk full" on a write the disk cannot take.
void WriteBulletin(Run& run);

}  // namespace callstat
