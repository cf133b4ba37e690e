// The plain bulletin: three chart lines under an hour axis, the ranked callers in two columns
// of eleven, and the foot; 22 lines in all.
#pragma once

#include <array>
#include <cstddef>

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

// The callers the bulletin shows, at most two columns of eleven.
inline constexpr std::size_t kShownCallers = 22;

// The numbers of the caller table's entries that the bulletin shows, in rank order, and how many
// there are: the entries in use by total time on line, longest first, equal totals in table
// order.
std::size_t RankCallers(const CallerTable& table, std::array<std::size_t, kShownCallers>& shown);

// The three chart lines once the last day is closed: the NotAvailableLines for the days before
// the first day line, then the first three day lines.
std::array<Text, 3> ChartLines(const Run& run);

// Where the plain bulletin's lines go: its channel (5), or the console in a preview.
int BulletinTarget(const Run& run);

// Closes channels 1 to 4, closes the last day, writes lines 3 to 22 of the bulletin to
// BulletinTarget and closes it. Fails with "Disk full" on a write the disk cannot take.
void WriteBulletin(Run& run);

}  // namespace callstat
