// The run from start to end: configuration, title lines, files of the run, console output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Lines;
using board::RunBoard;

const std::string kTitleLine = std::string(27, ' ') + "History for WharfLINE/KQ";

// The failure report's form: CR LF, message, module, an address as XXXX:XXXX, CR LF.
void ExpectReport(const std::string& out, const std::string& message) {
  const std::regex form("\r\n" + message +
                        " in module CALLSTAT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(out, form)) << "got: " << out;
}

TEST(Run, WithoutConfigurationReportsFileNotFoundWhereItLookedAndTouchesNothing) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", "");
  const harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 1);
  ExpectReport(r.out, "File not found");
  EXPECT_EQ(harness::Names(dir), std::vector<std::string>{"master.usr"});
  // Run from cron without a "cd": the line says where the program looked.
  const std::string here = " (in " + std::filesystem::canonical(dir).string() + ")\n";
  if (harness::IsWindows()) {
    EXPECT_TRUE(harness::Lf(r.err).starts_with("callstat: callstat.cfg: ")) << r.err;
    EXPECT_NE(r.err.find(" (in "), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "callstat: callstat.cfg: No such file or directory" + here);
  }
  harness::RemoveTree(dir);
}

TEST(Run, ShortConfigurationReportsInputPastEnd) {
  for (const char* config :
       {"", "a\r\nb\r\nc\r\nusers.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans\r\n",
        "a\r\nb\r\nc\r\nusers.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans"}) {
    Board b = board::Empty();
    b.config = config;
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "Input past end of file");
    EXPECT_EQ(o.ascii, "");
  }
}

TEST(Run, EightLinesWithoutFinalLineEndAreEnough) {
  Board b = board::Empty();
  b.config = "B\r\nb\r\nc\r\nusers.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans\r\nlast";
  EXPECT_EQ(RunBoard(b).status, 0);
}

TEST(Run, EmptyCallLogGivesACompleteBulletinShownAtTheEnd) {
  const board::Outcome o = RunBoard(board::Empty());
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], kTitleLine);
  EXPECT_EQ(lines[1], std::string(34, ' ') + "Test Board");
  // No call of the window: today's line is empty, the two days before are not available.
  EXPECT_EQ(lines[2],
            "12-19:..........................Not Available..................................");
  EXPECT_EQ(lines[3],
            "12-20:..........................Not Available..................................");
  EXPECT_EQ(lines[4], "12-21:" + std::string(73, ' '));
  for (int r = 9; r < 20; ++r) EXPECT_EQ(lines[static_cast<size_t>(r)], " ");
  // Two messages where the cursor stands (no progress line came), then the "type" display.
  EXPECT_EQ(o.out, "ASCII file created:bull.asc\r\nCreating ANSI file:bull.ans\r\n" + o.ascii);
  EXPECT_FALSE(o.historyExists);
}

TEST(Run, CentresTheBoardName) {
  struct Row {
    size_t length, blanks;
  } rows[] = {{0, 39}, {1, 38}, {10, 34}, {75, 1}, {76, 1}, {77, 0}, {78, 0}, {79, 0}, {200, 0}};
  for (const Row& r : rows) {
    Board b = board::Empty();
    const std::string name(r.length, 'N');
    b.config = name + "\r\nb\r\nc\r\nusers.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans\r\nh\r\n";
    const board::Outcome o = RunBoard(b);
    ASSERT_EQ(o.status, 0) << r.length;
    EXPECT_EQ(Lines(o.ascii)[1], std::string(r.blanks, ' ') + name) << r.length;
    EXPECT_EQ(Lines(o.ascii)[0], kTitleLine);
  }
}

TEST(Run, LinesAfterTheEighthAreNeverRead) {
  Board b = board::Empty();
  b.config += "ninth\r\n" + std::string(40000, 'x') + "\r\n";
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.ascii, RunBoard(board::Empty()).ascii);
}

