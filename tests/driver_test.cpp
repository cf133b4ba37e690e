// The run from start to end: configuration, title lines, files of the run, console output.
#include <gtest/gtest.h>

#include <filesystem>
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

TEST(Run, WithoutConfigurationReportsFileNotFoundAndTouchesNothing) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", "");
  const harness::Result r = harness::Run(harness::Program("callstat_fixed_date"), dir);
  EXPECT_EQ(r.status, 1);
  ExpectReport(r.out, "File not found");
  EXPECT_EQ(harness::Names(dir), std::vector<std::string>{"master.usr"});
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

TEST(Run, FailuresLeaveWhatTheStepReached) {
  {  // the user list is missing: the plain bulletin exists and is empty
    Board b = board::Empty();
    b.users.clear();
    b.config = harness::Crlf("T\nb\nc\nnone.dat\ncalls.log\nbull.asc\nbull.ans\nh\n");
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "File not found");
    EXPECT_EQ(o.ascii, "");
  }
  {  // the call log is missing: the two title lines are written
    Board b = board::Empty();
    b.config = harness::Crlf("T\nb\nc\nusers.dat\nnone.log\nbull.asc\nbull.ans\nh\n");
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "File not found");
    EXPECT_EQ(Lines(o.ascii).size(), 2u);
  }
  {  // a missing directory in a path
    Board b = board::Empty();
    b.config = harness::Crlf("T\nb\nc\nusers.dat\ncalls.log\nnodir/bull.asc\nbull.ans\nh\n");
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "Path not found");
  }
  {  // an empty path
    Board b = board::Empty();
    b.config = harness::Crlf("T\nb\nc\nusers.dat\ncalls.log\n\nbull.ans\nh\n");
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "Bad file name or number");
  }
  {  // the user list is empty
    Board b = board::Empty();
    b.users.clear();
    const board::Outcome o = RunBoard(b);
    EXPECT_EQ(o.status, 1);
    ExpectReport(o.out, "Input past end of file");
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
  const std::string program = harness::Program("callstat_fixed_date");
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(harness::Run(program, dir).status, 0);
    for (const char* name : {"history.asc", "history.ans", "history.fil", "master.usr"}) {
      EXPECT_EQ(harness::ReadFile(dir + "/" + name), harness::ReadFile(expected + name)) << name;
    }
  }
  harness::RemoveTree(dir);
}

// The standard-error line of a failure: exactly `line`, "program: SUBJECT: REASON". On Windows
// the system's words for a cause are its own, so there `reason` is only checked to be there.
void ExpectErrorLine(const std::string& err, const std::string& subject,
                     const std::string& reason) {
  if (!harness::IsWindows()) {
    EXPECT_EQ(err, "callstat: " + subject + ": " + reason + "\n");
    return;
  }
  EXPECT_EQ(err.rfind("callstat: " + subject + ": ", 0), 0u) << "got: " << err;
  EXPECT_GT(err.size(), subject.size() + 13) << "got: " << err;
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
    ExpectErrorLine(o.err, c.subject, c.reason);
  }
}

TEST(Run, ASuccessfulRunSaysNothingOnStandardError) {
  Board b = board::Empty();
  board::Line(b.users, board::UserLine("ADA LOVELACE"));
  const board::Outcome o = RunBoard(b);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

}  // namespace
