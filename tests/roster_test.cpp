// The roster: users added from the host's user list, statuses found by the "begins with" rule.
#include "callstat/roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "board.h"
#include "callstat/roster_index.h"
#include "harness.h"
#include "kernels.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/system.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using board::Lines;
using board::RosterLine;
using board::RunParts;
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
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(Lines(o.roster),
            (std::vector<std::string>{RosterLine("BOB", "S"), RosterLine("CAROL", ""),
                                      RosterLine("ANN", ""), RosterLine("DAN", "")}));
}

TEST(SyncRoster, TakesColumnsTwelveToFiftyNine) {
  Board b = board::Empty();
  const std::string long80 = "0000000000 " + std::string(48, 'L') + std::string(21, 'x');
  const std::string short40 = "0000000000 " + std::string(29, 'S');
  Line(b.users, long80);
  Line(b.users, short40);
  Line(b.users, "tiny");  // an empty name: held by any line, so not added to a roster with lines
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // The short line's name is written filled out with blanks, as a full line gives it.
  EXPECT_EQ(o.roster,
            std::string(48, 'L') + "\r\n" + std::string(29, 'S') + std::string(19, ' ') + "\r\n");
}

TEST(SyncRoster, AnEmptyNameIsAddedOnlyToAnEmptyRoster) {
  Board b = board::Empty();
  Line(b.users, "tiny");
  Line(b.users, "short");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.roster, "\r\n");
}

TEST(SyncRoster, RunningAgainChangesNothing) {
  Board b = board::Empty();
  for (const char* name : {"ANN", "BOB"}) Line(b.users, UserLine(name));
  const board::Outcome first = RunParts(b);
  b.roster = first.roster;
  EXPECT_EQ(RunParts(b).roster, first.roster);
}

TEST(SyncRoster, AppendsOverAnEndMark) {
  Board b = board::Empty();
  Line(b.users, UserLine("NEW"));
  b.roster = RosterLine("OLD", "S") + "\r\n\x1a";
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.roster, RosterLine("OLD", "S") + "\r\n" + RosterLine("NEW", "") + "\r\n");
}

TEST(SyncRoster, AMissingRosterIsFileNotFound) {
  Board b = board::Empty();
  Line(b.users, UserLine("ANN"));
  b.withRoster = false;
  const board::Outcome o = RunParts(b);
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
      {{"ANN IS THIRTY CHARACTERS LONGX"}, "ANN", "U"},  // a short line has no status yet
      {{RosterLine("ANN", "SX")}, "ANN", "X"},           // last character of a longer line
      {{RosterLine("ANN", "S")}, "ann", "U"},            // case counts; nobody holds "ann"
      {{RosterLine("ANNABEL", "V"), RosterLine("ANN", "S")}, "ANN", "V"},  // a longer name first
      {{RosterLine("ANN", "S"), RosterLine("ANN", "C")}, "ANN", "S"},
      {{RosterLine("BOB", "S"), RosterLine("ANN", "N")}, "ANN", "N"},  // the last line too
      {{RosterLine("BOB", "S")}, "ZED", "U"},                          // nobody holds it
      {{RosterLine("BOB", "C")}, "", "C"},                             // empty name: first line
      // The lines are put in byte order by their first sixteen bytes: ordered by bytes 9 to 16
      // before bytes 1 to 8 instead, ABCDEFGHA... would stand before AACDEFGHZ... and AA would
      // find no line at all.
      {{RosterLine("ABCDEFGHA", "S"), RosterLine("AACDEFGHZ", "V")}, "AA", "V"},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    for (const std::string& line : r.roster) Line(b.roster, line);
    // The confirmation's last character is dropped: for an empty name, the line ends at column 34.
    Line(b.calls, board::Header("Tue 21 Dec 1993"));
    Line(b.calls, "  10:00:00 Connect");
    Line(b.calls, board::Confirmation(r.caller));
    Line(b.calls, "  10:10:00  LOG OFF");
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0) << r.caller;
    EXPECT_EQ(StatusOf(o), r.status) << r.caller << " in " << r.roster[0];
  }
}

