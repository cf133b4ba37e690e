// The roster "master.usr": one line per user, a 48-character name field and, once the operator
// has given one, a status letter.
#pragma once

#include <cstddef>

#include "callstat/records.h"
#include "toolkit/text/board_files.h"

namespace callstat {

// The characters of a roster line's name field; a status letter may follow them.
inline constexpr std::size_t kNameField = 48;

// What a failure to find the roster adds for the operator.
inline constexpr const char* kEmptyRosterHint = "an empty master.usr is enough to start";

// The warning about `count` roster lines that are neither 48 nor 49 characters long.
Text OddRosterLines(long long count);

// Appends to the roster every user of the host's user list (columns 12 to 59 of every line
// but the first) that no roster line begins with. Fails, before the user list is opened, with
// "Bad file mode" when lines of the roster end in LF alone and run on into the next
// (RefuseJoinedLines), and with "Bad file name or number" when line 4 names no file; then with
// "File not found" when the user list or the roster is missing, "Input past end of file" when
// the user list is empty.
void SyncRoster(Run& run);

// The status of the first roster line that begins with `name`: "U" for a 48-character line or
// when no line holds the name, else the line's last character. Fails when the roster is missing.
Text LookUpStatus(Run& run, const Text& name);

}  // namespace callstat
