// The roster: users added from the host's user list, statuses found by the "begins with" rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using board::Lines;
using board::RosterLine;
using board::RunBoard;
using board::UserLine;

// The status shown beside the first caller of a run (column 28 of row 0).
std::string StatusOf(const board::Outcome& o) {
  const std::vector<std::string> lines = Lines(o.ascii);
  return lines.size() == 22 && lines[9].size() >= 28 ? lines[9].substr(27, 1) : "?";
}

TEST(SyncRoster, AddsEachMissingUserOnce) {
  Board b = board::Empty();
  b.users = "00000  999 " + std::string(48, 'H') + " the list's own first line\r\n";
  for (const char* name : {"ANN", "BOB", "ANN", "CAROL", "DAN"}) Line(b.users, UserLine(name));
  Line(b.roster, RosterLine("BOB", "S"));
  Line(b.roster, RosterLine("CAROL", ""));
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(Lines(o.roster), (std::vector<std::string>{RosterLine("BOB", "S"), RosterLine("CAROL", ""),
                                                      RosterLine("ANN", ""), RosterLine("DAN", "")}));
}

TEST(SyncRoster, TakesColumnsTwelveToFiftyNine) {
  Board b = board::Empty();
  const std::string long80 = "0000000000 " + std::string(48, 'L') + std::string(21, 'x');
  const std::string short40 = "0000000000 " + std::string(29, 'S');
  Line(b.users, long80);
  Line(b.users, short40);
  Line(b.users, "tiny");  // an empty name: held by any line, so not added to a roster with lines
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.roster, std::string(48, 'L') + "\r\n" + std::string(29, 'S') + "\r\n");
}

TEST(SyncRoster, AnEmptyNameIsAddedOnlyToAnEmptyRoster) {
  Board b = board::Empty();
  Line(b.users, "tiny");
  Line(b.users, "short");
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.roster, "\r\n");
}

TEST(SyncRoster, RunningAgainChangesNothing) {
  Board b = board::Empty();
  for (const char* name : {"ANN", "BOB"}) Line(b.users, UserLine(name));
  const board::Outcome first = RunBoard(b);
  b.roster = first.roster;
  EXPECT_EQ(RunBoard(b).roster, first.roster);
}

TEST(SyncRoster, AppendsOverAnEndMark) {
  Board b = board::Empty();
  Line(b.users, UserLine("NEW"));
  b.roster = RosterLine("OLD", "S") + "\r\n\x1a";
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.roster, RosterLine("OLD", "S") + "\r\n" + RosterLine("NEW", "") + "\r\n");
}

TEST(SyncRoster, AMissingRosterIsFileNotFound) {
  Board b = board::Empty();
  Line(b.users, UserLine("ANN"));
  b.withRoster = false;
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("\r\nFile not found in module CALLSTAT"), std::string::npos);
  EXPECT_EQ(o.ascii, "");
}

TEST(LookUpStatus, FirstLineThatBeginsWithTheName) {
  struct Row {
    std::vector<std::string> roster;
    std::string caller, status;
  } rows[] = {
      {{RosterLine("ANN", "")}, "ANN", "U"},
      {{RosterLine("ANN", "S")}, "ANN", "S"},
      {{"ANN IS THIRTY CHARACTERS LONGX"}, "ANN", "X"},  // last character of any other line
      {{RosterLine("ANN", "S")}, "ann", "U"},            // case counts; nobody holds "ann"
      {{RosterLine("ANNABEL", "V"), RosterLine("ANN", "S")}, "ANN", "V"},  // a longer name first
      {{RosterLine("ANN", "S"), RosterLine("ANN", "C")}, "ANN", "S"},
      {{RosterLine("BOB", "S"), RosterLine("ANN", "N")}, "ANN", "N"},      // the last line too
      {{RosterLine("BOB", "S")}, "ZED", "U"},                               // nobody holds it
      {{RosterLine("BOB", "C")}, "", "C"},                                  // empty name: first line
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    for (const std::string& line : r.roster) Line(b.roster, line);
    // The confirmation's last character is dropped: for an empty name, the line ends at column 34.
    Line(b.calls, board::Header("Tue 21 Dec 1993"));
    Line(b.calls, "  10:00:00 Connect");
    Line(b.calls, board::Confirmation(r.caller));
    Line(b.calls, "  10:10:00  LOG OFF");
    const board::Outcome o = RunBoard(b);
    ASSERT_EQ(o.status, 0) << r.caller;
    EXPECT_EQ(StatusOf(o), r.status) << r.caller << " in " << r.roster[0];
  }
}

TEST(LookUpStatus, EmptyRosterGivesU) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(StatusOf(o), "U");
}

TEST(LookUpStatus, MissingRosterIsFileNotFound) {
  Board b = board::Empty();
  b.withRoster = false;
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("\r\nFile not found in module CALLSTAT"), std::string::npos);
}

TEST(LookUpStatus, RosterNamedInAnyCase) {
  const std::string dir = harness::MakeTempDir();
  Board b = board::Empty();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users + UserLine("ANN") + "\r\n");
  harness::WriteFile(dir, "MASTER.USR", RosterLine("ANN", "C") + "\r\n");
  harness::WriteFile(dir, "calls.log", Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10"));
  ASSERT_EQ(harness::Run(harness::Program("callstat_fixed_date"), dir).status, 0);
  EXPECT_NE(harness::ReadFile(dir + "/bull.asc").find("A:ANN                      C"), std::string::npos);
  // The file keeps its name: no second roster in lower case beside it.
  std::vector<std::string> rosters;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "master.usr" || name == "MASTER.USR") rosters.push_back(name);
  }
  EXPECT_EQ(rosters, std::vector<std::string>{"MASTER.USR"});
  harness::RemoveTree(dir);
}

}  // namespace