// A failed night keeps the last good bulletins: both as they were when there were any, none
// when there were not, and no new file behind.
TEST(Run, AFailedNightKeepsThePreviousBulletins) {
  struct Case {
    const char* what;
    std::string config;
    std::string users;
    bool withRoster;
    const char* message;
  };
  const std::string users =
      harness::Crlf("WharfLINE/KQ user file\n") + board::UserLine("ADA") + "\r\n";
  const std::vector<Case> cases = {
      {"missing user list", harness::Crlf("T\nb\nc\nnone.dat\ncalls.log\nbull.asc\nbull.ans\nh\n"),
       users, true, "File not found"},
      {"missing call log", harness::Crlf("T\nb\nc\nusers.dat\nnone.log\nbull.asc\nbull.ans\nh\n"),
       users, true, "File not found"},
      {"missing master.usr", board::Empty().config, users, false, "File not found"},
      {"empty user list", board::Empty().config, "", true, "Input past end of file"},
  };
  for (const Case& c : cases) {
    for (const bool previous : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (previous ? " after a good night" : " on a new board"));
      Board b = board::Empty();
      b.config = c.config;
      b.users = c.users;
      b.withRoster = c.withRoster;
      b.withBulletins = previous;
      const board::Outcome o = RunBoard(b);
      EXPECT_EQ(o.status, 1);
      ExpectReport(o.out, c.message);
      std::vector<std::string> expected = {"callstat.cfg", "calls.log", "users.dat"};
      if (c.withRoster) expected.push_back("master.usr");
      if (previous) expected.insert(expected.end(), {"bull.ans", "bull.asc"});
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(o.names, expected);
      if (previous) {
        EXPECT_EQ(o.ascii, b.previousAscii);
        EXPECT_EQ(o.ansi, b.previousAnsi);
      }
    }
  }
}

TEST(Run, ABulletinInAMissingDirectoryOrWithoutANameEndsTheRun) {
  for (const std::string line6 : {"nodir/bull.asc", ""}) {
    Board b = board::Empty();
    b.config = harness::Crlf("T\nb\nc\nusers.dat\ncalls.log\n" + line6 + "\nbull.ans\nh\n");
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, line6.empty() ? "Bad file name or number" : "Path not found");
  }
}

TEST(Run, SamePathForBothBulletinsLeavesThePlainOneWhole) {
  Board b = board::Empty();
  b.config = harness::Crlf("T\nb\nc\nusers.dat\ncalls.log\nbull.asc\nBULL.ASC\nh\n");
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("File already open in module CALLSTAT"), std::string::npos);
  EXPECT_EQ(Lines(o.ascii).size(), 22u);
}

TEST(Run, PathsAreMatchedIgnoringCase) {
  Board b = board::Empty();
  b.config = harness::Crlf("T\nb\nc\nUSERS.DAT\nCalls.Log\nbull.asc\nbull.ans\nh\n");
  EXPECT_EQ(RunBoard(b).status, 0);
}

// Bulletins configured in other capitals replace the files on disk under the names they have
// there: no second file, and the console names them as configured.
TEST(Run, BulletinsNamedInOtherCapitalsReplaceTheFilesOnDisk) {
  Board b = board::Empty();
  b.config = harness::Crlf("T\nb\nc\nusers.dat\ncalls.log\nBULL.ASC\nBull.Ans\nh\n");
  b.withBulletins = true;
  const board::Outcome o = RunBoard(b);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.names, (std::vector<std::string>{"bull.ans", "bull.asc", "calls.log", "callstat.cfg",
                                               "master.usr", "users.dat"}));
  EXPECT_EQ(Lines(o.ascii).size(), 22u);
  EXPECT_NE(o.ansi, b.previousAnsi);
  EXPECT_EQ(o.out.rfind("ASCII file created:BULL.ASC\r\nCreating ANSI file:Bull.Ans\r\n", 0), 0u)
      << o.out;
}

TEST(Run, TwoRunsGiveTheSameFiles) {
  const std::string dir = harness::MakeTempDir();
  const std::string demo = DEMO_DIR;
  for (const char* name : {"callstat.cfg", "users.dat", "master.usr", "calls.log"}) {
    harness::WriteFile(dir, name, harness::ReadFile(demo + "/" + name));
  }
  // Files of an earlier, larger run: each file written loses all of its old contents.
  const std::string longer = harness::Crlf(std::string(5000, 'o') + "\n");
  for (const char* name : {"history.asc", "history.ans", "history.fil"}) {
    harness::WriteFile(dir, name, longer);
  }
  const std::string program = harness::Program("callstat");
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(harness::Run(program, dir, "", {}, harness::OnTestDay(program)).status, 0);
    for (const char* name : {"history.asc", "history.ans", "history.fil", "master.usr"}) {
      EXPECT_EQ(harness::ReadFile(dir + "/" + name), harness::ReadFile(expected + name)) << name;
    }
  }
  harness::RemoveTree(dir);
}

