// Short and long master.usr lines through both built programs: a line shorter than 48 characters
// counts as its text filled out with blanks, a user without a status letter; a line longer than
// 49 is damaged, copied by usermark as it stands and named by its number; --check names both.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using board::RosterLine;
using board::UserLine;

std::string Filled(std::string line) {
  if (line.size() < 48) line.resize(48, ' ');
  return line;
}

// A roster line of `length` characters for ANN: her name field, her letter S, then X's; cut
// short, the first `length` characters of that.
std::string AnnLine(std::size_t length) {
  std::string line = RosterLine("ANN", "S") + std::string(11, 'X');
  return line.substr(0, length);
}

// Runs usermark in a fresh directory holding `roster`, with `keys` on its standard input.
harness::Result Usermark(const std::string& roster, const std::string& keys, std::string& after) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", roster);
  const harness::Result r = harness::Run(harness::Program("usermark"), dir, keys);
  after = harness::ReadFile(dir + "/master.usr");
  harness::RemoveTree(dir);
  return r;
}

TEST(RosterLines, EveryLengthFrom0To60InCallstat) {
  for (std::size_t length = 0; length <= 60; ++length) {
    const std::string line = AnnLine(length);
    Board b = board::Empty();
    Line(b.users, UserLine("ANN"));
    Line(b.roster, line);
    b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
    const board::Outcome o = board::RunBoard(b);
    ASSERT_EQ(o.status, 0) << length << ": " << o.err;
    // Filled out with blanks, a line of ANN and at least her name holds her; a shorter one ("",
    // "A", "AN") holds another name, and she gets a line of her own.
    std::string roster;
    Line(roster, line);
    if (length < 3) Line(roster, RosterLine("ANN", ""));
    EXPECT_EQ(o.roster, roster) << length;
    const char status = length <= 48 ? 'U' : length == 49 ? 'S' : 'X';
    EXPECT_EQ(board::Lines(o.history),
              std::vector<std::string>{"ANN" + std::string(22, ' ') + status})
        << length;
    const bool longer = length > 49;
    EXPECT_EQ(harness::Lf(o.err),
              longer ? "callstat: master.usr: warning: line 1 is longer than 49 "
                       "characters: callstat takes the last character for the status "
                       "letter, and usermark copies such a line as it stands\n"
                     : "")
        << length;
  }
}

TEST(RosterLines, EveryLengthFrom0To60InUsermark) {
  for (std::size_t length = 0; length <= 60; ++length) {
    const std::string line = AnnLine(length);
    std::string after;
    const harness::Result r = Usermark(line + "\r\n", "c", after);
    ASSERT_EQ(r.status, 0) << length << ": " << r.err;
    const bool asked = length < 49;
    EXPECT_EQ(r.out.find("Enter *=Sysop") != std::string::npos, asked) << length;
    EXPECT_EQ(after, (asked ? Filled(line) + "C" : line) + "\r\n") << length;
    EXPECT_EQ(harness::Lf(r.err), length > 49
                                      ? "usermark: master.usr: warning: line 1 is longer than 49 "
                                        "characters: copied as it stands, no status asked for\n"
                                      : "")
        << length;
  }
}

