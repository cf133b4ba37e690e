// Call accounting: slots, letters, marks, time on line, day lines and "history.fil".
#include "callstat/accounting.h"

#include <gtest/gtest.h>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using board::Lines;
using board::Rows;
using board::RunParts;
using callstat::DateText;
using callstat::LetterOf;
using callstat::Printable;
using callstat::SlotOf;

// The chart line at index 4 is the lowest of the three, where the day stands when all calls fall
// on a single day. Dropping the five-character date and its colon leaves 73 cells, so an index
// into the result is a slot number.
std::string Cells(const board::Outcome& o) {
  return Lines(o.ascii)[4].substr(6);
}

// A third includes its closing minute: 14:20 is still 14 * 3 + 0 = 42, and 14:21 is the first
// minute of 43. Hour 24 gives 72, which is why a day line has 73 cells and not 72.
TEST(Slot, TwentyMinuteThirdsOfTheHour) {
  struct Row {
    float h, m, slot;
  } rows[] = {{0, 0, 0},    {0, 20, 0},   {0, 21, 1},   {14, 20, 42}, {14, 21, 43},
              {14, 40, 43}, {14, 41, 44}, {14, 59, 44}, {23, 59, 71}, {24, 0, 72}};
  for (const Row& r : rows) EXPECT_EQ(SlotOf(r.h, r.m), r.slot) << r.h << ":" << r.m;
}

// Letters follow the character codes from "A" (65), so index 61 reaches "~" (126). Index 62 would
// be 127, a control byte, and from there on every caller tested shares "+".
TEST(Letter, RunsFromAToTildeThenShares) {
  struct Row {
    int index;
    const char* letter;
  } rows[] = {{0, "A"},  {25, "Z"}, {26, "["}, {31, "`"}, {32, "a"},
              {53, "v"}, {61, "~"}, {62, "+"}, {500, "+"}};
  for (const Row& r : rows) EXPECT_EQ(LetterOf(r.index), r.letter) << r.index;
}

TEST(DateText, MonthRightAlignedDayInTwoDigits) {
  EXPECT_EQ(DateText(5, 3), " 5-03");
  EXPECT_EQ(DateText(12, 24), "12-24");
  EXPECT_EQ(DateText(1, 10), " 1-10");
  EXPECT_EQ(DateText(0, 0), " 0-00");
  // Line noise in the header gives other numbers: they are cut to two characters the same way.
  EXPECT_EQ(DateText(123, 7), "23-07");
  // The last two characters are the ones kept, so 100 becomes "00" just as month 123 becomes "23".
  EXPECT_EQ(DateText(5, 100), " 5-00");
  EXPECT_EQ(DateText(99, 99), "99-99");
  EXPECT_EQ(DateText(-5, -3), "-5-03");
  // The fraction is part of the text before the cut: "2.5" loses its first character and leaves
  // ".5".
  EXPECT_EQ(DateText(2.5f, 3), ".5-03");
}

TEST(Printable, ReplacesControlBytesOnly) {
  // The length is given so that it must match the literal: seven characters up to "B", five
  // control bytes that turn into question marks, and two bytes above 127 that pass unchanged.
  EXPECT_EQ(Printable(std::string("A\x1b[31mB\x07\x08\n\r\x7f\x80\xff", 14)),
            "A?[31mB?????\x80\xff");
  // Without the explicit length the string would end at the leading zero byte and be empty.
  EXPECT_EQ(Printable(std::string("\0x", 2)), "?x");
}

// ANN covers slots 30 and 31, because 10:30 falls in the second third of the hour. BOB runs from
// 10:25 (31) to 11:05 (33), so 31 is the one slot both use. BOB's last slot was free, so he keeps
// his letter, and his 40 minutes put him above ANN.
TEST(EndCall, OverlappingCallsShareASlotAsStar) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30") +
            Call("Tue 21 Dec 1993", "BOB", "10:25", "11:05");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  std::string cells(73, ' ');
  cells[30] = 'A';
  cells[31] = '*';
  cells[32] = cells[33] = 'B';
  EXPECT_EQ(Cells(o), cells);
  EXPECT_EQ(Rows(o)[0], "B:BOB                      U     0:40");
  EXPECT_EQ(Rows(o)[1], "A:ANN                      U     0:30");
}