// The standard-error line of a failure: exactly "callstat: SUBJECT: REASON". On Windows the
// system's words for a cause are its own, so there a reason of the system's (`fromSystem`) is
// only checked to be words, not a bare error number, followed by the hint of `reason` (what
// stands behind its "; ").
void ExpectErrorLine(const std::string& err, const std::string& subject, const std::string& reason,
                     bool fromSystem) {
  const std::string line = harness::Lf(err);
  if (!harness::IsWindows() || !fromSystem) {
    EXPECT_EQ(line, "callstat: " + subject + ": " + reason + "\n");
    return;
  }
  const std::string head = "callstat: " + subject + ": ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << "got: " << err;
  const std::string words = line.substr(head.size());
  EXPECT_GT(words.size(), 1u) << "got: " << err;
  EXPECT_EQ(words.find('\n'), words.size() - 1) << "got: " << err;
  EXPECT_EQ(words.find("system error"), std::string::npos) << "got: " << err;
  const std::size_t hint = reason.find("; ");
  if (hint != std::string::npos) {
    EXPECT_TRUE(words.ends_with(reason.substr(hint) + "\n")) << "got: " << err;
  }
}

TEST(Run, EachEarlyFailureNamesItsFileAndCauseOnStandardError) {
  const std::string kConfigTail = "\r\nline eight\r\n";
  struct Case {
    const char* what;
    std::string config;
    bool withRoster;
    std::string message;
    std::string subject;
    std::string reason;
  };
  const std::string lines4to7 = "users.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans";
  const std::vector<Case> cases = {
      {"two lines", "a\r\nb\r\n", true, "Input past end of file", "callstat.cfg",
       "Input past end of file reading line 3 (the file has 2 lines)"},
      {"lines ended by LF alone", "a\nb\nc\nusers.dat\ncalls.log\nbull.asc\nbull.ans\nh\n", true,
       "Input past end of file", "callstat.cfg",
       "Input past end of file reading line 2 (the file has 1 line); its lines end in LF alone, "
       "convert them to CR LF (for example with unix2dos)"},
      {"missing user list",
       "a\r\nb\r\nc\r\nnone.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans" + kConfigTail, true,
       "File not found", "none.dat (callstat.cfg line 4)", "No such file or directory"},
      {"missing call log",
       "a\r\nb\r\nc\r\nusers.dat\r\nnone.log\r\nbull.asc\r\nbull.ans" + kConfigTail, true,
       "File not found", "none.log (callstat.cfg line 5)", "No such file or directory"},
      {"bulletin in a missing directory",
       "a\r\nb\r\nc\r\nusers.dat\r\ncalls.log\r\nnone/bull.asc\r\nbull.ans" + kConfigTail, true,
       "Path not found", "none/bull.asc (callstat.cfg line 6)", "No such file or directory"},
      {"missing master.usr", "a\r\nb\r\nc\r\n" + lines4to7 + kConfigTail, false, "File not found",
       "master.usr", "No such file or directory; an empty master.usr is enough to start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b = board::Empty();
    b.config = c.config;
    b.withRoster = c.withRoster;
    board::Line(b.users, board::UserLine("ADA LOVELACE"));
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, c.message);
    ExpectErrorLine(o.err, c.subject, c.reason, c.message != "Input past end of file");
  }
}

// Every file of a directory and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : harness::Names(dir))
    files[name] = harness::ReadFile(dir + "/" + name);
  return files;
}

// The demo board in a fresh directory, with `line` of its configuration (from 1) set to `name`.
std::string DemoWith(int line, const std::string& name) {
  const std::string dir = harness::MakeTempDir();
  const std::string demo = DEMO_DIR;
  for (const char* file : {"users.dat", "master.usr", "calls.log"}) {
    harness::WriteFile(dir, file, harness::ReadFile(demo + "/" + file));
  }
  std::vector<std::string> config = Lines(harness::ReadFile(demo + "/callstat.cfg"));
  config[static_cast<size_t>(line - 1)] = name;
  std::string text;
  for (const std::string& l : config) board::Line(text, l);
  harness::WriteFile(dir, "callstat.cfg", text);
  return dir;
}

