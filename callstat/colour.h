// The colour copy: the plain bulletin read back and coloured with ANSI sequences by line
// position and fixed columns.
#pragma once

#include "callstat/records.h"

namespace callstat {

// The colour copy's line for plain bulletin line `number` (1 to 22), or an empty text for a
// caller row without an entry (which gives no line).
Text ColourLine(int number, const Text& line);

// Reads the 22 lines of the plain bulletin and writes the colour copy. The plain bulletin is
// opened first, so a colour copy configured onto the same file fails with "File already open"
// and leaves the plain bulletin whole.
void WriteColourCopy(const Run& run);

}  // namespace callstat
