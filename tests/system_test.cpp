// The program's life: the failure report, the date, the command lines "type" and "copy", the
// keyboard and the screen.
#include "toolkit/program/system.h"

#include <gtest/gtest.h>

// Files, devices and terminals of POSIX, for the tests of its own "type" and "copy".
#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <csignal>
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
using toolkit::RunShell;
using toolkit::Text;
using toolkit::WriteLine;
using toolkit::WriteText;

#if !defined(_WIN32)
// The POSIX layer carries out "type" and "copy" itself; on Windows the command processor does
// (shell_test.cpp).
class InDirectory : public ::testing::Test {
 protected:
  void TearDown() override { harness::RemoveTree(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  void Make(const std::string& name, const std::string& bytes) const {
    harness::WriteFile(dir, name, bytes);
  }

  std::vector<std::string> Names() const { return harness::Names(dir); }

  // What the command line writes to the console, run in the board's directory, with a line
  // written behind it to show that the program goes on.
  std::string Shell(const std::string& commandLine) const {
    return child::Run(
        [&] {
          if (chdir(dir.c_str()) != 0) std::_Exit(124);
          RunShell(commandLine);
          WriteLine(Console, "after");
        },
        0);
  }

  std::string dir = harness::MakeTempDir();
};
#endif  // !defined(_WIN32)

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

#if !defined(_WIN32)

using Type = InDirectory;

TEST_F(Type, ShowsTheFileUpToItsFirstCharacter26) {
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"A\r\nB\x1a"
       "C\r\n\x1a",
       "A\r\nB"},
      {"\x1a"
       "A",
       ""},
      {"", ""},
      {std::string("\0\xff\n\r\x1b[2J", 8), std::string("\0\xff\n\r\x1b[2J", 8)},
      {std::string(100000, 'x') + "\x1a"
                                  "y",
       std::string(100000, 'x')},
      {std::string(70000, 'x'), std::string(70000, 'x')},
  };
  for (const auto& c : cases) {
    Make("bull.asc", c.bytes);
    EXPECT_EQ(Shell("type bull.asc"), c.shown + "after\r\n");
  }
  // Names are matched ignoring case; the verb too.
  Make("bull.asc", "B\r\n");
  EXPECT_EQ(Shell("TYPE Bull.Asc"), "B\r\nafter\r\n");
  EXPECT_EQ(Shell("type " + Path("BULL.ASC")), "B\r\nafter\r\n");
}

TEST_F(Type, AMissingFileIsAOneLineError) {
  EXPECT_EQ(Shell("type none.asc"), "File not found - none.asc\r\nafter\r\n");
  std::filesystem::create_directory(Path("sub"));
  EXPECT_EQ(Shell("type sub"), "File not found - sub\r\nafter\r\n");
  EXPECT_EQ(Shell("type"), "File not found - \r\nafter\r\n");
}

TEST_F(Type, ConsoleOutputBeforeItComesFirst) {
  Make("a.txt", "file\r\n");
  const std::string out = child::Run(
      [&] {
        if (chdir(dir.c_str()) != 0) std::_Exit(124);
        WriteText(Console, "before:");
        RunShell("type a.txt");
      },
      0);
  EXPECT_EQ(out, "before:file\r\n");
}

using Copy = InDirectory;

TEST_F(Copy, ReplacesTheTargetWholeThroughANewFile) {
  Make("newmast.usr", "new\r\n");
  Make("master.usr", "the old and longer contents\r\n");
  ASSERT_EQ(chmod(Path("master.usr").c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(Path("master.usr").c_str(), &before), 0);
  EXPECT_EQ(Shell("copy newmast.usr master.usr"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("master.usr")), "new\r\n");
  EXPECT_EQ(harness::ReadFile(Path("newmast.usr")), "new\r\n");
  struct stat after;
  ASSERT_EQ(stat(Path("master.usr").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's name
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "newmast.usr"}));
}