TEST(Run, ABulletinNamingAnInputEndsTheRunBeforeAnyFileChanges) {
  struct Case {
    int line;
    std::string name, input;
    bool withHistory;
    std::string absent = "";  // a file of the board taken away before the run
  };
  const std::vector<Case> cases = {
      {6, "callstat.cfg", "the configuration callstat.cfg", false},
      {7, "CALLSTAT.CFG", "the configuration callstat.cfg", false},
      {6, "users.dat", "the user list users.dat", false},
      {7, "./USERS.DAT", "the user list users.dat", false},
      {6, "calls.log", "the call log calls.log", false},
      {7, "Calls.Log", "the call log calls.log", false},
      {6, "MASTER.USR", "the roster master.usr", false},
      {7, "master.usr", "the roster master.usr", false},
      {6, "history.fil", "the callers' history history.fil", true},
      {7, "History.Fil", "the callers' history history.fil", true},
      // Not there yet, the callers' history is still the same name.
      {6, "HISTORY.FIL", "the callers' history history.fil", false},
      {7, "./history.fil", "the callers' history history.fil", false},
      // An input that is missing is refused by its name all the same, before its own failure.
      {6, "USERS.DAT", "the user list users.dat", false, "users.dat"},
      {7, "calls.LOG", "the call log calls.log", false, "calls.log"},
      {7, "Master.Usr", "the roster master.usr", false, "master.usr"},
      // The board's other files: usermark's new roster, and the lock file, which the run holds.
      {6, "NEWMAST.USR", "usermark's new roster newmast.usr", false},
      {7, "Callstat.Lck", "the board's lock callstat.lck", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " " + c.name + (c.withHistory ? " with history" : "") +
                 (c.absent.empty() ? "" : " without " + c.absent));
    const std::string dir = DemoWith(c.line, c.name);
    if (c.withHistory) harness::WriteFile(dir, "history.fil", "CALLER\r\n");
    if (!c.absent.empty()) std::filesystem::remove(dir + "/" + c.absent);
    const std::map<std::string, std::string> before = Snapshot(dir);
    const harness::Result r =
        harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
    EXPECT_EQ(r.status, 1);
    ExpectReport(r.out, "Path/File access error");
    EXPECT_EQ(harness::Lf(r.err), "callstat: " + c.name + " (callstat.cfg line " +
                                      std::to_string(c.line) + "): the same file as " + c.input +
                                      ", which a bulletin must not overwrite\n");
    EXPECT_EQ(Snapshot(dir), before);
    harness::RemoveTree(dir);
  }
}

