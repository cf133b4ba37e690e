// The status editor: the real program driven with keys on a pipe and on a pseudo-terminal, and
// its prompt driven in-process.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "board.h"
#include "harness.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "child.h"
#include "terminal.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/console.h"
#include "usermark/editor.h"
#endif

namespace {

using board::RosterLine;

const std::string kPrompt =
    "Enter *=Sysop, C=CoSysop, S=Subscriber, N=Non-Subscriber, V=Visiting Sysop";
const std::string kCopied = "        1 file(s) copied\r\n";
const std::string kClear = "\x1b[2J\x1b[H";

// What is shown for a roster line that is asked for.
std::string Asked(const std::string& line) {
  return line + "\r\n" + kPrompt + "\r\n";
}

// Whether `out` is what the program showed (`shown`) followed by the report of a successful
// copy: on Windows the report of the command processor that COMSPEC names.
::testing::AssertionResult ShowsThenCopies(const std::string& out, const std::string& shown) {
  if (out == shown + harness::CopiedReport()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected \"" << shown << "\" and the copy report, got \"" << out << "\"";
}

// Whether `out` is `before` followed by the failure report of `message` and nothing else.
::testing::AssertionResult IsReport(const std::string& out, const std::string& message,
                                    const std::string& before = "") {
  static const std::regex form(" in module USERMARK at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  const std::string head = before + "\r\n" + message;
  if (out.compare(0, head.size(), head) == 0 && std::regex_match(out.substr(head.size()), form)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected \"" << before << "\" and the report of \""
                                       << message << "\", got \"" << out << "\"";
}

// What a run left in the board's directory.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::optional<std::string> master;   // absent when there is no such file
  std::optional<std::string> newmast;  // absent when there is no such file
};

std::optional<std::string> FileIn(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  if (!harness::Exists(path)) return std::nullopt;
  return harness::ReadFile(path);
}

// Runs usermark with `args` in a fresh directory holding `roster` as "master.usr" (none when
// absent), with `keys` on its standard input.
Outcome RunWith(const std::optional<std::string>& roster, const std::string& keys,
                const std::vector<std::string>& args = {}) {
  const std::string dir = harness::MakeTempDir();
  if (roster) harness::WriteFile(dir, "master.usr", *roster);
  const harness::Result r = harness::Run(harness::Program("usermark"), dir, keys, {}, args);
  Outcome o{r.status, r.out, r.err, FileIn(dir, "master.usr"), FileIn(dir, "newmast.usr")};
  harness::RemoveTree(dir);
  return o;
}

const std::string kAnn = RosterLine("ANN", "S");
const std::string kBob = RosterLine("BOB", "*");
const std::string kNew = RosterLine("NEW USER", "");

TEST(Usermark, CopiesLinesThatHaveTheirStatusWithoutAsking) {
  struct Case {
    const char* what;
    std::string roster, expected;
  };
  const Case cases[] = {
      {"lines ending in CR LF", kAnn + "\r\n" + kBob + "\r\n", kAnn + "\r\n" + kBob + "\r\n"},
      {"a last line without a line end", kAnn + "\r\n" + kBob, kAnn + "\r\n" + kBob + "\r\n"},
      {"bytes above 127 and a lone line feed", RosterLine("J\xd6RG\nK", "V") + "\r\n",
       RosterLine("J\xd6RG\nK", "V") + "\r\n"},
      {"lines ending in CR alone", kAnn + "\r" + kBob + "\r", kAnn + "\r\n" + kBob + "\r\n"},
      {"an end mark after a line", kAnn + "\r\n\x1a" + kBob + "\r\n", kAnn + "\r\n"},
      {"an end mark inside the last line", kAnn + "\r\n" + kBob + "\x1a" + "junk\r\n",
       kAnn + "\r\n" + kBob + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(c.roster, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(ShowsThenCopies(o.out, ""));
    EXPECT_EQ(o.newmast, c.expected);
    EXPECT_EQ(o.master, c.expected);
  }
}

// A line as usermark writes it back once asked for: filled out with blanks to 48 characters.
std::string Filled(std::string line) {
  if (line.size() < 48) line.resize(48, ' ');
  return line;
}

TEST(Usermark, AsksForEveryLineShorterThan49) {
  struct Case {
    const char* what;
    std::string roster, keys, expected, shown;
  };
  const std::string k50 = std::string(50, 'F');
  const Case cases[] = {
      {"a bare name field answered s", kNew + "\r\n", "s", kNew + "S\r\n", Asked(kNew)},
      {"refused keys before v", kNew + "\r\n", "x1\r\n\x1b\x1b[Aa\x1b[11~v", kNew + "V\r\n",
       Asked(kNew)},
      {"c", kNew + "\r\n", "c", kNew + "C\r\n", Asked(kNew)},
      {"C", kNew + "\r\n", "C", kNew + "C\r\n", Asked(kNew)},
      {"*", kNew + "\r\n", "*", kNew + "*\r\n", Asked(kNew)},
      {"n", kNew + "\r\n", "n", kNew + "N\r\n", Asked(kNew)},
      {"keys behind the last answer are left unread", kNew + "\r\n", "vS*", kNew + "V\r\n",
       Asked(kNew)},
      // A longer line is damaged, and copied as it stands.
      {"a line of 50 characters", k50 + "\r\n", "s", k50 + "\r\n", ""},
      {"a short line", "ANN\r\n", "n", Filled("ANN") + "N\r\n", Asked("ANN")},
      {"an empty line in the middle", kAnn + "\r\n\r\n" + kBob + "\r\n", "n",
       kAnn + "\r\n" + Filled("") + "N\r\n" + kBob + "\r\n", Asked("")},
      {"two lines in a row", kAnn + "\r\n" + kNew + "\r\nBOB\r\n" + kBob + "\r\n", "sv",
       kAnn + "\r\n" + kNew + "S\r\n" + Filled("BOB") + "V\r\n" + kBob + "\r\n",
       Asked(kNew) + Asked("BOB")},
      {"lines ended by line feeds alone", "ANN\nBOB\n", "c", Filled("ANN\nBOB\n") + "C\r\n",
       Asked("ANN\nBOB\n")},
      // A name a caller chose reaches the operator's screen without its control bytes.
      {"a name holding escape sequences", "EVIL\x1b[2J\x1b[0;68;\"DIR\"p\a\x7f\xff\r\n", "s",
       Filled("EVIL\x1b[2J\x1b[0;68;\"DIR\"p\a\x7f\xff") + "S\r\n",
       Asked("EVIL?[2J?[0;68;\"DIR\"p??\xff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(c.roster, c.keys);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(ShowsThenCopies(o.out, c.shown));
    EXPECT_EQ(o.newmast, c.expected);
    EXPECT_EQ(o.master, c.expected);
  }
}

// A roster of lines ended by LF alone reads as one line, which would be asked for once and written
// back as one record: it is refused before anything is asked or written, at any length.
TEST(Usermark, RefusesARosterWhoseLinesEndInLFAlone) {
  std::string large;
  for (int i = 0; i < 1000; ++i) large += RosterLine("USER " + std::to_string(i), "") + "\n";
  struct Case {
    const char* what;
    std::string roster;
    int joined;
  };
  const Case cases[] = {
      {"LF lines", kAnn + "\n" + kNew + "\n", 2},
      {"a status line and its line feed", kAnn + "\n", 1},
      {"a converted roster longer than a text", large, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(c.roster, "cccc");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(IsReport(o.out, "Bad file mode"));
    const bool one = c.joined == 1;
    EXPECT_EQ(harness::Lf(o.err), "usermark: master.usr: " + std::to_string(c.joined) +
                                      (one ? " line ends" : " lines end") +
                                      " in LF alone instead of CR LF and " +
                                      (one ? "runs" : "run") +
                                      " on into the next; convert the file with unix2dos "
                                      "master.usr\n");
    EXPECT_EQ(o.master, c.roster);
    EXPECT_EQ(o.newmast, std::nullopt);
  }
}

// A line feed inside a record of at most 49 characters is part of it: the record is asked for
// and kept as it is, and standard error says so; a roster in order gives no warning.
TEST(Usermark, WarnsOfALineFeedInsideARecord) {
  struct Case {
    const char* what;
    std::string roster, keys, err;
  };
  const Case cases[] = {
      {"a line feed inside a record", "ANN\nX\r\n" + kBob + "\r\n", "c",
       "usermark: master.usr: warning: 1 line ends in LF alone instead of CR LF and runs on into "
       "the next; convert the file to CR LF line ends (for example with unix2dos)\n"},
      {"CR LF lines", kAnn + "\r\n" + kNew + "\r\n", "c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(c.roster, c.keys);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(harness::Lf(o.err), c.err);
  }
}

TEST(Usermark, AnAnsweredRosterIsCopiedWithoutQuestionsOnTheNextRun) {
  const Outcome first = RunWith(kNew + "\r\n" + RosterLine("ANN", "") + "\r\n", "sn");
  ASSERT_EQ(first.status, 0);
  ASSERT_TRUE(first.master);
  const Outcome second = RunWith(*first.master, "");
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(ShowsThenCopies(second.out, ""));
  EXPECT_EQ(second.master, first.master);
}

TEST(Usermark, FailuresLeaveTheRosterAsItWas) {
  struct Case {
    const char* what;
    std::optional<std::string> roster;
    std::string keys, message, shown;
    std::optional<std::string> newmast;
    std::string err;  // the standard-error line
  };
  const std::string roster = kAnn + "\r\n" + kNew + "\r\n" + kBob + "\r\n";
  const std::string noRoster =
      "usermark: master.usr: No such file or directory; callstat makes its lines; an empty "
      "master.usr is enough for it to start\n";
  const std::string emptyRoster =
      "usermark: master.usr: Input past end of file: master.usr holds no users yet; callstat adds "
      "them from the host's user list\n";
  const std::string noKey = "usermark: standard input: Input past end of file waiting for a key\n";
  const Case cases[] = {
      {"no roster", std::nullopt, "s", "File not found", "", std::nullopt, noRoster},
      {"an empty roster", "", "s", "Input past end of file", "", "", emptyRoster},
      {"an end mark first", "\x1a" + kAnn + "\r\n", "s", "Input past end of file", "", "",
       emptyRoster},
      {"no keys at all", roster, "", "Input past end of file", Asked(kNew), kAnn + "\r\n", noKey},
      {"keys running out", roster, "x\x1b[A", "Input past end of file", Asked(kNew), kAnn + "\r\n",
       noKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(c.roster, c.keys);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(IsReport(o.out, c.message, c.shown));
    // The system's words for a missing file are its own on Windows.
    if (!harness::IsWindows() || c.roster) {
      EXPECT_EQ(harness::Lf(o.err), c.err);
    }
    EXPECT_EQ(o.master, c.roster);
    EXPECT_EQ(o.newmast, c.newmast);
  }
}

// --set gives one user a letter, or changes it, without a dialogue: the name as the roster holds
// it, its blanks at the end not needed; every other line stays as it was.
TEST(UsermarkSet, ChangesOneUsersLetter) {
  const std::string kSam = RosterLine("SAM SPADE", "N");
  const std::string roster = kAnn + "\r\n" + kSam + "\r\n" + kNew + "\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"a subscriber who had N",
       {"--set", "SAM SPADE", "S"},
       kAnn + "\r\n" + RosterLine("SAM SPADE", "S") + "\r\n" + kNew + "\r\n"},
      {"a letter in lower case",
       {"--set", "SAM SPADE", "v"},
       kAnn + "\r\n" + RosterLine("SAM SPADE", "V") + "\r\n" + kNew + "\r\n"},
      {"the name with its blanks",
       {"--set", RosterLine("SAM SPADE", ""), "*"},
       kAnn + "\r\n" + RosterLine("SAM SPADE", "*") + "\r\n" + kNew + "\r\n"},
      {"a user without a letter yet",
       {"--set", "NEW USER", "C"},
       kAnn + "\r\n" + kSam + "\r\n" + RosterLine("NEW USER", "C") + "\r\n"},
      {"the letter the user has", {"--set", "ANN", "S"}, roster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(roster, "", c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, harness::CopiedReport());
    EXPECT_EQ(o.master, c.expected);
  }
}

// A name the roster does not hold, or holds twice, and a letter that is none of the five change
// nothing: the first two are failures that say what the roster holds, the last wrong usage.
TEST(UsermarkSet, RefusesWhatItCannotCarryOut) {
  const std::string roster = RosterLine("JOHN SMITH", "N") + "\r\n" + kAnn + "\r\n" +
                             RosterLine("JON SMITH", "") + "\r\n" + kBob + "\r\n" +
                             RosterLine("JOHN SMITH", "S") + "\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a slip of a letter",
       {"--set", "JOHN SMTH", "S"},
       1,
       "usermark: 'JOHN SMTH': no user of that name in master.usr; the nearest: 'JOHN SMITH', "
       "'JON SMITH'\n"},
      {"a first name alone",
       {"--set", "AN", "S"},
       1,
       "usermark: AN: no user of that name in master.usr; the nearest: ANN\n"},
      {"not a prefix of a name",
       {"--set", "JOHN SMITH JR", "S"},
       1,
       "usermark: 'JOHN SMITH JR': no user of that name in master.usr; the nearest: 'JOHN SMITH', "
       "'JON SMITH'\n"},
      {"a name on two lines",
       {"--set", "JOHN SMITH", "S"},
       1,
       "usermark: 'JOHN SMITH': stands on lines 1 and 5 of master.usr; leave one of them there "
       "and run again\n"},
      {"a letter of none of the five",
       {"--set", "ANN", "X"},
       2,
       "usermark: not a status letter: 'X' (one of * C S N V)\nTry 'usermark --help'.\n"},
      {"two letters",
       {"--set", "ANN", "SS"},
       2,
       "usermark: not a status letter: 'SS' (one of * C S N V)\nTry 'usermark --help'.\n"},
      {"no letter",
       {"--set", "ANN"},
       2,
       "usermark: option '--set' needs a value: NAME LETTER\nTry 'usermark --help'.\n"},
      {"with the dialogue for all",
       {"--all", "--set", "ANN", "S"},
       2,
       "usermark: options '--all' and '--set' do not go together\nTry 'usermark --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunWith(roster, "", c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(harness::Lf(o.err), c.err);
    EXPECT_EQ(o.master, roster);
    EXPECT_EQ(o.newmast, std::nullopt);
  }
}

// --all asks for every user: a user's present letter is named in the prompt and Enter keeps it;
// a user without one must still be given one.
TEST(UsermarkAll, AsksForEveryUserAndEnterKeepsTheLetter) {
  const std::string roster = kAnn + "\r\n" + kNew + "\r\n" + kBob + "\r\n";
  const Outcome o = RunWith(roster, "\rx\rn\r", {"--all"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string keeps = ", Enter keeps ";
  EXPECT_TRUE(ShowsThenCopies(o.out, kAnn + "\r\n" + kPrompt + keeps + "S\r\n" + Asked(kNew) +
                                         kBob + "\r\n" + kPrompt + keeps + "*\r\n"));
  EXPECT_EQ(o.master, kAnn + "\r\n" + kNew + "N\r\n" + kBob + "\r\n");
  const Outcome changed = RunWith(roster, "vs\r", {"--all"});
  EXPECT_EQ(changed.master, RosterLine("ANN", "V") + "\r\n" + kNew + "S\r\n" + kBob + "\r\n");
}

// -C runs either program as if it had been started in the board's directory.
TEST(Directory, BothProgramsRunInTheDirectoryGiven) {
  const std::string dir = harness::MakeTempDir();
  const board::Board b = board::Empty();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "calls.log", b.calls);
  harness::WriteFile(dir, "master.usr", RosterLine("SYSOP", "") + "\r\n");
  const std::string elsewhere = harness::MakeTempDir();
  const harness::Result run = harness::Run(harness::Program("callstat"), elsewhere, "", {},
                                           {"-C", dir, "--today", "1993-12-21"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(harness::Exists(dir + "/bull.asc"));
  const harness::Result mark = harness::Run(harness::Program("usermark"), elsewhere, "", {},
                                            {"--directory", dir, "--set", "SYSOP", "*"});
  EXPECT_EQ(mark.status, 0) << mark.err;
  EXPECT_EQ(harness::Names(elsewhere), std::vector<std::string>{});
  const harness::Result missing =
      harness::Run(harness::Program("usermark"), elsewhere, "", {}, {"-C", dir + "/no such board"});
  EXPECT_EQ(missing.status, 1);
  // The system's words for a missing directory are its own on Windows.
  const std::string named = "usermark: '" + dir + "/no such board': ";
  EXPECT_EQ(harness::Lf(missing.err).substr(0, named.size()), named);
  if (!harness::IsWindows()) {
    EXPECT_EQ(harness::Lf(missing.err), named + "No such file or directory\n");
  }
  harness::RemoveTree(dir);
  harness::RemoveTree(elsewhere);
}

#ifndef _WIN32

// Run by root on a board that belongs to the board's user, the new roster stays that user's:
// the next night's run as the board's user can still append to it.
TEST(Usermark, AsRootKeepsTheRostersOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the roster to another user";
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", kNew + "\r\n");
  const std::string roster = dir + "/master.usr";
  ASSERT_EQ(chown(roster.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(roster.c_str(), 0640), 0);
  const harness::Result r = harness::Run(harness::Program("usermark"), dir, "s");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::ReadFile(roster), kNew + "S\r\n");
  struct stat st;
  ASSERT_EQ(stat(roster.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  harness::RemoveTree(dir);
}

TEST(Usermark, ANewRosterThatCannotBeCreatedEndsTheRun) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", kNew + "\r\n");
  ASSERT_EQ(mkdir((dir + "/newmast.usr").c_str(), 0755), 0);
  const harness::Result r = harness::Run(harness::Program("usermark"), dir, "s");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(IsReport(r.out, "Path/File access error"));
  EXPECT_EQ(r.err, "usermark: newmast.usr: Is a directory\n");
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), kNew + "\r\n");
  harness::RemoveTree(dir);
}

TEST(AskStatus, ReturnsTheFirstAcceptedKeyAndLeavesTheRest) {
  struct Case {
    std::string keys, answer, next;
  };
  const Case cases[] = {
      {"sX", "S", "X"},
      {"\r\x1b[Bq9*n", "*", "n"},
      {"\x1bzcC", "C", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string out = child::Run(
        [] {
          const toolkit::Text answer = usermark::AskStatus("ANN");
          toolkit::WriteLine(toolkit::Console, answer + "|" + toolkit::WaitKey());
        },
        0, {c.keys});
    EXPECT_EQ(out, Asked("ANN") + c.answer + "|" + c.next + "\r\n");
  }
}

// A board directory with one user to ask for, for the runs on a terminal.
struct TerminalBoard : ::testing::Test {
  void SetUp() override {
    dir = harness::MakeTempDir();
    harness::WriteFile(dir, "master.usr", roster);
    modes = terminal::UsualModes();
    session = terminal::Start(harness::Program("usermark"), dir, modes);
    ASSERT_TRUE(terminal::WaitFor(session, kPrompt + "\r\n")) << session.screen;
    // While a key is awaited the terminal neither echoes nor collects lines.
    const termios waiting = terminal::Modes(session);
    EXPECT_EQ(waiting.c_lflag & (ECHO | ICANON), 0u);
  }
  void TearDown() override {
    if (session.status < 0) {
      kill(session.pid, SIGKILL);
      terminal::Finish(session);
    }
    terminal::Close(session);
    harness::RemoveTree(dir);
  }

  const std::string roster = kAnn + "\r\n" + kNew + "\r\n";
  std::string dir;
  termios modes{};
  terminal::Session session;
};

TEST_F(TerminalBoard, RefusedKeysShowNothingAndTheModesComeBack) {
  for (const char* key : {"\x1b[A", "x", "1", "\r", "\x1b", "q", "\x1bOP"}) {
    terminal::Type(session, key);
    terminal::Settle(session, 100);
  }
  EXPECT_EQ(session.screen, kClear + Asked(kNew));
  terminal::Type(session, "s");
  EXPECT_EQ(terminal::Finish(session), 0);
  EXPECT_EQ(session.screen, kClear + Asked(kNew) + kCopied);
  EXPECT_TRUE(terminal::SameModes(terminal::Modes(session), modes));
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), kAnn + "\r\n" + kNew + "S\r\n");
}

TEST_F(TerminalBoard, AFailingCopyIsReportedAndTheRunStillEnds) {
  // Something put a directory where the roster was while the operator was being asked.
  ASSERT_EQ(std::rename((dir + "/master.usr").c_str(), (dir + "/master.old").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/master.usr").c_str(), 0755), 0);
  terminal::Type(session, "v");
  EXPECT_EQ(terminal::Finish(session), 0);
  // The copy's own report, then what standard error says of it (in LF lines, shown as they are
  // on this terminal without ONLCR).
  EXPECT_EQ(session.screen, kClear + Asked(kNew) +
                                "Unable to create destination - master.usr\r\n"
                                "usermark: master.usr: Is a directory\n"
                                "usermark: newmast.usr: holds the new roster; copy it over "
                                "master.usr by hand\n");
  EXPECT_EQ(harness::ReadFile(dir + "/newmast.usr"), kAnn + "\r\n" + kNew + "V\r\n");
  EXPECT_TRUE(terminal::SameModes(terminal::Modes(session), modes));
}

// A signal while a key is awaited, and how it is sent.
struct SignalCase {
  const char* what;
  int signal;
  bool typed;  // typed as the terminal's interrupt key rather than sent by kill
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.what;
}

struct SignalWhileAsking : TerminalBoard, ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWhileAsking, LeavesTheRosterAndRestoresTheModes) {
  const SignalCase& c = GetParam();
  const std::string unseen = terminal::SignalNotDelivered(c.signal, c.typed, modes);
  if (!unseen.empty()) GTEST_SKIP() << unseen;
  if (c.typed) {
    terminal::Type(session, "\x03");
  } else {
    ASSERT_EQ(kill(session.pid, c.signal), 0);
  }
  EXPECT_EQ(terminal::Finish(session), 128 + c.signal);
  EXPECT_TRUE(terminal::SameModes(terminal::Modes(session), modes));
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), roster);
  EXPECT_EQ(session.screen, kClear + Asked(kNew));
  EXPECT_FALSE(harness::Exists(dir + "/callstat.lck"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileAsking,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, true},
                                           SignalCase{"SIGINT", SIGINT, false},
                                           SignalCase{"SIGTERM", SIGTERM, false},
                                           SignalCase{"SIGHUP", SIGHUP, false}),
                         [](const auto& p) { return std::string(p.param.what); });

#endif

}  // namespace
