// The colour copy: the plain bulletin read back and coloured with ANSI sequences by line
// position and fixed columns.
//
// The colour rules are held once, as each line's plan of pieces (ColourPlan): the colour copy
// writes the pieces' bytes, and the web page (page.h) colours the plain line's columns by the
// same pieces, so that both show every character in one colour.
#pragma once

#include <string_view>
#include <vector>

#include "callstat/records.h"

namespace callstat {

// One piece of a colour line: escape sequences, then text that shows columns of the plain line
// or stands in for them (a colon written anew, fewer blanks, the cursor moved past them).
struct ColourPiece {
  std::string_view Sequences;  // written first; empty when the colour in force goes on
  Text Written;                // the text written after them
  int Column = 1;              // the first plain column (1-based) it shows or stands for
  int Count = 0;               // how many plain columns it shows or stands for, 0 for none
};

// The pieces of plain bulletin line `number` (1 to 22) in the order the colour copy writes
// them; none for a caller row without an entry. Fails with "Illegal function call" for a title
// line shorter than 8 characters or a chart line shorter than 6, as the cuts of such lines do.
std::vector<ColourPiece> ColourPlan(int number, const Text& line);

// The colour copy's line for plain bulletin line `number` (1 to 22): its plan's bytes, or an
// empty text for a caller row without an entry (which gives no line). Fails as ColourPlan.
Text ColourLine(int number, const Text& line);

// Reads the 22 lines of the plain bulletin and writes the colour copy. The plain bulletin is
// opened first, so a colour copy configured onto the same file fails with "File already open"
// and leaves the plain bulletin whole.
void WriteColourCopy(const Run& run);

}  // namespace callstat
