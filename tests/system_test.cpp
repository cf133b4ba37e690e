// The program's life: the failure report, the date, the keyboard and the screen (the command
// lines "type" and "copy" in shell_test.cpp).
#include "toolkit/program/system.h"

#include <gtest/gtest.h>

// The terminals of POSIX.
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "board.h"
#include "child.h"
#include "harness.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/console.h"
#include "toolkit/text/quoted_name.h"

#if !defined(_WIN32)
#include "terminal.h"
#endif

namespace {

using child::Fails;
using child::Input;
using child::IsReport;
using toolkit::Console;
using toolkit::Text;
using toolkit::WriteLine;
using toolkit::WriteText;

// Names on standard error are quoted where a blank or a control byte would not be seen, in the
// quoting of GNU ls --quoting-style=shell-escape (each expected text is what ls shows for a file
// of that name); other names stand as they are.
TEST(QuotedName, QuotesNamesWithBlanksOrControlBytesAsGnuLsDoes) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"USERS.DAT", "USERS.DAT"},
      {"C:\\BBS\\CALLS.LOG", "C:\\BBS\\CALLS.LOG"},
      {"a$b;c", "a$b;c"},
      {"it's", "it's"},
      {"USERS.DAT ", "'USERS.DAT '"},
      {"a b", "'a b'"},
      {"a$b c", "'a$b c'"},
      {"a\\b c", "'a\\b c'"},
      {"#a b", "'#a b'"},
      {"a #b", "'a #b'"},
      {"~a b", "'~a b'"},
      {"a~ b", "'a~ b'"},
      {"a@b c", "'a@b c'"},
      {"it's a", "\"it's a\""},
      {"x'y z#", "'x'\\''y z#'"},
      {"x'y {", "'x'\\''y {'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\nb", "''$'\\n''b'"},
      {"a\n", "'a'$'\\n'"},
      {"a\tb c", "'a'$'\\t''b c'"},
      {"a\x1b"
       "b",
       "'a'$'\\033''b'"},
      {"a\x7f", "'a'$'\\177'"},
      {"a\x01\x02"
       "b",
       "'a'$'\\001\\002''b'"},
      {"a'\nb", "'a'\\'''$'\\n''b'"},
      {"\n'", "''$'\\n'\\'''"},
      {"J\xd6RG USERS", "'J\xd6RG USERS'"},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::QuotedName(c.name), c.shown) << c.name;
}

TEST(FailureReport, ExactBytesAndExitStatusOne) {
  for (const char* message :
       {"File not found", "Bad file name or number", "File already open", "Path not found",
        "Bad file mode", "Input past end of file", "Illegal function call", "Permission denied",
        "Disk full", "Path/File access error", "Overflow", "Out of string space", "Too many files",
        "Bad file name", "Out of memory", "Device I/O error"}) {
    const std::string out = child::Run([&] { toolkit::FatalRunError(message); }, 1);
    EXPECT_TRUE(IsReport(out, message));
  }
  // Exactly one line end in front and one behind.
  const std::string out = child::Run([] { toolkit::FatalRunError("File not found"); }, 1);
  EXPECT_EQ(out.size(),
            std::string("\r\nFile not found in module CALLSTAT at address ").size() + 9 + 2);
}

TEST(FailureReport, FollowsWhatTheConsoleShowedBefore) {
  const std::string out = child::Run(
      [] {
        WriteLine(Console, "progress");
        WriteText(Console, "partial");
        toolkit::FatalRunError("Disk full");
      },
      1);
  EXPECT_TRUE(IsReport(out, "Disk full", "progress\r\npartial"));
}

TEST(FailureReport, ModuleNameIsPaddedToEightCharacters) {
  const std::string out = child::Run(
      [] {
        toolkit::StartProgram("USERMARK");
        toolkit::FatalRunError("File not found");
      },
      1);
  EXPECT_TRUE(out.starts_with("\r\nFile not found in module USERMARK at address ")) << out;
  const std::string shortName = child::Run(
      [] {
        toolkit::StartProgram("AB");
        toolkit::FatalRunError("File not found");
      },
      1);
  EXPECT_TRUE(shortName.starts_with("\r\nFile not found in module AB       at address "))
      << shortName;
}

TEST(FailureReport, AFileThatCannotBeWrittenOutDoesNotChangeIt) {
  if (harness::IsWindows()) GTEST_SKIP() << "no device that is always full";
  // The report's own writing out of /dev/full fails; the report stays the first failure's.
  const std::string out = child::Run(
      [] {
        toolkit::OpenText(1, "/dev/full", toolkit::Mode::Output);
        WriteText(1, "x");
        toolkit::FatalRunError("Illegal function call");
      },
      1);
  EXPECT_TRUE(IsReport(out, "Illegal function call"));
}

