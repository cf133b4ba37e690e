// A bulletin's path over a file that is no bulletin: lines 6 and 7 naming a file larger than a
// bulletin, or one that holds a call header, end the run before any file changes, and --check
// names them; the bulletins of an earlier run are replaced as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"

namespace {

const std::string kDemo = DEMO_DIR;

// The demo board laid in a new directory, with `config` for its callstat.cfg and `files` beside.
std::string LayBoard(const std::string& config,
                     const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"calls.log", "master.usr", "users.dat"})
    harness::WriteFile(dir, name, harness::ReadFile(kDemo + "/" + name));
  harness::WriteFile(dir, "callstat.cfg", config);
  for (const auto& [name, bytes] : files) harness::WriteFile(dir, name, bytes);
  return dir;
}

std::string Config(const std::string& line6, const std::string& line7) {
  return harness::Crlf("Harbour Lights BBS\n(unused)\n(unused)\nusers.dat\ncalls.log\n" + line6 +
                       "\n" + line7 + "\n(unused)\n");
}

harness::Result RunOn(const std::string& dir, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.end(), {"--today", "1993-12-21"});
  return harness::Run(harness::Program("callstat"), dir, "", {}, arguments);
}

// What stands in the bulletin's place, and whether a run replaces it.
struct Row {
  const char* what;
  std::string bytes;
  bool replaced;
  const char* says;  // on standard error when refused
};

std::string Filler(std::size_t size) {
  std::string text;
  while (text.size() + 2 <= size) {
    std::string line(std::min<std::size_t>(60, size - text.size() - 2), 'x');
    text += line + "\r\n";
  }
  text.resize(size, 'x');
  return text;
}

TEST(BulletinPath, AFileThatIsNoBulletinIsRefusedBeforeAnyFileChanges) {
  const std::string dashes(79, '-');
  const Row rows[] = {
      {"16,384 bytes", Filler(16384), true, nullptr},
      {"16,385 bytes", Filler(16385), false,
       "holds 16,385 bytes, more than a bulletin does (16,384 at most)"},
      {"an all-dash line", "title\r\n" + dashes + "\r\n", true, nullptr},
      {"a line of five dashes", "-----\r\n", true, nullptr},
      {"27 dashes, then a letter", std::string(27, '-') + "X\r\n", true, nullptr},
      {"a call header on line 3", "one\r\ntwo\r\n----------- Tue 14 Dec 1993 ---\r\n", false,
       "holds a call header on line 3 (\"----------- Tue 14 Dec 1993\"), as a call log does"},
      {"dashes, then a letter in column 6", "-----X\r\n", false,
       "holds a call header on line 1 (\"-----X\")"},
      {"a header with LF line ends", "a\n-----------x\n", false, "call header on line 2"},
      {"an empty file", "", true, nullptr},
  };
  for (const char* place : {"line 6", "line 7"}) {
    const bool plain = std::string(place) == "line 6";
    for (const Row& r : rows) {
      const std::string target = plain ? "history.asc" : "history.ans";
      const std::string dir = LayBoard(Config("history.asc", "history.ans"), {{target, r.bytes}});
      const auto before = harness::Contents(dir);
      const harness::Result run = RunOn(dir);
      if (r.replaced) {
        EXPECT_EQ(run.status, 0) << place << ", " << r.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << place << ", " << r.what;
        EXPECT_NE(harness::ReadFile(dir + "/" + target), r.bytes) << place << ", " << r.what;
      } else {
        EXPECT_EQ(run.status, 1) << place << ", " << r.what;
        EXPECT_NE(run.out.find("Path/File access error"), std::string::npos) << run.out;
        const std::string start = "callstat: " + target + " (callstat.cfg " + place + "): ";
        EXPECT_TRUE(run.err.starts_with(start)) << place << ", " << r.what << ": " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos)
            << place << ", " << r.what << ": " << run.err;
        EXPECT_EQ(harness::Contents(dir), before) << place << ", " << r.what;
      }
      const harness::Result check = RunOn(dir, {"--check"});
      const std::string problem = target + " (callstat.cfg " + place + "): problem: ";
      EXPECT_EQ(check.out.find(problem) != std::string::npos, !r.replaced)
          << place << ", " << r.what << ": " << check.out;
      if (!r.replaced) {
        EXPECT_EQ(check.status, 1) << check.out;
      }
      harness::RemoveTree(dir);
    }
  }
}

// The slip of the sysop: a line inserted in callstat.cfg, then line 4 "fixed", so that
// lines 4 and 5 both name the user list and line 6 names the host's call log.
TEST(BulletinPath, TheCallLogOnLine6AfterAnInsertedLineIsKept) {
  const std::string log = harness::ReadFile(kDemo + "/calls.log");
  const std::string dir = harness::MakeTempDir();
  std::filesystem::create_directory(dir + "/bulletins");
  harness::WriteFile(dir, "USERS.DAT", harness::ReadFile(kDemo + "/users.dat"));
  harness::WriteFile(dir, "CALLER.LOG", log);
  harness::WriteFile(dir + "/bulletins", "master.usr", harness::ReadFile(kDemo + "/master.usr"));
  harness::WriteFile(dir + "/bulletins", "callstat.cfg",
                     harness::Crlf("Harbour Lights BBS\n(unused)\n(unused)\n../USERS.DAT\n"
                                   "../USERS.DAT\n../CALLER.LOG\nhistory.asc\nhistory.ans\n"));
  const auto before = harness::Contents(dir + "/bulletins");
  const harness::Result run = RunOn(dir + "/bulletins");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("callstat: ../CALLER.LOG (callstat.cfg line 6): holds a call "
                          "header on line 1 (\"----------- Tue 14 Dec 1993"))
      << run.err;
  EXPECT_EQ(harness::ReadFile(dir + "/CALLER.LOG"), log);
  EXPECT_EQ(harness::Contents(dir + "/bulletins"), before);

  const harness::Result check = RunOn(dir + "/bulletins", {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("../CALLER.LOG (callstat.cfg line 6): problem: holds a call header"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("can be written\r\n../CALLER.LOG"), std::string::npos);
  harness::RemoveTree(dir);
}

// The bulletins of one night are replaced by the next night's, the demo board's as they are.
TEST(BulletinPath, TheBulletinsOfAnEarlierRunAreReplaced) {
  const std::string dir = LayBoard(harness::ReadFile(kDemo + "/callstat.cfg"), {});
  ASSERT_EQ(RunOn(dir).status, 0);
  harness::WriteFile(dir, "master.usr", harness::ReadFile(kDemo + "/master.usr"));
  const harness::Result again = RunOn(dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(harness::ReadFile(dir + "/history.asc"),
            harness::ReadFile(std::string(FIXTURES_DIR) + "/demo/history.asc"));
  EXPECT_EQ(harness::ReadFile(dir + "/history.ans"),
            harness::ReadFile(std::string(FIXTURES_DIR) + "/demo/history.ans"));
  harness::RemoveTree(dir);
}

}  // namespace