// Both calls lie inside slot 30. A cell counts as taken even when the same caller filled it, so
// the second call turns it into a star and ANN's mark into "!". The times still add up, 10 + 5
// minutes.
TEST(EndCall, ACallEndingInATakenSlotMarksTheCallerWithBang) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10") +
            Call("Tue 21 Dec 1993", "ANN", "10:15", "10:20");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // Three cells are compared, 29 to 31, so the neighbours are shown to stay blank.
  EXPECT_EQ(Cells(o).substr(29, 3), " * ");
  EXPECT_EQ(Rows(o)[0], "!:ANN                      U     0:15");
}

TEST(EndCall, AddsHoursAndMinutes) {
  struct Row {
    std::vector<std::pair<std::string, std::string>> calls;
    std::string time;
  } rows[] = {
      {{{"13:05", "13:55"}}, "   0:50"},
      {{{"10:50", "11:10"}}, "   0:20"},
      {{{"08:00", "08:50"}, {"09:00", "09:20"}}, "   1:10"},
      {{{"08:00", "08:30"}, {"09:00", "09:30"}}, "   1:00"},  // sixty minutes are an hour
      {{{"08:00", "08:29"}, {"09:00", "09:30"}}, "   0:59"},
      {{{"08:00", "08:59"}, {"09:00", "09:59"}, {"10:00", "10:59"}}, "   2:57"},
      {{{"00:00", "23:59"}}, "  23:59"},
      {{{"10:00", "10:00"}}, "   0:00"},
      {{{"23:50", "00:10"}}, "   0:20"},  // past midnight
      {{{"22:30", "01:45"}}, "   3:15"},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    // Every call in a row belongs to ANN, so the totals meet in one entry and the first caller row
    // holds the sum: three calls of 59 minutes are 177 minutes, shown as 2:57. An end earlier than
    // its start counts as the next day, so 22:30 to 01:45 is 3:15.
    for (const auto& [on, off] : r.calls) b.calls += Call("Tue 21 Dec 1993", "ANN", on, off);
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    // Mark, colon, 25 characters of name and the status take 28 characters; position 30 starts the
    // last seven of the 37.
    EXPECT_EQ(Rows(o)[0].substr(30), r.time) << r.calls[0].first;
  }
}

// Both the first and the last slot of a call are filled. For 23:10 to 00:30 the end alone would
// give slot 1, below the start at 69; the marks run on to 71 and leave cell 72 blank, as that one
// belongs to hour 24.
TEST(EndCall, SlotsOfCalls) {
  struct Row {
    std::string on, off;
    int from, to;
  } rows[] = {
      {"13:05", "13:55", 39, 41}, {"10:50", "11:10", 32, 33}, {"14:20", "14:21", 42, 43},
      {"14:40", "14:41", 43, 44}, {"14:45", "14:59", 44, 44}, {"23:59", "23:59", 71, 71},
      {"23:10", "00:30", 69, 71},  // past midnight: up to the day's last slot
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    b.calls = Call("Tue 21 Dec 1993", "ANN", r.on, r.off);
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    std::string cells(73, ' ');
    for (int s = r.from; s <= r.to; ++s) cells[static_cast<size_t>(s)] = 'A';
    EXPECT_EQ(Cells(o), cells) << r.on << "-" << r.off;
  }
}

// Hour 99 would be slot 297, far past the line, so the marks stop at the last cell, 72, while the
// time is still counted in full: 99:00 less 10:00 is 89:00. ANN keeps the letter "A". BOB then
// ends in slot 30, which ANN has filled, and so gets the star and the "!".
TEST(EndCall, AWildHourMarksNoCellButCounts) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "99:00") +
            Call("Tue 21 Dec 1993", "BOB", "10:00", "10:05");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  std::string cells(73, ' ');
  for (int s = 30; s <= 72; ++s) cells[static_cast<size_t>(s)] = 'A';
  cells[30] = '*';
  EXPECT_EQ(Cells(o), cells);
  EXPECT_EQ(Rows(o)[0], "A:ANN                      U    89:00");
  EXPECT_EQ(Rows(o)[1], "!:BOB                      U     0:05");
}

