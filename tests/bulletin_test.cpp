// The plain bulletin: chart lines, "Not Available" dates, caller columns and rows, ranking.
#include "callstat/bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Lines;
using board::RunParts;
using callstat::CallerColumn;
using callstat::CallerEntry;
using callstat::NotAvailableLine;

// These 74 characters, the colon included, follow a five-character date and make the full width of
// 79.
const std::string kNA =
    ":..........................Not Available..................................";

// The second value is how many days to go back from the date that opens the day line. The year
// comes as two digits and decides February: 3-01 less one day is 2-29 in 92 and in 0, but 2-28 in
// 93. Days below ten are padded with a blank here (" 5- 8"), where the day lines have a zero ("
// 5-08").
TEST(NotAvailableLine, StepsBackAcrossMonthsYearsAndLeapDays) {
  struct Row {
    const char* dayLine;
    int n;
    float year;
    const char* date;
  } rows[] = {
      {" 3-01:", 2, 92, " 2-28"}, {" 3-01:", 1, 92, " 2-29"}, {" 3-01:", 2, 93, " 2-27"},
      {" 3-01:", 1, 93, " 2-28"}, {" 3-01:", 1, 0, " 2-29"},  {" 1-01:", 2, 93, "12-30"},
      {" 1-01:", 1, 93, "12-31"}, {" 1-02:", 2, 93, "12-31"}, {" 1-02:", 1, 93, " 1- 1"},
      {" 5-10:", 2, 93, " 5- 8"}, {" 5-10:", 1, 93, " 5- 9"}, {"11-01:", 2, 93, "10-30"},
      {"11-01:", 1, 93, "10-31"}, {" 5-01:", 1, 93, " 4-30"}, {"12-24:", 1, 93, "12-23"},
  };
  for (const Row& r : rows) {
    const std::string line = NotAvailableLine(r.dayLine, r.n, r.year);
    EXPECT_EQ(line, r.date + kNA) << r.dayLine << " less " << r.n;
    EXPECT_EQ(line.size(), 79u);
  }
}

CallerEntry Entry(char mark, char status, float hours, float minutes) {
  CallerEntry e;
  e.Mark = mark;
  const std::string name = "NAME                     ";
  // The copy does not resize the field, so the literal must be no longer than Name. It is padded
  // to 25 characters because the column prints the field as it stands.
  std::copy(name.begin(), name.end(), e.Name.begin());
  e.Status = status;
  e.Hours = hours;
  e.Minutes = minutes;
  return e;
}

// The width is made up of mark and colon (2), name (25), status (1) and time (9). Hours keep their
// last four digits, so 12345 shows as 2345 and the column cannot grow. A blank status stays blank,
// while ESC and a zero byte become question marks.
TEST(CallerColumn, FixedThirtySevenCharacters) {
  struct Row {
    CallerEntry entry;
    const char* column;
  } rows[] = {
      {Entry('A', 'S', 5, 7), "A:NAME                     S     5:07"},
      {Entry('!', '*', 0, 45), "!:NAME                     *     0:45"},
      {Entry('B', 'U', 123, 0), "B:NAME                     U   123:00"},
      {Entry('C', 'V', 1000, 59), "C:NAME                     V  1000:59"},
      {Entry('D', 'C', 12345, 1), "D:NAME                     C  2345:01"},
      {Entry(' ', ' ', 0, 10), " :NAME                           0:10"},  // no mark or status
      {Entry('E', '\x1b', 1, 1), "E:NAME                     ?     1:01"},
      {Entry('F', '\0', 1, 1), "F:NAME                     ?     1:01"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CallerColumn(r.entry), r.column);
    EXPECT_EQ(CallerColumn(r.entry).size(), 37u);
  }
}

// The count must not pass 50: caller 49 still ends at 10:10, but caller 50 would get "10:9", which
// lacks a digit. The largest table used here, 40 callers, ends at 10:20.
Board WithCallers(int count) {
  Board b = board::Empty();
  for (int i = 0; i < count; ++i) {
    // Fewer minutes for each later caller, so table order and rank agree.
    const int minutes = 59 - i;
    b.calls +=
        Call("Tue 21 Dec 1993", "C" + std::to_string(i), "10:00", "10:" + std::to_string(minutes));
  }
  return b;
}