// The board: an editor took the trailing blanks off JOHN SMITH's line. He is shown
// without a status, the next run adds no second JOHN SMITH, usermark asks for him once and
// writes his line whole.
TEST(RosterLines, ATrimmedLineIsOneUserWithoutAStatus) {
  const std::string demo = DEMO_DIR;
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"callstat.cfg", "calls.log", "users.dat"})
    harness::WriteFile(dir, name, harness::ReadFile(demo + "/" + name));
  std::string roster = harness::ReadFile(demo + "/master.usr");
  ASSERT_TRUE(roster.starts_with(RosterLine("JOHN SMITH", "S") + "\r\n"));
  roster = "JOHN SMITH\r\n" + roster.substr(51);
  harness::WriteFile(dir, "master.usr", roster);
  std::string afterFirst;
  for (int night = 0; night < 2; ++night) {
    const harness::Result r =
        harness::Run(harness::Program("callstat"), dir, "", {}, {"--today", "1993-12-21"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string now = harness::ReadFile(dir + "/master.usr");
    // The users the demo's roster lacks are appended, JOHN SMITH never again.
    EXPECT_TRUE(now.starts_with(roster)) << now;
    EXPECT_EQ(now.find("JOHN SMITH", 1), std::string::npos) << now;
    if (night == 1) {
      EXPECT_EQ(now, afterFirst);
    }
    afterFirst = now;
    EXPECT_NE(harness::ReadFile(dir + "/history.asc").find(":JOHN SMITH               U"),
              std::string::npos);
  }
  const harness::Result check =
      harness::Run(harness::Program("callstat"), dir, "", {}, {"--check", "--today", "1993-12-21"});
  EXPECT_NE(check.out.find("master.usr: warning: line 1 is shorter than 48 characters"),
            std::string::npos)
      << check.out;

  // JOHN SMITH first, then the users appended.
  const harness::Result mark = harness::Run(harness::Program("usermark"), dir, "snnnnnnnnnnnn");
  ASSERT_EQ(mark.status, 0) << mark.err;
  EXPECT_TRUE(mark.out.find("JOHN SMITH\r\n" + std::string("Enter *=Sysop")) != std::string::npos)
      << mark.out;
  EXPECT_TRUE(harness::ReadFile(dir + "/master.usr")
                  .starts_with(RosterLine("JOHN SMITH", "S") + "\r\n" + roster.substr(12)));
  const harness::Result again = harness::Run(harness::Program("usermark"), dir, "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("Enter *=Sysop"), std::string::npos) << again.out;
  harness::RemoveTree(dir);
}

// A user-list line that ends before column 59 gives its name filled out with blanks, and the
// line appended for it holds it on the next night.
TEST(RosterLines, AShortUserListLineIsAppendedFilledOut) {
  Board b = board::Empty();
  Line(b.users, "00001  010 JOHN SMITH");
  Line(b.users, "00002  010 MARY");
  Line(b.roster, RosterLine("MARY KELLER", "C"));
  const board::Outcome first = board::RunBoard(b);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(board::Lines(first.roster),
            (std::vector<std::string>{RosterLine("MARY KELLER", "C"), RosterLine("JOHN SMITH", ""),
                                      RosterLine("MARY", "")}));
  b.roster = first.roster;
  const board::Outcome second = board::RunBoard(b);
  EXPECT_EQ(second.roster, first.roster);
}

// --check names every line of either kind by its number; usermark names the longer ones.
TEST(RosterLines, CheckAndUsermarkNameEveryLineByItsNumber) {
  std::string roster;
  Line(roster, RosterLine("ANN", "S"));
  Line(roster, "BOB");
  Line(roster, RosterLine("CAROL", "NX"));
  Line(roster, RosterLine("DAN", ""));
  Line(roster, "");
  Line(roster, RosterLine("ED", "VXY"));
  Board b = board::Empty();
  b.roster = roster;
  const std::string dir = harness::MakeTempDir();
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"callstat.cfg", b.config},
        {"users.dat", b.users},
        {"master.usr", roster},
        {"calls.log", Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10")}})
    harness::WriteFile(dir, name, bytes);
  const harness::Result check =
      harness::Run(harness::Program("callstat"), dir, "", {}, {"--check", "--today", "1993-12-21"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("master.usr: 6 users, 3 without a status letter"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("master.usr: warning: lines 2 and 5 are shorter than 48 characters"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("master.usr: warning: lines 3 and 6 are longer than 49 characters"),
            std::string::npos)
      << check.out;

  const harness::Result mark = harness::Run(harness::Program("usermark"), dir, "cnv");
  EXPECT_EQ(mark.status, 0);
  EXPECT_EQ(harness::Lf(mark.err),
            "usermark: master.usr: warning: lines 3 and 6 are longer than 49 characters: copied "
            "as it stands, no status asked for\n");
  std::string expected;
  for (const std::string& l :
       {RosterLine("ANN", "S"), Filled("BOB") + "C", RosterLine("CAROL", "NX"),
        RosterLine("DAN", "N"), Filled("") + "V", RosterLine("ED", "VXY")})
    Line(expected, l);
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), expected);
  harness::RemoveTree(dir);
}

}  // namespace
