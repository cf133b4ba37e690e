// The command processor's two commands as the programs give them, run through RunShell by a
// small program: "type" shows a file, "copy" replaces one; on Windows the command line goes to
// the processor named by COMSPEC, each path written as one argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/text/command_line.h"

namespace {

const std::string kBulletin = harness::Crlf("  Board news\n\n  ANN   C\n");

harness::Result Shell(const std::string& dir, const std::string& commandLine,
                      std::map<std::string, std::string> env = {}) {
  env["SHELL_COMMAND"] = commandLine;
  return harness::Run(harness::Program("shell_runner"), dir, "", env);
}

// Whether `out` is the failure report of `message` and nothing else.
::testing::AssertionResult IsReport(const std::string& out, const std::string& message) {
  const std::regex form("\r\n" + message +
                        " in module SHELLRUN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  if (std::regex_match(out, form)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the report of \"" << message << "\", got \"" << out << "\"";
}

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

TEST(Type, ShowsTheFileWholeWhateverItsName) {
  // Blanks and characters that the command processor gives a meaning of its own.
  for (const std::string name : {"bull.asc", "two words.asc", "this & that.asc",
                                 "a(1);b=c,d^e%f.asc", "Board News/day's.asc"}) {
    SCOPED_TRACE(name);
    const std::string dir = harness::MakeTempDir();
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    harness::WriteFile(dir, name, kBulletin);
    const harness::Result r = Shell(dir, "type " + name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBulletin);
    harness::RemoveTree(dir);
  }
}

TEST(Copy, ReplacesTheTargetWholeAndLeavesTheSource) {
  const std::string dir = harness::MakeTempDir();
  const std::string roster = harness::Crlf("ANN" + std::string(45, ' ') + "C\nBOB\n");
  harness::WriteFile(dir, "newmast.usr", roster);
  harness::WriteFile(dir, "master.usr", std::string(5000, 'x'));
  const harness::Result r = Shell(dir, "copy newmast.usr master.usr");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), roster);
  EXPECT_EQ(harness::ReadFile(dir + "/newmast.usr"), roster);
  EXPECT_EQ(harness::Names(dir), (std::vector<std::string>{"master.usr", "newmast.usr"}));
  harness::RemoveTree(dir);
}

TEST(Copy, TargetNamedInAnotherCaseIsTheSameFile) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "newmast.usr", "new\r\n");
  harness::WriteFile(dir, "MASTER.USR", "old\r\n");
  EXPECT_EQ(Shell(dir, "copy NewMast.Usr master.usr").status, 0);
  EXPECT_EQ(harness::ReadFile(dir + "/MASTER.USR"), "new\r\n");
  EXPECT_EQ(harness::Names(dir), (std::vector<std::string>{"MASTER.USR", "newmast.usr"}));
  harness::RemoveTree(dir);
}

TEST(Copy, MissingSourceLetsTheProgramGoOn) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "master.usr", "old\r\n");
  const harness::Result r = Shell(dir, "copy newmast.usr master.usr");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find(" in module SHELLRUN"), std::string::npos) << r.out;
  // Standard error names what failed: the file and the system's words on POSIX; on Windows,
  // behind what the processor itself says there, the command line, quoted as a name with blanks
  // is, and the processor's exit status, as it tells no more.
  const std::string err = harness::Lf(r.err);
  if (harness::IsWindows()) {
    EXPECT_TRUE(
        err.ends_with("shellrun: 'copy newmast.usr master.usr': the command processor "
                      "ended with exit status 1\n"))
        << err;
  } else {
    EXPECT_EQ(err, "shellrun: newmast.usr: No such file or directory\n");
  }
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), "old\r\n");
  harness::RemoveTree(dir);
}

TEST(RunShell, LineOver124CharactersIsRefused) {
  const std::string dir = harness::MakeTempDir();
  const std::string name = std::string(124 - 5 - 4, 'a') + ".asc";  // "type " + name: 124
  harness::WriteFile(dir, name, kBulletin);
  EXPECT_EQ(Shell(dir, "type " + name).out, kBulletin);
  const harness::Result r = Shell(dir, "type " + name + " ");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(IsReport(r.out, "Illegal function call"));
  harness::RemoveTree(dir);
}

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
    const harness::Result r = Shell(dir, c.given, {{"COMSPEC", probe}});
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
    const harness::Result r = Shell(dir, line, {{"COMSPEC", harness::Program("processor_probe")}});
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
    const harness::Result r = Shell(dir, "type bull.asc", {{"COMSPEC", comspec}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsReport(r.out, "Illegal function call"));
  }
  harness::RemoveTree(dir);
}

}  // namespace
