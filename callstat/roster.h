// The roster "master.usr": one line per user, a 48-character name field and, once the operator
// has given one, a status letter.
#pragma once

#include <cstddef>
#include <vector>

#include "callstat/records.h"
#include "toolkit/text/board_files.h"

namespace callstat {

// The characters of a roster line's name field; a status letter may follow them.
inline constexpr std::size_t kNameField = 48;

// What a failure to find the roster adds for the operator.
inline constexpr const char* kEmptyRosterHint = "an empty master.usr is enough to start";

// The warning about the roster lines of these numbers (from 1) that are longer than 49
// characters: damaged, their last character taken for the status, copied as they stand.
Text LongRosterLines(const std::vector<long long>& numbers);

// The warning about the roster lines of these numbers that are shorter than 48 characters: each
// counts as filled out with blanks, a user without a status letter.
Text ShortRosterLines(const std::vector<long long>& numbers);

// Appends to the roster every user of the host's user list (columns 12 to 59 of every line
// but the first, filled out with blanks to 48 characters from a shorter line) that no roster line
// holds (a roster line shorter than 48 characters counts as filled out with blanks). Fails, before
// the user list is opened, with "Bad file mode" when lines of the roster end in LF alone and run on
// into the next (RefuseJoinedLines), and with "Bad file name or number" when line 4 names no file;
// then with "File not found" when the user list or the roster is missing, "Input past end of file"
// when the user list is empty.
void SyncRoster(Run& run);

// The status of the first roster line that holds `name`: "U" for a line of 48 characters or
// fewer or when no line holds the name, else the line's last character. Fails when the roster is
// missing.
Text LookUpStatus(Run& run, const Text& name);

}  // namespace callstat