TEST(EndCall, EntriesGetLettersInOrderAndTheListGrowsWithoutLimit) {
  Board b = board::Empty();
  // 70 callers, one minute each, the last one longest.
  for (int i = 0; i < 70; ++i) {
    // Counting from 100 keeps the names equally long, and the number less 100 is the caller's
    // index: CALLER 126 has index 26 and therefore "[".
    const std::string name = "CALLER " + std::to_string(100 + i);
    b.calls += Call("Tue 21 Dec 1993", name, "10:00",
                    i == 69   ? "12:00"
                    : i == 26 ? "11:00"
                              : "10:01");
  }
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> rows = Rows(o);
  // The 70th caller (letter "+") and the 27th ("[") lead: callers past the 25th are ranked too.
  // Their last slots were free; the one-minute callers after the first ended in a taken slot.
  EXPECT_EQ(rows[0].substr(0, 37), "+:CALLER 169               U     2:00");
  EXPECT_EQ(rows[1].substr(0, 37), "[:CALLER 126               U     1:00");
  EXPECT_EQ(rows[2].substr(0, 37), "A:CALLER 100               U     0:01");
  EXPECT_EQ(rows[3].substr(0, 37), "!:CALLER 101               U     0:01");
  // The history has a line for each of the 70 callers, although the bulletin has room for only 22.
  EXPECT_EQ(Lines(o.history).size(), 70u);
  EXPECT_EQ(Lines(o.history)[26], "CALLER 126               U");
}

// The first 25 characters are the same in all three names, so the calls share one entry with 3 *
// 10 minutes. The name fills its field, which leaves no blank before the status.
TEST(EndCall, NamesAreCutToTwentyFiveCharacters) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ABCDEFGHIJKLMNOPQRSTUVWXY-one", "10:00", "10:10") +
            Call("Tue 21 Dec 1993", "ABCDEFGHIJKLMNOPQRSTUVWXY-two", "11:00", "11:10") +
            Call("Tue 21 Dec 1993", "ABCDEFGHIJKLMNOPQRSTUVWXY", "12:00", "12:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(Rows(o)[0], "A:ABCDEFGHIJKLMNOPQRSTUVWXYU     0:30");
  // An unused caller row is a single blank; here it shows that no second entry was made.
  EXPECT_EQ(Rows(o)[1], " ");
}

