// The command processor's two commands as the programs give them, through RunShell: "type" shows
// a file, "copy" replaces one, and no other command is carried out. A command line runs in a
// directory of the test's own, through a small program (shell_runner) on every system, or, for
// what the POSIX layer carries out itself, in a child of the test. On Windows the line goes to
// the processor named by COMSPEC, each path written as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

// Devices, pipes and limits of POSIX, for the tests of its own "type" and "copy".
#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "harness.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/system.h"
#include "toolkit/text/command_line.h"

namespace {

using child::Fails;
using toolkit::Console;
using toolkit::RunShell;
using toolkit::WriteLine;
using toolkit::WriteText;

const std::string kBulletin = harness::Crlf("  Board news\n\n  ANN   C\n");

// The command line run by shell_runner in `dir`, with the extra environment `env`.
harness::Result RunLine(const std::string& dir, const std::string& commandLine,
                        std::map<std::string, std::string> env = {}) {
  env["SHELL_COMMAND"] = commandLine;
  return harness::Run(harness::Program("shell_runner"), dir, "", env);
}

// Whether `out` is shell_runner's failure report of `message` and nothing else.
::testing::AssertionResult IsReport(const std::string& out, const std::string& message) {
  const std::regex form("\r\n" + message +
                        " in module SHELLRUN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  if (std::regex_match(out, form)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the report of \"" << message << "\", got \"" << out << "\"";
}

// A directory of the test's own, removed at its end, to run command lines in.
class InDirectory : public ::testing::Test {
 protected:
  void TearDown() override { harness::RemoveTree(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  void Make(const std::string& name, const std::string& bytes) const {
    harness::WriteFile(dir, name, bytes);
  }

  std::vector<std::string> Names() const { return harness::Names(dir); }

  // The command line run in the directory by shell_runner, as a program runs it.
  harness::Result Run(const std::string& commandLine) const { return RunLine(dir, commandLine); }

  // What the command line writes to the console, run in the directory in a child of the test,
  // with a line written behind it to show that the program goes on.
  std::string Shell(const std::string& commandLine) const {
    return child::Run(
        [&] {
          std::filesystem::current_path(dir);
          RunShell(commandLine);
          WriteLine(Console, "after");
        },
        0);
  }

  std::string dir = harness::MakeTempDir();
};

using Type = InDirectory;
using Copy = InDirectory;
using CommandLine = InDirectory;

TEST(SplitCommandLine, VerbInAnyCaseAndPathsAtBlanks) {
  using toolkit::Command;
  struct Case {
    const char* line;
    Command command;
    const char* verb;
    const char* first;
    const char* second;
  };
  for (const Case& c : std::vector<Case>{
           {"type bull.asc", Command::Type, "type", "bull.asc", ""},
           {"  TyPe   two words.asc ", Command::Type, "TyPe", "two words.asc ", ""},
           {"type", Command::Type, "type", "", ""},
           {"copy newmast.usr master.usr", Command::Copy, "copy", "newmast.usr", "master.usr"},
           {"COPY a   b c", Command::Copy, "COPY", "a", "b c"},
           {"copy a   ", Command::Copy, "copy", "a", ""},
           {"copy", Command::Copy, "copy", "", ""},
           {"copyx a b", Command::Other, "copyx", "", ""},
           {"typ a", Command::Other, "typ", "", ""},
           {"dir", Command::Other, "dir", "", ""},
           {"   ", Command::None, "", "", ""},
           {"", Command::None, "", "", ""},
       }) {
    SCOPED_TRACE(c.line);
    const toolkit::CommandParts parts = toolkit::SplitCommandLine(c.line);
    EXPECT_EQ(parts.command, c.command);
    EXPECT_EQ(parts.verb, c.verb);
    EXPECT_EQ(parts.first, c.first);
    EXPECT_EQ(parts.second, c.second);
  }
}

// "type P" shows the file's bytes up to its first character 26, whatever its name: blanks and
// characters that the command processor gives a meaning of its own are part of it.
TEST_F(Type, ShowsTheFileUpToItsFirstCharacter26WhateverItsName) {
  const struct {
    std::string name, bytes, shown;
    bool everywhere;  // else on POSIX alone, where the programs carry out "type" themselves
  } cases[] = {
      {"bull.asc", kBulletin, kBulletin, true},
      {"two words.asc", kBulletin, kBulletin, true},
      {"this & that.asc", kBulletin, kBulletin, true},
      {"a(1);b=c,d^e%f.asc", kBulletin, kBulletin, true},
      {"Board News/day's.asc", kBulletin, kBulletin, true},
      {"bull.asc", "A\r\nB\r\n", "A\r\nB\r\n", false},
      {"bull.asc",
       "A\r\nB\x1a"
       "C\r\n\x1a",
       "A\r\nB", false},
      {"bull.asc",
       "\x1a"
       "A",
       "", false},
      {"bull.asc", "", "", false},
      {"bull.asc", std::string("\0\xff\n\r\x1b[2J", 8), std::string("\0\xff\n\r\x1b[2J", 8), false},
      {"bull.asc",
       std::string(100000, 'x') + "\x1a"
                                  "y",
       std::string(100000, 'x'), false},
      {"bull.asc", std::string(70000, 'x'), std::string(70000, 'x'), false},
  };
  for (const auto& c : cases) {
    if (!c.everywhere && harness::IsWindows()) continue;
    SCOPED_TRACE(c.name + " holding " + testing::PrintToString(c.bytes.substr(0, 16)));
    std::filesystem::create_directories(std::filesystem::path(Path(c.name)).parent_path());
    Make(c.name, c.bytes);
    const harness::Result r = Run("type " + c.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.shown);
  }
  // Names are matched ignoring case; the verb too.
  if (harness::IsWindows()) return;
  Make("bull.asc", "B\r\n");
  EXPECT_EQ(Run("TYPE Bull.Asc").out, "B\r\n");
  EXPECT_EQ(Run("type " + Path("BULL.ASC")).out, "B\r\n");
}

// "copy A B" replaces B whole, shorter or longer, through a new file that takes its name and
// keeps its mode, and leaves A as it was.
TEST_F(Copy, ReplacesTheTargetWholeThroughANewFileAndLeavesTheSource) {
  const std::string roster = harness::Crlf("ANN" + std::string(45, ' ') + "C\nBOB\n");
  const struct {
    std::string source, old;
  } cases[] = {{roster, std::string(5000, 'x')}, {"new\r\n", "the old and longer contents\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old.substr(0, 10));
    Make("newmast.usr", c.source);
    Make("master.usr", c.old);
    // The mode and the file's number, where the system has them.
    const bool posix = !harness::IsWindows();
    struct stat before {};
    if (posix) {
      ASSERT_EQ(chmod(Path("master.usr").c_str(), 0640), 0);
      ASSERT_EQ(stat(Path("master.usr").c_str(), &before), 0);
    }
    const harness::Result r = Run("copy newmast.usr master.usr");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, harness::CopiedReport());
    EXPECT_EQ(harness::ReadFile(Path("master.usr")), c.source);
    EXPECT_EQ(harness::ReadFile(Path("newmast.usr")), c.source);
    EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "newmast.usr"}));
    if (posix) {
      struct stat after {};
      ASSERT_EQ(stat(Path("master.usr").c_str(), &after), 0);
      EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's name
      EXPECT_EQ(after.st_mode & 07777, 0640u);
    }
  }
}

// Names are matched ignoring case, the verb's too: a target named in another case is the same
// file, which keeps its name; a target that does not exist is made as written.
TEST_F(Copy, NamesAreMatchedIgnoringCase) {
  const struct {
    const char* existing;  // the target before, "" for none
    const char* line;
    const char* target;  // the file that holds the copy
  } cases[] = {
      {"MASTER.USR", "copy NewMast.Usr master.usr", "MASTER.USR"},
      {"master.usr", "COPY NEWMAST.USR Master.Usr", "master.usr"},
      {"", "copy newmast.usr Fresh.Usr", "Fresh.Usr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (const std::string& name : Names()) std::filesystem::remove(Path(name));
    Make("newmast.usr", "new\r\n");
    if (*c.existing != '\0') Make(c.existing, "old\r\n");
    const harness::Result r = Run(c.line);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, harness::CopiedReport());
    EXPECT_EQ(harness::ReadFile(Path(c.target)), "new\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{c.target, "newmast.usr"}));
  }
}

// A copy that fails is one line on the console, in the command processor's words, and a line on
// standard error; the program goes on, and the files are as they were.
TEST_F(Copy, AFailedCopyIsAOneLineErrorAndTheProgramGoesOn) {
  Make("master.usr", "old\r\n");
  std::filesystem::create_directory(Path("sub"));
  const struct {
    std::string line, shown;
    std::string err;  // on POSIX; "" for not looked at
    bool everywhere;  // else on POSIX alone, where the programs carry out "copy" themselves
  } cases[] = {
      {"copy newmast.usr master.usr", "File not found - newmast.usr\r\n",
       "shellrun: newmast.usr: No such file or directory\n", true},
      {"copy master.usr nodir/master.usr", "Unable to create destination - nodir/master.usr\r\n",
       "", false},
      {"copy master.usr", "Unable to create destination - \r\n", "", false},
      {"copy master.usr MASTER.USR", "File cannot be copied onto itself\r\n", "", false},
      {"copy master.usr sub", "Unable to create destination - sub\r\n", "", false},
  };
  for (const auto& c : cases) {
    if (!c.everywhere && harness::IsWindows()) continue;
    SCOPED_TRACE(c.line);
    const harness::Result r = Run(c.line);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(" in module SHELLRUN"), std::string::npos) << r.out;
    // Standard error names what failed: the file and the system's words on POSIX; on Windows,
    // behind what the processor itself says there, the command line, quoted as a name with
    // blanks is, and the processor's exit status, as it tells no more.
    const std::string err = harness::Lf(r.err);
    if (harness::IsWindows()) {
      EXPECT_TRUE(err.ends_with("shellrun: '" + c.line +
                                "': the command processor ended with exit status 1\n"))
          << err;
      continue;
    }
    EXPECT_EQ(r.out, c.shown);
    if (!c.err.empty()) {
      EXPECT_EQ(err, c.err);
    }
  }
  EXPECT_EQ(harness::ReadFile(Path("master.usr")), "old\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"master.usr", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(Path("sub")));
}

// A command line of at most 124 characters is carried out; a longer one, of blanks too, is
// refused with "Illegal function call" before anything is started.
TEST_F(CommandLine, AtMost124Characters) {
  const std::string name = std::string(124 - 5 - 4, 'a') + ".asc";  // "type " + name: 124
  Make(name, kBulletin);
  EXPECT_EQ(Run("type " + name).out, kBulletin);
  for (const std::string& line :
       {"type " + name + " ", "type " + name + "n", std::string(1000, ' ')}) {
    SCOPED_TRACE(line.substr(0, 8) + "... of " + std::to_string(line.size()));
    const harness::Result r = Run(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsReport(r.out, "Illegal function call"));
  }
}

#if !defined(_WIN32)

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

#endif  // !defined(_WIN32)

// Why the Comspec tests skip on POSIX: no command processor is started there, so COMSPEC is never
// read. The tests run in the Windows build, under wine in .ci/windows.sh.
constexpr const char* kNoProcessorOnPosix =
    "on POSIX the programs carry out \"type\" and \"copy\" themselves and start no command "
    "processor, so COMSPEC is never read; these tests run in the Windows build (.ci/windows.sh "
    "runs them under wine)";

// The command line the processor named by COMSPEC is started with, seen by a stand-in for it.
TEST(Comspec, ProcessorGetsSlashCAndEachPathAsOneArgument) {
  if (!harness::IsWindows()) GTEST_SKIP() << kNoProcessorOnPosix;
  const std::string probe = harness::Program("processor_probe");
  const struct {
    std::string given, passed;
  } cases[] = {
      {"type bull.asc", "type bull.asc"},
      {"type two words.asc", "type \"two words.asc\""},
      {"type this&that.asc", "type \"this&that.asc\""},
      {"type news/bull.asc", "type news\\bull.asc"},
      {"type a(1).asc", "type \"a(1).asc\""},
      {"TYPE  bull.asc", "TYPE bull.asc"},
      {"copy newmast.usr master.usr", "copy newmast.usr master.usr"},
      {"copy a&b.usr c:/board/master.usr", "copy \"a&b.usr\" c:\\board\\master.usr"},
  };
  const std::string dir = harness::MakeTempDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const harness::Result r = RunLine(dir, c.given, {{"COMSPEC", probe}});
    EXPECT_EQ(r.status, 0);  // the processor's own status is not looked at
    EXPECT_EQ(r.out, "\"" + probe + "\" /C " + c.passed);
  }
  harness::RemoveTree(dir);
}

TEST(Comspec, PathHoldingADoubleQuoteIsABadFileName) {
  if (!harness::IsWindows()) GTEST_SKIP() << kNoProcessorOnPosix;
  const std::string dir = harness::MakeTempDir();
  for (const std::string line : {"type say\"hi\".asc", "copy new\"mast.usr master.usr"}) {
    SCOPED_TRACE(line);
    const harness::Result r =
        RunLine(dir, line, {{"COMSPEC", harness::Program("processor_probe")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsReport(r.out, "Bad file name"));
  }
  harness::RemoveTree(dir);
}

TEST(Comspec, ProcessorThatCannotBeStartedIsAnIllegalFunctionCall) {
  if (!harness::IsWindows()) GTEST_SKIP() << kNoProcessorOnPosix;
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "bull.asc", kBulletin);
  // Unset, COMSPEC stands for "\COMMAND.COM", which is not there.
  for (const std::string& comspec :
       std::vector<std::string>{"", dir + "\\missing.exe", dir + "\\bull.asc"}) {
    SCOPED_TRACE(comspec);
    const harness::Result r = RunLine(dir, "type bull.asc", {{"COMSPEC", comspec}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsReport(r.out, "Illegal function call"));
  }
  harness::RemoveTree(dir);
}

}  // namespace