// A row is a single blank when empty, 37 characters with the left column alone, and 77 with both,
// which is 37 + 3 + 37. Fifteen callers fill the eleven left places and four right ones, so the
// first four rows are long. Beyond 22 callers nothing more is shown.
TEST(CallerRows, LengthsByNumberOfCallers) {
  struct Row {
    int callers;
    std::vector<size_t> lengths;
  } rows[] = {
      {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {5, {37, 37, 37, 37, 37, 1, 1, 1, 1, 1, 1}},
      {15, {77, 77, 77, 77, 37, 37, 37, 37, 37, 37, 37}},
      {22, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
      {40, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
  };
  for (const Row& r : rows) {
    const board::Outcome o = RunParts(WithCallers(r.callers));
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> lines = Lines(o.ascii);
    ASSERT_EQ(lines.size(), 22u);
    for (size_t i = 0; i < 11; ++i)
      EXPECT_EQ(lines[9 + i].size(), r.lengths[i]) << r.callers << " row " << i;
  }
}

// The right column starts with the twelfth caller, so C11 stands beside C0 and C21 beside C10. C0
// has filled slots 30 to 32 by the time the others call, so each of them ends in a taken slot and
// shows "!"; only C0 keeps its letter.
TEST(CallerRows, ReadDownTheLeftColumnThenTheRight) {
  const board::Outcome o = RunParts(WithCallers(22));
  const std::vector<std::string> lines = Lines(o.ascii);
  EXPECT_EQ(lines[9],
            "A:C0                       U     0:59   !:C11                      U     0:48");
  EXPECT_EQ(lines[19],
            "!:C10                      U     0:49   !:C21                      U     0:38");
}

TEST(Ranking, LongestFirstEqualTotalsInTableOrder) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "SHORT", "01:00", "01:10") +
            Call("Tue 21 Dec 1993", "TIE ONE", "02:00", "02:30") +
            Call("Tue 21 Dec 1993", "LONG", "03:00", "05:00") +
            Call("Tue 21 Dec 1993", "TIE TWO", "06:00", "06:30") +
            Call("Tue 21 Dec 1993", "ZERO", "07:00", "07:00");
  const board::Outcome o = RunParts(b);
  const std::vector<std::string> lines = Lines(o.ascii);
  EXPECT_EQ(lines[9].substr(2, 8), "LONG    ");
  EXPECT_EQ(lines[10].substr(2, 8), "TIE ONE ");
  EXPECT_EQ(lines[11].substr(2, 8), "TIE TWO ");
  EXPECT_EQ(lines[12].substr(2, 8), "SHORT   ");
  // A caller with no time at all still gets a row, and its letter comes from its place in the
  // table, the fifth, not from its rank.
  EXPECT_EQ(lines[13], "E:ZERO                     U     0:00");
  EXPECT_EQ(lines[14], " ");
}

// The columns show the first 22 callers in rank order: a caller that comes once they are full
// takes its place by its total, after every shown caller with an equal one.
TEST(Ranking, TheColumnsShowTheFirstTwentyTwoInRankOrder) {
  struct Row {
    std::vector<int> minutes;  // of the callers C00, C01, ... in the order they call
    std::vector<int> shown;    // the callers in the columns, down the left one, then the right
  } rows[] = {
      // All equal: the first 22 in table order.
      {std::vector<int>(30, 5),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      // 40 down to 19, then a tie with the last shown, a tie with the eleventh, a new first and
      // one too short.
      {{40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
        27, 26, 25, 24, 23, 22, 21, 20, 19, 19, 30, 50, 1},
       {24, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 23, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      // Two late callers tie each other at the top.
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20},
       {22, 23, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  // Names are padded to three characters so that they can all be compared at one width; the blank
  // added in the check shows that the name ends there.
  auto name = [](int caller) {
    return std::string(caller < 10 ? "C0" : "C") + std::to_string(caller);
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    for (size_t i = 0; i < r.minutes.size(); ++i) {
      const int m = r.minutes[i];
      // Minutes below ten need their zero to keep the time in the form hh:mm.
      b.calls += Call("Tue 21 Dec 1993", name(static_cast<int>(i)), "10:00",
                      (m < 10 ? "10:0" : "10:") + std::to_string(m));
    }
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> rowsShown = board::Rows(o);
    ASSERT_EQ(rowsShown.size(), 11u);
    for (size_t rank = 0; rank < 22; ++rank) {
      // Ranks 0 to 10 go down the left column and 11 to 21 down the right one. In the second table
      // caller 23 ties caller 10 at 30 minutes and comes right after it, at rank 12, which is row
      // 1 on the right.
      const std::string& row = rowsShown[rank % 11];
      const int caller = r.shown[rank];
      // The right column's name starts at 42: 37 for the left column, 3 for the gap, and 2 for
      // mark and colon.
      EXPECT_EQ(row.substr(rank < 11 ? 2 : 42, 4), name(caller) + " ")
          << r.minutes.size() << " callers, rank " << rank;
    }
  }
}

// Days fill the chart from the bottom, and missing ones are counted back from the earliest day
// present: with 5-01 and 5-04 the line above them is 4-30. Of four days the last, 5-04, is the one
// left out.
TEST(Chart, ShowsTheFirstThreeDaysAndFillsMissingOnes) {
  struct Row {
    std::string today;
    std::vector<std::string> dates;
    std::vector<std::string>
        chart;  // dates of the three chart lines, "NA" behind those not available
  } rows[] = {
      {"1992-03-01", {"Sun 01 Mar 1992"}, {" 2-28 NA", " 2-29 NA", " 3-01"}},
      {"1993-03-01", {"Mon 01 Mar 1993"}, {" 2-27 NA", " 2-28 NA", " 3-01"}},
      {"1993-05-02", {"Sat 01 May 1993", "Sun 02 May 1993"}, {" 4-30 NA", " 5-01", " 5-02"}},
      // Days that are not consecutive: the gap has no line.
      {"1993-05-04", {"Sat 01 May 1993", "Tue 04 May 1993"}, {" 4-30 NA", " 5-01", " 5-04"}},
      {"1993-05-04",
       {"Sat 01 May 1993", "Sun 02 May 1993", "Mon 03 May 1993", "Tue 04 May 1993"},
       {" 5-01", " 5-02", " 5-03"}},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    b.today = r.today;
    for (const std::string& date : r.dates) b.calls += Call(date, "ANN", "10:00", "10:10");
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> lines = Lines(o.ascii);
    for (size_t i = 0; i < 3; ++i) {
      const std::string& want = r.chart[i];
      EXPECT_EQ(lines[2 + i].substr(0, 5), want.substr(0, 5)) << r.today << " line " << i;
      // The "NA" makes an expected entry longer than its five-character date, and that length is
      // the flag. A day line cannot end in dots, since its last cells are blank for these calls.
      EXPECT_EQ(lines[2 + i].ends_with(".."), want.size() > 5) << r.today << " line " << i;
      EXPECT_EQ(lines[2 + i].size(), 79u);
    }
  }
}

// The only call is from 1990, which is no leap year; taking its year would give 2-27 and 2-28. The
// expected 2-29 shows that 1996 was used.
TEST(Chart, WithoutACallOfTheWindowTodaysYearDecidesFebruary) {
  Board b = board::Empty();
  b.today = "1996-03-01";
  b.calls = Call("Mon 01 Jan 1990", "OLD", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  const std::vector<std::string> lines = Lines(o.ascii);
  EXPECT_EQ(lines[2], " 2-28" + kNA);
  EXPECT_EQ(lines[3], " 2-29" + kNA);
  // Today has its line even without a call, with all 73 cells blank.
  EXPECT_EQ(lines[4], " 3-01:" + std::string(73, ' '));
}

TEST(Layout, FixedLinesAndFoot) {
  const std::vector<std::string> lines = Lines(RunParts(WithCallers(3)).ascii);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[5], std::string(79, '-'));
  // The hours are read downwards, tens above units. Each takes three columns, one for each slot,
  // and the heading starts at column 6 like the cells, so hour 24 stands at 6 + 72 = 78, over the
  // last cell.
  EXPECT_EQ(lines[6],
            "      0  0  0  0  0  0  0  0  0  0  1  1  1  1  1  1  1  1  1  1  2  2  2  2  2");
  EXPECT_EQ(lines[7],
            "      0  1  2  3  4  5  6  7  8  9  0  1  2  3  4  5  6  7  8  9  0  1  2  3  4");
  EXPECT_EQ(lines[8],
            "  User Name             Status   Time    User Name              Status   Time");
  EXPECT_EQ(lines[20], std::string(77, '='));
  EXPECT_EQ(lines[21], "         Created by callstat, the call history bulletin for WharfLINE/KQ");
}

// The demo board, byte for byte, against the files kept beside the tests.
TEST(Demo, BulletinsRosterAndHistoryAsExpected) {
  // The run changes files in its directory, and master.usr is both an input and a compared result,
  // so the demo is copied first and stays as it was.
  const std::string dir = harness::MakeTempDir();
  const std::string demo = DEMO_DIR;
  for (const char* name : {"callstat.cfg", "users.dat", "master.usr", "calls.log"}) {
    harness::WriteFile(dir, name, harness::ReadFile(demo + "/" + name));
  }
  const board::Outcome r = board::RunPartsIn(dir, "1993-12-21");
  ASSERT_EQ(r.status, 0);
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  for (const char* name : {"history.asc", "history.ans", "master.usr", "history.fil"}) {
    EXPECT_EQ(harness::ReadFile(dir + "/" + name), harness::ReadFile(expected + name)) << name;
  }
  // The console text is part of the expected result, so a change in wording there fails this test
  // even when the four files agree.
  EXPECT_EQ(r.out, harness::ReadFile(expected + "console.txt"));
  harness::RemoveTree(dir);
}

}  // namespace