#if !defined(_WIN32)
TEST(FailureReport, AtATerminalWaitsForAKeyTypedAfterIt) {
  struct Case {
    const char* name;
    const char* bulletin;  // configuration line 6
  };
  // With the bulletin on a full device its title lines cannot be written out when the report
  // closes the files: the report must pass over that and still ask for its key.
  for (const Case& c : {Case{"files written out", "bull.asc"},
                        Case{"a file that cannot be written out", "/dev/full"}}) {
    SCOPED_TRACE(c.name);
    board::Board b = board::Empty();
    b.config = harness::Crlf(std::string("T\nb\nc\nusers.dat\nnone.log\n") + c.bulletin +
                             "\nbull.ans\nh\n");
    const std::string dir = harness::MakeTempDir();
    harness::WriteFile(dir, "callstat.cfg", b.config);
    harness::WriteFile(dir, "users.dat", b.users);
    harness::WriteFile(dir, "master.usr", "");
    const termios modes = terminal::UsualModes();
    terminal::Session s = terminal::Start(harness::Program("callstat"), dir, modes);
    // A key typed before the failure is no answer to its prompt.
    terminal::Type(s, "x");
    const std::string prompt = "\r\nHit any key to return to system";
    ASSERT_TRUE(terminal::WaitFor(s, prompt)) << s.screen;
    const size_t report = s.screen.find("\r\nFile not found in module CALLSTAT at address ");
    ASSERT_NE(report, std::string::npos) << s.screen;
    EXPECT_LT(report, s.screen.find(prompt));
    terminal::Settle(s, 1000);
    EXPECT_EQ(waitpid(s.pid, nullptr, WNOHANG), 0) << "the program ended without a key";
    terminal::Type(s, "y");
    EXPECT_EQ(terminal::Finish(s), 1);
    EXPECT_TRUE(s.screen.ends_with(prompt + "\r\n")) << s.screen;
    EXPECT_TRUE(terminal::SameModes(terminal::Modes(s), modes));
    terminal::Close(s);
    // A failed night leaves no bulletin, and no new file behind.
    EXPECT_EQ(harness::Names(dir),
              (std::vector<std::string>{"callstat.cfg", "master.usr", "users.dat"}));
    harness::RemoveTree(dir);
  }
}
#endif  // !defined(_WIN32)

TEST(Program, NormalEndGivesStatusZero) {
  EXPECT_EQ(child::Run([] { WriteText(Console, "bye"); }, 0), "bye");
}

TEST(Today, MonthDayYear) {
  toolkit::FixToday(1995, 3, 7);
  EXPECT_EQ(toolkit::Today(), "03-07-1995");
  toolkit::FixToday(2000, 10, 31);
  EXPECT_EQ(toolkit::Today(), "10-31-2000");
}

TEST(PollKey, BytesOfThePipeAreKeys) {
  const std::string out = child::Run(
      [] {
        for (int i = 0; i < 3; ++i) WriteLine(Console, "[" + toolkit::PollKey() + "]");
        WriteLine(Console, "[" + toolkit::WaitKey() + "]");
        WriteLine(Console, "[" + toolkit::PollKey() + "]");  // still open, nothing waiting
      },
      0, Input{"aZ\rq", false});
  EXPECT_EQ(out, "[a]\r\n[Z]\r\n[\r]\r\n[q]\r\n[]\r\n");
}

TEST(PollKey, NothingWaitingGivesTheEmptyText) {
  const std::string out = child::Run(
      [] {
        for (int i = 0; i < 3; ++i) WriteText(Console, "[" + toolkit::PollKey() + "]");
      },
      0, Input{"", false});
  EXPECT_EQ(out, "[][][]");
}

TEST(PollKey, AtTheEndOfInputAWaitFails) {
  // Keys are not echoed: only what the program writes itself is shown.
  const auto showKeys = [] {
    for (;;) WriteText(Console, "[" + toolkit::WaitKey() + "]");
  };
  EXPECT_TRUE(IsReport(child::Run(showKeys, 1, Input{"xy"}), "Input past end of file", "[x][y]"));
  EXPECT_TRUE(IsReport(child::Run(showKeys, 1, Input{""}), "Input past end of file"));
  EXPECT_TRUE(Fails([] { toolkit::PollKey(); }, "Input past end of file"));
}

TEST(PollKey, KeysWithoutACharacterCodeGiveTwoCharacters) {
  const struct {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"\x1b[A", {std::string("\0H", 2)}},
      {"\x1b[B\x1b[C\x1b[D", {std::string("\0P", 2), std::string("\0M", 2), std::string("\0K", 2)}},
      {"\x1bOP", {std::string("\0;", 2)}},
      {"\x1b[5~", {std::string("\0I", 2)}},
      {"\x1b[15~", {std::string("\0?", 2)}},
      {"\x1bx", {"\x1b", "x"}},  // Escape, then a letter
      {"\x1b", {"\x1b"}},        // Escape at the very end of the input is still a key
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& key : c.keys) shown += "[" + key + "]";
    const std::string out = child::Run(
        [] {
          for (;;) WriteText(Console, "[" + toolkit::WaitKey() + "]");
        },
        1, Input{c.bytes});
    EXPECT_TRUE(IsReport(out, "Input past end of file", shown)) << testing::PrintToString(c.bytes);
  }
}

TEST(Screen, NothingIsWrittenWhenOutputIsNoTerminal) {
  const std::string out = child::Run(
      [] {
        WriteText(Console, "a");
        toolkit::ClearScreen();
        toolkit::CursorTo(5, 10);
        WriteLine(Console, "b");
        toolkit::CursorTo(1, 1);
        toolkit::ClearScreen();
      },
      0);
  EXPECT_EQ(out, "ab\r\n");
}

#if !defined(_WIN32)
TEST(Screen, ATerminalGetsClearAndCursorSequences) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const std::string terminal = ptsname(master);
  child::Run(
      [&] {
        const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(123);
        WriteText(Console, "a");
        toolkit::ClearScreen();
        toolkit::CursorTo(5, 10);
        WriteText(Console, "b");
        toolkit::CursorTo(0.6, 2.5);  // row 1, column 2
      },
      0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[256];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, size_t(n));
  close(master);
  EXPECT_EQ(shown, "a\x1b[2J\x1b[H\x1b[5;10Hb\x1b[1;2H");
}
#endif  // !defined(_WIN32)

}  // namespace