// The text with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Inputs that give wrong results without failing are named on standard error, one line for each
// kind of problem; the run goes on as it would without the warning.
TEST(Run, WarnsOfInputsThatSilentlyGiveWrongResults) {
  const std::string lf = " in LF alone instead of CR LF and ";
  const std::string convert =
      " on into the next; convert the file to CR LF line ends (for example with unix2dos)\n";
  const auto noCall = [](const std::string& headers) {
    return "callstat: calls.log (callstat.cfg line 5): warning: " + headers +
           ", but no call of today or the three days before was read to its end (\"Successful "
           "logon as\", then LOG OFF or NO CARRIER): the bulletin shows no call\n";
  };
  struct Case {
    const char* what;
    void (*change)(Board&);
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a user list of LF lines",
       [](Board& b) {
         b.users = "WharfLINE/KQ user file\n" + board::UserLine("ANN") + "\n" +
                   board::UserLine("BOB") + "\n";
       },
       "callstat: users.dat (callstat.cfg line 4): warning: 3 lines end" + lf + "run" + convert},
      // One such line is enough: it joins two users.
      {"one user-list line ended by LF alone",
       [](Board& b) {
         b.users = "WharfLINE/KQ user file\r\n" + board::UserLine("ANN") + "\n" +
                   board::UserLine("BOB") + "\r\n";
       },
       "callstat: users.dat (callstat.cfg line 4): warning: 1 line ends" + lf + "runs" + convert},
      // A record of at most 49 characters is one record, whatever it holds.
      {"a line feed inside a roster record",
       [](Board& b) {
         b.roster = board::RosterLine("ANN", "S") + "\r\nBO\nB\r\n" + board::RosterLine("BOB", "") +
                    "\r\n";
       },
       "callstat: master.usr: warning: 1 line ends" + lf + "runs" + convert},
      {"roster lines of other lengths",
       [](Board& b) {
         b.roster = board::RosterLine("ANN", "S") + "X\r\n" + board::RosterLine("BOB", "") +
                    "\r\nCAROL\r\n" + board::RosterLine("DAN", "N") + "\r\n";
       },
       // The short line counts as filled out with blanks; the longer one is named.
       "callstat: master.usr: warning: line 1 is longer than 49 characters: callstat takes the "
       "last character for the status letter, and usermark copies such a line as it stands\n"},
      {"a call log without a call header",
       [](Board& b) { b.calls = "Microsoft Windows\r\nC:\\>\r\n"; },
       "callstat: calls.log (callstat.cfg line 5): warning: no call header (a line that begins "
       "with \"-----\") in the whole file: is it the host's call log?\n"},
      {"an empty call log: a board without calls yet", [](Board&) {}, ""},
      {"a call log of LF lines",
       [](Board& b) {
         b.calls = harness::Lf(board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30"));
       },
       "callstat: calls.log (callstat.cfg line 5): warning: 4 lines end" + lf + "run" + convert +
           noCall("1 call header")},
      // An LF CR pair is no line end to the rules either, but no line that ends in LF alone.
      {"a call log of LF CR lines",
       [](Board& b) {
         b.calls =
             Replaced(board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30"), "\r\n", "\n\r");
       },
       noCall("1 call header")},
      {"a host's LF CR inside a line of a call read whole",
       [](Board& b) {
         b.calls = board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30");
         b.calls.insert(b.calls.find("  10:30"), "  10:05:00  Read\n\rmessages\r\n");
       },
       ""},
      {"a call log whose calls are all older than the window",
       [](Board& b) {
         b.calls = board::Call("Tue 14 Dec 1993", "ANN", "10:00", "10:30") +
                   board::Call("Wed 15 Dec 1993", "BOB", "10:00", "10:30");
       },
       noCall("2 call headers")},
      {"a call log cut short after its only header",
       [](Board& b) { b.calls = board::Header("Tue 21 Dec 1993") + "\r\n"; },
       noCall("1 call header")},
      {"a board in order",
       [](Board& b) {
         b.calls = board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30");
         b.roster = board::RosterLine("ANN", "S") + "\r\n" + board::RosterLine("BOB", "") + "\r\n";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b = board::Empty();
    board::Line(b.users, board::UserLine("ANN"));
    board::Line(b.users, board::UserLine("BOB"));
    c.change(b);
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(harness::Lf(o.err), c.err);
    EXPECT_EQ(Lines(o.ascii).size(), 22u);
  }
  // The demo board is in order.
  const std::string dir = DemoWith(1, "Harbour Lights BBS");
  const harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  harness::RemoveTree(dir);
}

TEST(Run, ASuccessfulRunSaysNothingOnStandardError) {
  Board b = board::Empty();
  board::Line(b.users, board::UserLine("ADA LOVELACE"));
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

}  // namespace

// A roster converted to LF line ends reads as one line that holds no user: the run would append
// every user again. It is refused before the user list is opened and before any file changes,
// at any length; a line feed inside a single record is left as it is.
TEST(Run, RefusesARosterWhoseLinesEndInLFAlone) {
  std::string large;
  for (int i = 0; i < 1000; ++i)
    large += board::RosterLine("USER " + std::to_string(i), "S") + "\n";
  const std::string ann = board::RosterLine("ANN", "S"), bob = board::RosterLine("BOB", "");
  struct Case {
    const char* what;
    std::string roster;
    long long joined;  // 0: the run goes on
    std::string userList = "users.dat";
  };
  const std::vector<Case> cases = {
      {"two LF lines", ann + "\n" + bob + "\n", 2},
      {"the demo's roster converted", harness::Lf(harness::ReadFile(DEMO_DIR "/master.usr")), 9},
      {"a converted roster longer than a text", large, 1000},
      {"LF CR line ends", ann + "\n\r" + bob + "\n\r", 2},
      {"with the user list missing", ann + "\n" + bob + "\n", 2, "none.dat"},
      {"a line feed inside a record", ann + "\r\nBO\nB\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b = board::Empty();
    b.config = harness::Crlf("T\nb\nc\n" + c.userList + "\ncalls.log\nbull.asc\nbull.ans\nh\n");
    board::Line(b.users, board::UserLine("ANN"));
    board::Line(b.users, board::UserLine("CAROL"));
    b.roster = c.roster;
    b.calls = board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30");
    b.withBulletins = true;
    const board::Outcome o = RunBoard(b);
    if (c.joined == 0) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.roster, c.roster + board::UserLine("CAROL").substr(11, 48) + "\r\n");
      continue;
    }
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "Bad file mode");
    EXPECT_EQ(harness::Lf(o.err), "callstat: master.usr: " + std::to_string(c.joined) +
                                      " lines end in LF alone instead of CR LF and run on into "
                                      "the next; convert the file with unix2dos master.usr\n");
    EXPECT_EQ(o.roster, c.roster);
    EXPECT_EQ(o.ascii, b.previousAscii);
    EXPECT_EQ(o.ansi, b.previousAnsi);
    EXPECT_FALSE(o.historyExists);
  }
}

// Slips in lines 4 to 7 end the run where the file is opened, as the bare failure would, and
// standard error names the line and the cause.
TEST(Run, EveryConfigurationSlipNamesItsLine) {
  const std::string longest = std::string(115, 'b') + ".asc";  // 119 characters
  const std::string tooLong = "b" + longest;
  struct Case {
    const char* what;
    std::string lines4to7;  // LF-separated
    std::string message;    // of the failure report; empty for a complete run
    std::string err;
    bool plainWritten = false;  // the new plain bulletin is in place
    std::string plainName = "bull.asc";
    bool posixOnly = false;
  };
  const std::vector<Case> cases = {
      {"line 6 a single blank", "users.dat\ncalls.log\n \nbull.ans", "Bad file name or number",
       "callstat: callstat.cfg line 6: empty file name\n"},
      {"line 6 empty", "users.dat\ncalls.log\n\nbull.ans", "Bad file name or number",
       "callstat: callstat.cfg line 6: empty file name\n"},
      {"line 4 blanks", "  \ncalls.log\nbull.asc\nbull.ans", "Bad file name or number",
       "callstat: callstat.cfg line 4: empty file name\n"},
      {"line 5 empty", "users.dat\n\nbull.asc\nbull.ans", "Bad file name or number",
       "callstat: callstat.cfg line 5: empty file name\n"},
      {"line 7 a blank and a tab", "users.dat\ncalls.log\nbull.asc\n \t", "Bad file name or number",
       "callstat: callstat.cfg line 7: empty file name\n", true},
      // The bulletin is opened first, so its line is named, not the user list's.
      {"lines 4 and 6 blank", " \ncalls.log\n \nbull.ans", "Bad file name or number",
       "callstat: callstat.cfg line 6: empty file name\n"},
      {"line 6 too long for type", "users.dat\ncalls.log\n" + tooLong + "\nbull.ans",
       "Illegal function call",
       "callstat: " + tooLong +
           " (callstat.cfg line 6): too long to be shown with type, at most 119 characters\n",
       true, tooLong},
      {"line 6 as long as type takes", "users.dat\ncalls.log\n" + longest + "\nbull.ans", "", "",
       true, longest},
      // A blank at the end of a name is seen in the name's quotes. (Windows drops it.)
      {"a trailing blank", "users.dat \ncalls.log\nbull.asc\nbull.ans", "File not found",
       "callstat: 'users.dat ' (callstat.cfg line 4): No such file or directory\n", false,
       "bull.asc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posixOnly && harness::IsWindows()) continue;
    const std::string dir = harness::MakeTempDir();
    harness::WriteFile(dir, "callstat.cfg", harness::Crlf("T\nb\nc\n" + c.lines4to7 + "\nh\n"));
    harness::WriteFile(dir, "users.dat", board::Empty().users);
    harness::WriteFile(dir, "master.usr", "");
    harness::WriteFile(dir, "calls.log", "");
    const harness::Result r =
        harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
    std::vector<std::string> names = {"calls.log", "callstat.cfg", "master.usr", "users.dat"};
    if (c.plainWritten) names.push_back(c.plainName);
    if (c.plainWritten && c.err.find("line 7") == std::string::npos) names.push_back("bull.ans");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(harness::Names(dir), names);
    if (c.plainWritten) {
      EXPECT_EQ(Lines(harness::ReadFile(dir + "/" + c.plainName)).size(), 22u);
    }
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("\r\n" + c.message + " in module CALLSTAT"), std::string::npos) << r.out;
    }
    EXPECT_EQ(harness::Lf(r.err), c.err);
    harness::RemoveTree(dir);
  }
}
