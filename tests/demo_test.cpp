// The demo runner, examples/demo/run-demo.sh: the demo's files as expected, and a directory that
// it did not make, or its own directory, left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string kScript = DEMO_DIR "/run-demo.sh";

harness::Result RunDemo(const std::string& dir, const std::vector<std::string>& args,
                        const std::string& script = kScript) {
  std::vector<std::string> all{"/bin/sh", script};
  all.insert(all.end(), args.begin(), args.end());
  return harness::RunHost(all, dir);
}

// A directory whose callstat is a script that starts the build's callstat behind the emulator or
// loader it needs here: run-demo.sh starts callstat by its path, which this machine cannot do
// for a program of another processor. Empty when the build's own starts as it is.
std::string Wrappers() {
  const std::vector<std::string> words = harness::Command(TEST_PROGRAMS_DIR "/callstat");
  if (words.size() == 1) return "";
  const std::string wrappers = harness::MakeTempDir();
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : words) script += " '" + word + "'";
  harness::WriteFile(wrappers, "callstat", script + " \"$@\"\n");
  std::filesystem::permissions(wrappers + "/callstat", std::filesystem::perms::owner_all);
  return wrappers;
}

class DemoRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (harness::IsWindows()) GTEST_SKIP() << "the demo runner is a POSIX shell script";
    dir = harness::MakeTempDir();
    wrappers = Wrappers();
    if (!wrappers.empty()) bin = wrappers;
  }
  void TearDown() override {
    if (!dir.empty()) harness::RemoveTree(dir);
    if (!wrappers.empty()) harness::RemoveTree(wrappers);
  }
  std::string bin = TEST_PROGRAMS_DIR;
  std::string dir;
  std::string wrappers;
};

// The demo board runs as on the day of its last calls, so its bulletins are the expected ones
// on any date; a second run replaces the directory that the first one made.
TEST_F(DemoRunner, GivesTheExpectedFilesAndRunsAgainInItsOwnDirectory) {
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  for (int run = 0; run < 2; ++run) {
    const harness::Result r = RunDemo(dir, {bin, "board"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, harness::ReadFile(expected + "console.txt"));
    for (const char* name : {"history.asc", "history.ans", "master.usr", "history.fil"}) {
      EXPECT_EQ(harness::ReadFile(dir + "/board/" + name), harness::ReadFile(expected + name))
          << name;
    }
  }
}

TEST_F(DemoRunner, RefusesADirectoryItDidNotMake) {
  harness::WriteFile(dir, "precious", "keep me\n");
  const harness::Result r = RunDemo(dir, {bin, "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "run-demo.sh: .: exists and was not made by run-demo.sh; name a new directory\n");
  EXPECT_EQ(harness::Names(dir), std::vector<std::string>{"precious"});
  EXPECT_EQ(harness::ReadFile(dir + "/precious"), "keep me\n");
}

TEST_F(DemoRunner, UsageOnHelpAndOnWrongArguments) {
  const harness::Result help = RunDemo(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: run-demo.sh [BIN_DIR [WORK_DIR]]\n", 0), 0u) << help.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, std::vector<std::string>{bin, "a", "b"}}) {
    const harness::Result r = RunDemo(dir, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("Try 'run-demo.sh --help'.\n"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(harness::Names(dir).empty());
}

// An installed copy (outside a source tree) needs both directories named and never writes
// beside itself.
TEST_F(DemoRunner, InstalledCopyNeverWritesInItsOwnDirectory) {
  const std::string installed = dir + "/examples/demo";
  std::filesystem::create_directories(installed);
  for (const char* name : {"callstat.cfg", "users.dat", "master.usr", "calls.log", "run-demo.sh"}) {
    harness::WriteFile(installed, name, harness::ReadFile(std::string(DEMO_DIR) + "/" + name));
  }
  const auto before = harness::Names(installed);
  const std::string script = installed + "/run-demo.sh";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{}, 2}, {{bin}, 2}, {{bin, "."}, 1}, {{bin, "sub/board"}, 1}, {{bin, "../demo/new"}, 1}};
  for (const Case& c : cases) {
    const harness::Result r = RunDemo(installed, c.args, script);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::Names(installed), before) << r.err;
  }
  ASSERT_EQ(RunDemo(installed, {bin, dir + "/elsewhere"}, script).status, 0);
  EXPECT_EQ(harness::Names(installed), before);
}

}  // namespace