// master.usr cut short by another program while its lines are held in memory: the run ends with
// the failure before it shows anything of them, whatever a lookup read where the file was.
TEST(LookUpStatus, ARosterCutShortWhileItIsReadIsADeviceError) {
  if (harness::IsWindows()) GTEST_SKIP() << "files are not mapped on this platform";
  const std::string dir = harness::MakeTempDir();
  std::string users = "the list's own first line\r\n", roster;
  for (int i = 0; i < 2000; ++i) {
    Line(users, UserLine("USER " + std::to_string(i)));
    Line(roster, RosterLine("USER " + std::to_string(i), "S"));
  }
  harness::WriteFile(dir, "users.dat", users);
  harness::WriteFile(dir, "master.usr", roster);
  EXPECT_EXIT(
      {
        harness::RedirectStandardStreams("", true, dir + "/out");
        std::filesystem::current_path(dir);
        toolkit::StartProgram("CALLSTAT");
        callstat::Run run;
        run.Config.UserListPath = "users.dat";
        callstat::SyncRoster(run);
        std::filesystem::resize_file("master.usr", 0);
        callstat::LookUpStatus(run, "USER 7");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "master.usr: the file was cut short by another program while callstat read it");
  EXPECT_NE(harness::ReadFile(dir + "/out").find("\r\nDevice I/O error in module CALLSTAT"),
            std::string::npos);
  harness::RemoveTree(dir);
}

TEST(LookUpStatus, EmptyRosterGivesU) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(StatusOf(o), "U");
}

TEST(LookUpStatus, MissingRosterIsFileNotFound) {
  Board b = board::Empty();
  b.withRoster = false;
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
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
  ASSERT_EQ(board::RunPartsIn(dir, b.today).status, 0);
  EXPECT_NE(harness::ReadFile(dir + "/bull.asc").find("A:ANN                      C"),
            std::string::npos);
  // The file keeps its name: no second roster in lower case beside it.
  std::vector<std::string> rosters;
  for (const std::string& name : harness::Names(dir)) {
    if (name == "master.usr" || name == "MASTER.USR") rosters.push_back(name);
  }
  EXPECT_EQ(rosters, std::vector<std::string>{"MASTER.USR"});
  harness::RemoveTree(dir);
}

}  // namespace

// The roster kept in memory against the plain walk it replaces: "master.usr" read from its first
// line for every user and for every call, as the toolkit reads it. Both must leave the same bytes
// and give the same statuses, whatever the roster holds.
namespace walk {

using namespace toolkit;

// A roster line shorter than a name field counts as filled out with blanks to 48 characters.
Text Counted(Text line) {
  if (line.size() < 48) line.resize(48, ' ');
  return line;
}

bool Held(const Text& name) {
  OpenText(1, "master.usr", Mode::Input);
  bool held = false;
  while (!held && !AtEnd(1)) held = Counted(ReadLine(1)).starts_with(name);
  CloseText(1);
  return held;
}

void Sync() {
  OpenText(2, "users.dat", Mode::Input);
  ReadLine(2);
  while (!AtEnd(2)) {
    // The name of a line shorter than 59 characters is filled out with blanks; none stays none.
    Text name = Mid(ReadLine(2), 12, 48);
    if (!name.empty()) name.resize(48, ' ');
    if (Held(name)) continue;
    OpenText(1, "master.usr", Mode::Append);
    WriteLine(1, name);
    CloseText(1);
  }
  CloseText(2);
}

Text Status(const Text& name) {
  OpenText(2, "master.usr", Mode::Input);
  Text line;
  bool held = false;
  while (!held && !AtEnd(2)) held = (line = Counted(ReadLine(2))).starts_with(name);
  CloseText(2);
  return !held || Length(line) == 48 ? Text("U") : Right(line, 1);
}

}  // namespace walk