// BOB has no roster line and gets "U", while ANN takes "S" from hers. Lines stand in the order of
// first calls, and ANN's second call adds none.
TEST(History, ListsEachNewCallerOnceWithItsFirstStatus) {
  Board b = board::Empty();
  Line(b.users, board::UserLine("ANN"));
  Line(b.roster, board::RosterLine("ANN", "S"));
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10") +
            Call("Tue 21 Dec 1993", "BOB", "11:00", "11:10") +
            Call("Tue 21 Dec 1993", "ANN", "12:00", "12:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.history, "ANN                      S\r\nBOB                      U\r\n");
}

// Names that agree in their first 25 characters share an entry, so one entry can meet two
// roster lines with different statuses.
TEST(History, ListsTheFirstStatusWhileTheBulletinShowsTheLatest) {
  // The roster is matched on the whole logged name, not on the 25 characters kept in the entry;
  // otherwise the second call could not bring in "V".
  const std::string one = "ABCDEFGHIJKLMNOPQRSTUVWXY-one", two = "ABCDEFGHIJKLMNOPQRSTUVWXY-two";
  Board b = board::Empty();
  Line(b.roster, board::RosterLine(one, "S"));
  Line(b.roster, board::RosterLine(two, "V"));
  b.calls = Call("Tue 21 Dec 1993", one, "10:00", "10:10") +
            Call("Tue 21 Dec 1993", two, "11:00", "11:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(Rows(o)[0], "A:ABCDEFGHIJKLMNOPQRSTUVWXYV     0:20");
  // The line is written with the status of the call that made the entry, and a later change of
  // status does not touch it.
  EXPECT_EQ(o.history, "ABCDEFGHIJKLMNOPQRSTUVWXYS\r\n");
}

TEST(History, ControlBytesOfAStatusAreWrittenAsQuestionMarks) {
  // A roster line's last character is the status, whatever it is.
  for (const char* status : {"\x1b", "\a", "\b", "\x7f", "\x0c"}) {
    Board b = board::Empty();
    Line(b.roster, board::RosterLine("ANN", status));
    b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    // The byte under test cannot be read on a terminal, so the failure message prints it in
    // escaped form.
    EXPECT_EQ(o.history, "ANN                      ?\r\n") << testing::PrintToString(status);
    EXPECT_EQ(Rows(o)[0], "A:ANN                      ?     0:10")
        << testing::PrintToString(status);
  }
}

TEST(History, IsReplacedByTheFirstCallerAndKeptWithoutOne) {
  // Two runs have to meet the same history file, so the directory is laid by hand and kept between
  // them.
  const std::string dir = harness::MakeTempDir();
  Board b = board::Empty();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", "");
  harness::WriteFile(dir, "history.fil", "EARLIER RUN\r\n");
  harness::WriteFile(dir, "calls.log", "");
  ASSERT_EQ(board::RunPartsIn(dir, b.today).status, 0);
  // A run over an empty call log makes no entry and leaves the earlier file as it was.
  EXPECT_EQ(harness::ReadFile(dir + "/history.fil"), "EARLIER RUN\r\n");
  harness::WriteFile(dir, "calls.log", Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10"));
  ASSERT_EQ(board::RunPartsIn(dir, b.today).status, 0);
  // The earlier line is gone, so the first new caller starts the file afresh and does not append
  // to it.
  EXPECT_EQ(harness::ReadFile(dir + "/history.fil"), "ANN                      U\r\n");
  harness::RemoveTree(dir);
}

TEST(DayLine, OneEarlyCallOnTheThirdOfMay) {
  Board b = board::Empty();
  b.today = "1994-05-03";
  b.calls = Call("Tue 03 May 1994", "ANN", "00:05", "00:25");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // 00:05 is slot 0 and 00:25 is slot 1; the 71 blanks after them fill the line to 73 cells.
  EXPECT_EQ(Lines(o.ascii)[4], " 5-03:AA" + std::string(71, ' '));
}

TEST(HostileNames, ControlBytesNeverReachTheBulletins) {
  // The 25-character cut falls right after the "p", so the bell, backspace, line feed and high
  // bytes behind it are dropped with the rest of the name, and the two ESC bytes are the ones left
  // to replace.
  const std::string hostile = "EVIL\x1b[2J\x1b[0;68;\"DEL *.*\"p\a\b\nX\x9b\xff";
  Board b = board::Empty();
  Line(b.users, board::UserLine(hostile));
  b.roster = board::RosterLine(hostile, "V") + "\r\n";
  b.calls = Call("Tue 21 Dec 1993", hostile, "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // The roster still matches the name as logged (status V), the shown name is cleaned.
  EXPECT_EQ(Rows(o)[0], "A:EVIL?[2J?[0;68;\"DEL *.*\"pV     0:10");
  EXPECT_EQ(o.history, "EVIL?[2J?[0;68;\"DEL *.*\"pV\r\n");
  EXPECT_EQ(Lines(o.ascii).size(), 22u);
  for (const std::string* file : {&o.ascii, &o.ansi}) {
    for (size_t i = 0; i < file->size(); ++i) {
      // Where char is signed, bytes above 127 would be negative and pass for control bytes in the
      // test below.
      const unsigned char c = static_cast<unsigned char>((*file)[i]);
      if (c < 32 && c != '\r' && c != '\n') {
        ASSERT_EQ(c, 27) << "byte " << i;
        // Comparing the addresses tells which copy is being read: ESC is accepted in the colour
        // copy and nowhere in the plain one.
        ASSERT_EQ(file, &o.ansi);
      }
    }
  }
  // The colour copy's escapes are its own: ESC is always followed by "[" and a colour or its code.
  EXPECT_EQ(o.ansi.find("\x1b[2J", 10), std::string::npos);
}

}  // namespace
