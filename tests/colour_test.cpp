// The colour copy: each plain line coloured by its position, caller rows cut at fixed columns.
#include "callstat/colour.h"

#include <gtest/gtest.h>

#include "board.h"

namespace {

using board::Board;
using board::Call;
using board::Lines;
using board::RunParts;
using callstat::ColourLine;

// Expected sequences are spelled out with this escape byte, so a changed code in colour.h fails
// here instead of changing both sides.
const std::string E = "\x1b";

TEST(ColourLine, EachLineKindByPosition) {
  // The coloured title trades the first 8 of these 27 blanks for a cursor move, ESC[8C, and keeps
  // 19.
  const std::string title = std::string(27, ' ') + "History for WharfLINE/KQ";
  const std::string na =
      " 4-30:..........................Not Available..................................";
  const std::string day = " 5-01:AA" + std::string(71, ' ');
  const std::string blankDay = " 5-02:" + std::string(73, ' ');
  struct Row {
    int number;
    std::string line, coloured;
  } rows[] = {
      {1, title,
       E + "[40m" + E + "[2J" + E + "[8C" + E + "[0;1;34m" + std::string(19, ' ') +
           "History for WharfLINE/KQ"},
      {2, std::string(39, ' '), E + "[37m" + std::string(39, ' ')},
      {3, na, E + "[31m 4-30" + E + "[34m:" + E + "[33m" + na.substr(6)},
      {4, day, E + "[31m 5-01" + E + "[34m:" + E + "[32m" + day.substr(6)},
      {5, blankDay, E + "[31m 5-02" + E + "[34m:" + E + "[32m" + std::string(73, ' ')},
      {6, std::string(79, '-'), E + "[37m" + std::string(79, '-')},
      {7, "tens", E + "[36mtens"},
      {8, "units", E + "[36munits"},
      {9, "header", E + "[37mheader"},
      {10, " ", ""},
      {20, "", ""},
      {15, "A:ANN                      S     5:07",
       E + "[31mA" + E + "[36m:" + E + "[32mANN                      " + E + "[34mS" + E +
           "[33m     5:07"},
      {10, "A:ANN                      S     5:07   !:BOB                      V  1234:56",
       E + "[31mA" + E + "[36m:" + E + "[32mANN                      " + E + "[34mS" + E +
           "[33m     5:07  " + E + "[31m!" + E + "[36m:" + E + "[32mBOB                      " +
           " " + E + "[34mV   " + E + "[33m234:56"},
      {21, std::string(77, '='), E + "[37m" + std::string(77, '=')},
      {22, "         Created by x", E + "[36m         Created by x"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ColourLine(r.number, r.line), r.coloured) << r.number << ": " << r.line;
}

// The visible characters of a coloured line: its bytes without the escape sequences.
std::string Visible(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      // Neither "[" nor digits and ";" are letters, so the scan stops at the letter that ends the
      // sequence; an unfinished sequence swallows the rest of the line.
      while (i < line.size() && !(line[i] >= 'A' && line[i] <= 'Z') &&
             !(line[i] >= 'a' && line[i] <= 'z'))
        ++i;
      // The loop's own ++i then steps over that letter.
      continue;
    }
    out += line[i];
  }
  return out;
}

TEST(ColourCopy, LineCountFollowsTheCallersInUse) {
  // Eleven lines are fixed and at most eleven caller rows follow; unused rows are left out, so 5
  // callers give 16 lines.
  struct Row {
    int callers;
    size_t lines;
  } rows[] = {{0, 11}, {1, 12}, {5, 16}, {11, 22}, {30, 22}};
  for (const Row& r : rows) {
    Board b = board::Empty();
    for (int i = 0; i < r.callers; ++i)
      b.calls += Call("Tue 21 Dec 1993", "C" + std::to_string(i), "10:00", "10:30");
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> lines = Lines(o.ansi);
    EXPECT_EQ(lines.size(), r.lines) << r.callers;
    const std::string start =
        E + "[40m" + E + "[2J" + E + "[8C" + E + "[0;1;34m" + std::string(19, ' ') + "History";
    EXPECT_EQ(o.ansi.substr(0, start.size()), start);
    // The title's cursor move counts as nothing here.
    for (const std::string& line : lines) EXPECT_LE(Visible(line).size(), 79u) << line;
    // A one-entry row keeps every visible character of the plain row in place.
    if (r.callers == 5) {
      EXPECT_EQ(Visible(lines[9]), Lines(o.ascii)[9]);
    }
    if (r.callers == 30) {
      // Two entries share the row: 39 characters up to the second letter, then 38.
      EXPECT_EQ(Visible(lines[9]).size(), 77u);
    }
  }
}

}  // namespace
