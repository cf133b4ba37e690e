// Records joined by line feeds: the line rules end a line only at a carriage return, so a file
// whose lines end in LF alone (as a transfer program or an editor may leave it) reads as one long
// line that holds them all. A program that took such a line for one record would write it back as
// one, or take every user in it for a new one; so a file of records of known length is looked at
// before it is used.
//
// Contract: the file is read as bytes, by the line rules (a line ends at a CR or CR LF, a line
// feed and a CR right behind it are text, byte 0 is dropped, nothing after a character 26 is
// read), whatever the length of its lines: a file converted to LF line ends is found the same way
// when it is longer than the text limit. Only regular files are read; nothing is changed.
#pragma once

#include <cstddef>
#include <string_view>

#include "toolkit/text/text.h"

namespace toolkit {

// The operator's words for such lines, whichever reader finds them:
// "3 lines end in LF alone instead of CR LF" ("1 line ends ...").
Text LinesEndInLfAlone(long long count);

// The same, and that they "run on into the next" ("1 line ... runs on into the next").
Text LinesRunOn(long long count);

// How to convert a file of any name: "convert the file to CR LF line ends (for example with
// unix2dos)".
inline constexpr std::string_view kConvertToCrLf =
    "convert the file to CR LF line ends (for example with unix2dos)";

// How to convert the file `name` (as standard error shows it): "convert the file with unix2dos
// NAME".
Text ConvertWithUnix2dos(std::string_view name);

// What a failure report about a file whose lines end in LF alone adds to its reason.
inline constexpr std::string_view kLfAloneHint =
    "; its lines end in LF alone, convert them to CR LF (for example with unix2dos)";

// How many line feeds stand in the lines of the file at `path` (resolved as OpenText resolves it)
// that are longer than `longest` characters: each is a record that ends in LF alone and runs on
// into the next. A line feed in a line of at most `longest` characters is part of that record.
// 0 when the file cannot be opened or read: the program's own open of it tells why.
long long JoinedLines(const Text& path, std::size_t longest);

// Ends the program with the failure report "Bad file mode" when the file at `path` holds joined
// lines (JoinedLines), standard error naming the file, their count, and the command that
// converts it ("NAME: 16 lines end in LF alone ...; convert the file with unix2dos NAME").
// Returns when there are none.
void RefuseJoinedLines(const Text& path, std::size_t longest);

}  // namespace toolkit