TEST(FastRoster, SameBytesAndStatusesAsTheWalk) {
  const std::string field48 = std::string(47, 'F') + "G";
  struct Row {
    const char* what;
    std::string roster;
    std::vector<std::string> users;    // names, or whole user-list lines when starting with '!'
    std::vector<std::string> callers;  // each must differ from the others in its first 25 bytes
  } rows[] = {
      {"duplicates",
       RosterLine("ANN", "S") + "\r\n" + RosterLine("ANN", "C") + "\r\n",
       {"ANN", "ANN", "BOB", "BOB"},
       {"ANN", "BOB"}},
      {"prefixes",
       RosterLine("ANNABEL", "V") + "\r\n" + RosterLine("ANN", "S") + "\r\n" + "AN\r\n",
       {"ANN", "ANNABEL", "ANNA", "!0000000000 AN", "!0000000000 ANNABE", "!0000000000 Z"},
       {"ANN", "ANNA", "ANNABEL", "A", "", "ZED"}},
      {"short names",
       "",
       {"!0000000000 SHORT", "!0000000000 SHORTER", "!0000000000 SHORT", "!x", "!0000000000 "},
       {"SHORT", "SHORTER", "SHORTEST"}},
      {"49 and 50 characters",
       RosterLine("ANN", "S") + "\r\n" + RosterLine("BOB", "CX") + "\r\n",
       {"ANN", "BOB", "CAROL"},
       {"ANN", "BOB", "CAROL"}},
      {"a full field",
       field48 + "\r\n" + field48 + "S\r\n",
       {field48, field48.substr(0, 47) + "H"},
       {field48}},
      {"past the field", field48 + "\r\n" + field48 + "S\r\n", {field48}, {field48 + "S"}},
      {"a new full field",
       field48 + "\r\n",
       {field48.substr(0, 47) + "H"},
       {field48.substr(0, 47) + "H"}},
      {"part of a field", field48 + "S\r\n", {}, {field48.substr(0, 30)}},
      {"no final line end",
       RosterLine("ANN", "S") + "\r\n" + "LAST",
       {"NEW", "LASTNEW", "ANN"},
       {"LAST", "NEW"}},
      {"end mark near the end",
       RosterLine("ANN", "S") + "\r\n\x1a" + std::string(40, 'x'),
       {"BOB", "ANN", "BOB"},
       {"ANN", "BOB"}},
      {"end mark early",
       RosterLine("ANN", "S") + "\r\n\x1a" + std::string(300, 'x'),
       {"BOB", "BOB"},
       {"ANN", "BOB"}},
      {"line feeds",
       "A\nB\r\n\nC\r\n",
       {"!0000000000 X\nY", "!0000000000 Z\n", "Q"},
       {"A\nB", "X\nY", "Z", "Q"}},
      // A name whose 48th byte is a line feed runs on into the line appended after it, so the
      // next user is no longer held by a line of its own: BOB is appended twice.
      {"a name ending in a line feed",
       RosterLine("ANN", "S") + "\r\n",
       {"!0000000000 " + std::string(47, 'L') + "\n town", "BOB", "BOB"},
       {"ANN", "BOB"}},
      {"byte 0 at the end",
       RosterLine("ANN", "S") + "\r\n" + std::string(1, '\0'),
       {"BOB", "ANN"},
       {"ANN", "BOB"}},
      {"empty roster", "", {"ANN", "BOB", "ANN"}, {"ANN", "BOB", "CAROL"}},
      {"many lines hold a name",
       [] {
         std::string roster;
         for (int i = 99; i >= 0; --i)
           roster += RosterLine("B" + std::to_string(i), i % 5 == 0 ? "S" : "") + "\r\n";
         return roster;
       }(),
       {"B7", "B100"},
       {"B", "B1", "B10"}},
      {"empty lines", "\r\n\r\n" + RosterLine("ANN", "S") + "\r\n", {"ANN"}, {"ANN", ""}},
      {"many lines of many initials, some twice",
       [] {
         std::string roster;
         for (int i = 0; i < 1500; ++i) {
           const std::string name = std::string(1, static_cast<char>('A' + i % 3)) +
                                    std::to_string(i % 400) + " SHARED HEAD OF SIXTEEN";
           roster += RosterLine(name, i % 7 == 0 ? "S" : i % 7 == 1 ? "C" : "") + "\r\n";
         }
         return roster;
       }(),
       {"A1", "NEWBIE", "B17 SHARED HEAD OF SIXTEEN"},
       {"A1", "B17", "C399 SHARED HEAD OF SIXTEEN", "A30", "B", "NEWBIE", "D"}},
      // Enough lines that their hashing and ordering are shared among threads, the lines of one
      // initial and the lines whose heads agree in the share of more than one.
      {"a roster of many lines shared among threads",
       [] {
         std::string roster;
         for (int i = 0; i < 40000; ++i) {
           const std::string name = std::string(1, static_cast<char>('A' + i % 26 / (i % 5 + 1))) +
                                    std::to_string(i % 9000) +
                                    (i % 3 == 0 ? "" : " SHARED HEAD OF SIXTEEN");
           roster += RosterLine(name, i % 7 == 0 ? "S" : i % 7 == 1 ? "C" : "") + "\r\n";
         }
         return roster;
       }(),
       {"A1", "NEWBIE", "B17 SHARED HEAD OF SIXTEEN", "Z8999"},
       {"A1", "B17", "C399 SHARED HEAD OF SIXTEEN", "Z8999", "A30", "B", "NEWBIE", "Q", "D8"}},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    for (const std::string& u : r.users) Line(b.users, u[0] == '!' ? u.substr(1) : UserLine(u));
    b.roster = r.roster;
    for (size_t i = 0; i < r.callers.size(); ++i) {
      Line(b.calls, board::Header("Tue 21 Dec 1993"));
      Line(b.calls, "  10:00:00 Connect");
      Line(b.calls, board::Confirmation(r.callers[i]));
      Line(b.calls, "  10:10:00  LOG OFF");
    }
    // The same in one thread, in two and in eight.
    std::vector<board::Outcome> fast;
    for (const std::size_t threads : {1, 2, 8}) {
      const kernels::Threads count(threads);
      fast.push_back(RunParts(b));
      ASSERT_EQ(fast.back().status, 0) << r.what << ", " << threads << " threads";
    }

    const std::string dir = harness::MakeTempDir();
    harness::WriteFile(dir, "users.dat", b.users);
    harness::WriteFile(dir, "master.usr", b.roster);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    walk::Sync();
    std::vector<std::string> statuses;
    for (const std::string& caller : r.callers) statuses.push_back(walk::Status(caller));
    std::filesystem::current_path(here);

    for (const board::Outcome& run : fast) {
      EXPECT_EQ(run.roster, harness::ReadFile(dir + "/master.usr")) << r.what;
      const std::vector<std::string> history = Lines(run.history);
      ASSERT_EQ(history.size(), r.callers.size()) << r.what;
      for (size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].substr(25), statuses[i]) << r.what << ": " << r.callers[i];
      }
    }
    harness::RemoveTree(dir);
  }
}

