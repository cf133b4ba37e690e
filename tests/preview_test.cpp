// callstat --preview through the built program: standard output holds the plain bulletin that a
// run then writes, byte for byte, and the board's files stay as they were, to their times.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "board.h"
#include "harness.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/board_files.h"

namespace {

using board::Call;
using board::Line;

// Every entry of a directory with its size, its time of last change and its bytes.
using Listing = std::vector<std::tuple<std::string, std::uintmax_t, std::int64_t, std::string>>;

Listing ListingOf(const std::string& dir) {
  Listing listing;
  for (const auto& [name, bytes] : harness::Contents(dir)) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    const bool plain = std::filesystem::is_regular_file(path);
    listing.emplace_back(name, plain ? std::filesystem::file_size(path) : 0,
                         std::filesystem::last_write_time(path).time_since_epoch().count(), bytes);
  }
  return listing;
}

void LayBoard(const std::string& dir, const board::Board& b) {
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", b.roster);
  harness::WriteFile(dir, "calls.log", b.calls);
  // Last night's outputs, which a preview must not touch.
  harness::WriteFile(dir, "bull.asc", b.previousAscii);
  harness::WriteFile(dir, "bull.ans", b.previousAnsi);
  harness::WriteFile(dir, "history.fil", "LAST NIGHT'S CALLER       S\r\n");
}

// A board whose run appends users to the roster, one of whom called (SHORTY, from a user-list
// line that ends inside the name's field), and has an old call and calls of the window.
board::Board Busy() {
  board::Board b = board::Empty();
  Line(b.users, board::UserLine("ANN SYSOP"));
  Line(b.users, board::UserLine("NEW CALLER"));
  Line(b.users, "           SHORTY");
  Line(b.roster, board::RosterLine("ANN SYSOP", "*"));
  Line(b.roster, board::RosterLine("BOB SUBSCRIBER", "S"));
  b.calls = Call("Tue 14 Dec 1993", "BOB SUBSCRIBER", "10:00", "11:00") +
            Call("Sun 19 Dec 1993", "ANN SYSOP", "08:10", "09:45") +
            Call("Mon 20 Dec 1993", "NEW CALLER", "22:00", "23:59", "NO CARRIER") +
            Call("Tue 21 Dec 1993", "SHORTY", "01:00", "01:30") +
            Call("Tue 21 Dec 1993", "BOB SUBSCRIBER", "12:00", "14:20");
  return b;
}

TEST(Preview, ShowsTheBulletinARunThenWritesAndChangesNoFile) {
  struct Case {
    const char* what;
    board::Board board;
    std::vector<std::string> args;
  };
  board::Board noCalls = board::Empty();
  noCalls.roster = "";
  const Case cases[] = {
      {"new users appended, one of them a caller", Busy(), {}},
      {"the sysop's calls left out", Busy(), {"--leave-out", "*"}},
      {"a board without calls", noCalls, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = harness::MakeTempDir();
    LayBoard(dir, c.board);
    const Listing before = ListingOf(dir);
    std::vector<std::string> args = {"--preview", "--today", c.board.today};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const harness::Result preview = harness::Run(harness::Program("callstat"), dir, "", {}, args);
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.err, "");
    EXPECT_EQ(ListingOf(dir), before);

    args.erase(args.begin());
    const harness::Result run = harness::Run(harness::Program("callstat"), dir, "", {}, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(preview.out, harness::ReadFile(dir + "/bull.asc"));
    harness::RemoveTree(dir);
  }
}

// While usermark holds the board the preview still shows the bulletin, and says on standard
// error that the board is in use; the lock file stays as the holder made it.
TEST(Preview, ShowsTheBulletinWhileTheBoardIsInUse) {
  const std::string dir = harness::MakeTempDir();
  LayBoard(dir, Busy());
  toolkit::platform::FileHandle handle = -1;
  bool held = true;
  toolkit::Text other;
  ASSERT_FALSE(toolkit::platform::LockFile(dir + "/" + toolkit::kLockFileName, "usermark", handle,
                                           held, other)
                   .Failed());
  const Listing before = ListingOf(dir);
  const harness::Result preview = harness::Run(harness::Program("callstat"), dir, "", {},
                                               {"--preview", "--today", "1993-12-21"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_NE(harness::Lf(preview.err)
                .find("callstat: callstat.lck: warning: the board is in use by usermark (process " +
                      std::to_string(harness::ProcessId()) + ")"),
            std::string::npos)
      << preview.err;
  EXPECT_EQ(ListingOf(dir), before);
  EXPECT_FALSE(toolkit::platform::CloseFile(handle).Failed());
  // The same bytes as the bulletin of the run that follows once the board is free.
  ASSERT_EQ(
      harness::Run(harness::Program("callstat"), dir, "", {}, {"--today", "1993-12-21"}).status, 0);
  EXPECT_EQ(preview.out, harness::ReadFile(dir + "/bull.asc"));
  harness::RemoveTree(dir);
}

// A preview writes no file, so an output asked for beside it, or a check, is wrong usage.
TEST(Preview, WithAnOutputOrACheckIsWrongUsage) {
  const std::string dir = harness::MakeTempDir();
  LayBoard(dir, Busy());
  const Listing before = ListingOf(dir);
  const std::vector<std::string> wrong[] = {{"--preview", "--json", "data.json"},
                                            {"--utf8", "bull.utf", "--preview"},
                                            {"--preview", "--check"},
                                            {"--html", "page.html", "--preview"}};
  for (const std::vector<std::string>& args : wrong) {
    const harness::Result r = harness::Run(harness::Program("callstat"), dir, "", {}, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Try 'callstat --help'."), std::string::npos) << r.err;
  }
  EXPECT_EQ(ListingOf(dir), before);
  harness::RemoveTree(dir);
}

}  // namespace