TEST_F(Copy, NamesAreMatchedIgnoringCase) {
  Make("newmast.usr", "new\r\n");
  Make("master.usr", "old\r\n");
  EXPECT_EQ(Shell("COPY NEWMAST.USR Master.Usr"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("master.usr")), "new\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "newmast.usr"}));
  // A target that does not exist is created as written.
  EXPECT_EQ(Shell("copy newmast.usr Fresh.Usr"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("Fresh.Usr")), "new\r\n");
}

TEST_F(Copy, KeepsEveryByte) {
  const std::string bytes = std::string("\0\x1a\r\n\xff", 5) + std::string(200000, 'b');
  Make("a", bytes);
  EXPECT_EQ(Shell("copy a b"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("b")), bytes);
}

TEST_F(Copy, ThroughALinkReplacesTheFileItPointsAt) {
  Make("new", "new\r\n");
  std::filesystem::create_directory(Path("real"));
  harness::WriteFile(Path("real"), "master.usr", "old\r\n");
  std::filesystem::create_symlink("real/master.usr", Path("master.usr"));
  EXPECT_EQ(Shell("copy new master.usr"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("master.usr")));
  EXPECT_EQ(harness::ReadFile(Path("real/master.usr")), "new\r\n");
}

TEST_F(Copy, AFailedCopyIsAOneLineErrorAndTheProgramGoesOn) {
  Make("master.usr", "old\r\n");
  EXPECT_EQ(Shell("copy newmast.usr master.usr"), "File not found - newmast.usr\r\nafter\r\n");
  EXPECT_EQ(Shell("copy master.usr nodir/master.usr"),
            "Unable to create destination - nodir/master.usr\r\nafter\r\n");
  EXPECT_EQ(Shell("copy master.usr"), "Unable to create destination - \r\nafter\r\n");
  EXPECT_EQ(Shell("copy master.usr MASTER.USR"), "File cannot be copied onto itself\r\nafter\r\n");
  std::filesystem::create_directory(Path("sub"));
  EXPECT_EQ(Shell("copy master.usr sub"), "Unable to create destination - sub\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("master.usr")), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(Path("sub")));
}

TEST_F(Copy, ACopyThatFailsPartWayLeavesNoNewFileBehind) {
  // The disk takes only the first kilobyte of the copy; the old target stays as it was.
  const struct {
    const char* target;
    const char* old;  // nullptr: there is no target yet
  } cases[] = {{"master.usr", "old\r\n"}, {"fresh.usr", nullptr}, {"sub/master.usr", "old\r\n"}};
  std::filesystem::create_directory(Path("sub"));
  Make("newmast.usr", std::string(200000, 'n'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.old != nullptr) Make(c.target, c.old);
    const std::vector<std::string> before = Names(), beforeSub = harness::Names(Path("sub"));
    const std::string out = child::Run(
        [&] {
          std::signal(SIGXFSZ, SIG_IGN);
          const rlimit limit{1024, 1024};
          if (chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(124);
          RunShell(std::string("copy newmast.usr ") + c.target);
          WriteLine(Console, "after");
        },
        0);
    EXPECT_EQ(out, std::string("Insufficient disk space - ") + c.target + "\r\nafter\r\n");
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(harness::Names(Path("sub")), beforeSub);
    if (c.old != nullptr) {
      EXPECT_EQ(harness::ReadFile(Path(c.target)), c.old);
    }
  }
}

TEST_F(Copy, AFailingCloseIsTheWriteFailureItStandsFor) {
  // On NFS or under a quota the close can be the first to say that the bytes were not written:
  // the close of the target's new file, or of a device written into, fails here (the test
  // program's close fails for paths that hold CLOSE_FAILS).
  const struct {
    const char* target;
    const char* closing;  // part of the path of the file whose close fails
    bool quota;
    const char* said;
  } cases[] = {
      {"master.usr", ".master.usr.callstat-", false, "Unable to create destination - master.usr"},
      {"master.usr", ".master.usr.callstat-", true, "Insufficient disk space - master.usr"},
      {"/dev/null", "/dev/null", false, "Unable to create destination - /dev/null"},
  };
  Make("newmast.usr", "new\r\n");
  Make("master.usr", "old\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.quota ? " over quota" : ""));
    const std::string out = child::Run(
        [&] {
          if (chdir(dir.c_str()) != 0) std::_Exit(124);
          setenv("CLOSE_FAILS", c.closing, 1);
          if (c.quota) setenv("CLOSE_FAILS_QUOTA", "1", 1);
          RunShell(std::string("copy newmast.usr ") + c.target);
          WriteLine(Console, "after");
        },
        0);
    EXPECT_EQ(out, std::string(c.said) + "\r\nafter\r\n");
    EXPECT_EQ(harness::ReadFile(Path("master.usr")), "old\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "newmast.usr"}));
  }
}

TEST_F(Copy, IntoADeviceWritesIntoIt) {
  // Device nodes of their own, so that no node of the system is at stake.
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here";
  }
  for (const char* name : {"null", "full"}) {
    const int fd = open(Path(name).c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "device nodes cannot be opened here";
    close(fd);
  }
  Make("a", "bytes\r\n");
  EXPECT_EQ(Shell("copy a null"), "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(Shell("copy a full"), "Insufficient disk space - full\r\nafter\r\n");
  for (const char* name : {"null", "full"}) {
    struct stat st;
    ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "full", "null"}));
}

TEST_F(Copy, APipeWithoutReaderIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  Make("a", "bytes\r\n");
  EXPECT_EQ(Shell("copy a fifo"), "Unable to create destination - fifo\r\nafter\r\n");
}

using CommandLine = InDirectory;

TEST_F(CommandLine, NoShellIsStarted) {
  // Names that a shell would take for commands are file names, nothing more.
  const std::string names[] = {"x;touch pwned",    "$(touch pwned)",  "`touch pwned`",
                               "a && touch pwned", "b | touch pwned", "c > pwned"};
  for (const std::string& name : names) {
    Make(name, "shown\r\n");
    EXPECT_EQ(Shell("type " + name), "shown\r\nafter\r\n") << name;
  }
  EXPECT_EQ(Shell("type none;touch pwned"), "File not found - none;touch pwned\r\nafter\r\n");
  Make("src;touch", "s\r\n");
  EXPECT_EQ(Shell("copy src;touch dst$(touch${IFS}pwned)"),
            "        1 file(s) copied\r\nafter\r\n");
  EXPECT_EQ(harness::ReadFile(Path("dst$(touch${IFS}pwned)")), "s\r\n");
  // Not even the command processor the environment names.
  const std::string script = Path("processor");
  harness::WriteFile(dir, "processor", "#!/bin/sh\ntouch " + dir + "/pwned\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::string out = child::Run(
      [&] {
        setenv("COMSPEC", script.c_str(), 1);
        setenv("SHELL", script.c_str(), 1);
        if (chdir(dir.c_str()) != 0) std::_Exit(124);
        RunShell("type src;touch");
      },
      0);
  EXPECT_EQ(out, "s\r\n");
  for (const std::string& name : Names()) EXPECT_NE(name, "pwned");
}

TEST_F(CommandLine, OtherCommandsAreAOneLineError) {
  Make("master.usr", "old\r\n");
  for (const char* command : {"del master.usr", "dir", "echo hi", "rm -rf master.usr",
                              "typemaster.usr", "copy.exe a b", "sh -c 'touch pwned'"}) {
    EXPECT_EQ(Shell(command), "Bad command or file name\r\nafter\r\n") << command;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"master.usr"});
  EXPECT_EQ(harness::ReadFile(Path("master.usr")), "old\r\n");
}

TEST_F(CommandLine, AtMost124Characters) {
  const std::string name(119, 'n');  // "type " and the name: 124 characters
  Make(name, "long name\r\n");
  EXPECT_EQ(Shell("type " + name), "long name\r\nafter\r\n");
  EXPECT_TRUE(Fails([&] { RunShell("type " + name + "n"); }, "Illegal function call"));
  EXPECT_TRUE(Fails([] { RunShell(std::string(1000, ' ')); }, "Illegal function call"));
}

#endif  // !defined(_WIN32)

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