// The roster's lines hashed and put in order by threads, with several threads in one of their
// own ahead of the first lookup: however many share the work, every name finds the line that the
// walk finds, the first in file order that begins with it, among lines of many initials, the
// lines of one initial and those whose heads agree falling in the shares of several threads.
TEST(FastRoster, EveryCountOfThreadsFindsTheFirstLineThatHoldsAName) {
  const auto nameOf = [](int i) {
    return std::string(1, static_cast<char>('A' + i % 26 / (i % 5 + 1))) +
           std::to_string(i % 9000) + (i % 3 == 0 ? "" : " SHARED HEAD OF SIXTEEN");
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) lines.push_back(RosterLine(nameOf(i), i % 7 == 0 ? "S" : ""));
  std::string roster;
  std::vector<std::size_t> starts;  // where each line begins in the file
  for (const std::string& line : lines) {
    starts.push_back(roster.size());
    roster += line + "\r\n";
  }
  // Each line's name as logged, and its first one to three bytes.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string named = lines[i].substr(0, lines[i].find_last_not_of(' ') + 1);
    for (const std::size_t n : {named.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}})
      names.push_back(named.substr(0, n));
  }
  names.push_back("NOBODY");
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", roster);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::vector<long long> alone;  // the lines found in one thread
  for (const std::size_t threads : {1, 2, 3, 8}) {
    const kernels::Threads count(threads);
    callstat::RosterIndex index;
    callstat::LoadRoster(index, 1, 0);
    // With threads to spare the order is made ahead, as the run makes it while old calls pass.
    callstat::PrepareAhead(index);
    std::vector<long long> found;
    for (const std::string& name : names) {
      const std::optional<std::string_view> line = callstat::FirstHolder(index, name);
      const auto at = line ? static_cast<std::size_t>(line->data() - index.WholeBytes) : 0;
      found.push_back(line ? std::lower_bound(starts.begin(), starts.end(), at) - starts.begin()
                           : -1);
    }
    if (threads == 1) {
      alone = found;
      // The walk's answer for every 97th name: the first line that begins with it.
      for (std::size_t n = 0; n < names.size(); n += 97) {
        long long first = -1;
        for (std::size_t i = 0; i < lines.size() && first < 0; ++i)
          if (lines[i].starts_with(names[n])) first = static_cast<long long>(i);
        EXPECT_EQ(found[n], first) << names[n];
      }
    }
    EXPECT_EQ(found, alone) << threads << " threads";
  }
  std::filesystem::current_path(here);
  harness::RemoveTree(dir);
}
