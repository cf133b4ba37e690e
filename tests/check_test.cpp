// callstat --check on boards made in the test: the demo board is in order; each fault that a
// night's run would meet is named on a line of its own and makes the check end with status 1;
// the check leaves every board as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"
#include "toolkit/platform/platform.h"
#include "toolkit/program/lock.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const std::string kDemo = DEMO_DIR;
const std::string kLock(toolkit::kLockFileName);

// A copy of the demo board in a new directory.
std::string LayDemo() {
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"callstat.cfg", "calls.log", "master.usr", "users.dat"})
    harness::WriteFile(dir, name, harness::ReadFile(kDemo + "/" + name));
  return dir;
}

// The demo board's configuration with line `line` (1 to 8) replaced.
std::string ConfigWith(int line, const std::string& text) {
  std::vector<std::string> lines = board::Lines(harness::ReadFile(kDemo + "/callstat.cfg"));
  lines[static_cast<std::size_t>(line - 1)] = text;
  std::string config;
  for (const std::string& l : lines) board::Line(config, l);
  return config;
}

std::string WithoutCr(const std::string& text) {
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// The first `n` CR LF lines of a text.
std::string FirstLines(const std::string& text, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// The lines of the check's report.
std::vector<std::string> ReportLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::string text = harness::Lf(out);
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

harness::Result Check(const std::string& dir, const std::string& today = "1993-12-21") {
  return harness::Run(harness::Program("callstat"), dir, "", {}, {"--check", "--today", today});
}

// Whether a line of the report begins with `start` and holds `part`.
bool Reports(const harness::Result& r, const std::string& start, const std::string& part) {
  for (const std::string& line : ReportLines(r.out)) {
    if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(Check, DemoBoardIsInOrderAndStaysAsItWas) {
  const std::string dir = LayDemo();
  const auto before = harness::Contents(dir);
  const harness::Result r = Check(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = ReportLines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "board in order");
  EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
  EXPECT_TRUE(Reports(r, "calls.log (callstat.cfg line 5): ",
                      "28 calls, the first on Tue 14 Dec 1993, the last on Tue 21 Dec 1993"))
      << r.out;
  EXPECT_TRUE(Reports(r, "calls.log (callstat.cfg line 5): ",
                      "26 calls of today (1993-12-21) or the three days before"))
      << r.out;
  EXPECT_TRUE(Reports(r, "callstat.lck: ", "the board's lock is free")) << r.out;
  // The lock file it made to try the lock is gone again; nothing else was made or changed.
  EXPECT_EQ(harness::Contents(dir), before);
  harness::RemoveTree(dir);
}

// A fault that a check can see: the file it plants on the demo board (no bytes: the file is
// removed), the date of the check, and the start and part of the line that must name it.
struct Fault {
  const char* what;
  std::string file;
  std::string bytes;
  bool remove = false;
  std::string today = "1993-12-21";
  std::string start;
  std::string part;
  bool onWindows = true;  // false where Windows sees no fault: it drops a blank ending a name
};

TEST(Check, NamesEachFaultOfABoardAndSaysItIsNotInOrder) {
  const std::string demoRoster = harness::ReadFile(kDemo + "/master.usr");
  const std::string demoCalls = harness::ReadFile(kDemo + "/calls.log");
  std::string longPath;  // 121 characters, naming history.asc in the board's directory
  while (longPath.size() < 110) longPath += "./";
  longPath += "history.asc";
  const Fault faults[] = {
      {"master.usr converted to LF line ends", "master.usr", WithoutCr(demoRoster), false,
       "1993-12-21", "master.usr: problem: ", "lines end in LF alone"},
      {"call log converted to LF line ends", "calls.log", WithoutCr(demoCalls), false, "1993-12-21",
       "calls.log (callstat.cfg line 5): problem: ", "in LF alone"},
      {"line 6 empty", "callstat.cfg", ConfigWith(6, ""), false, "1993-12-21",
       "callstat.cfg line 6: problem: ", "empty file name"},
      {"line 6 a single blank", "callstat.cfg", ConfigWith(6, " "), false, "1993-12-21",
       "callstat.cfg line 6: problem: ", "empty file name"},
      {"line 4 empty", "callstat.cfg", ConfigWith(4, ""), false, "1993-12-21",
       "callstat.cfg line 4: problem: ", "empty file name"},
      {"line 4 with a blank at its end", "callstat.cfg", ConfigWith(4, "users.dat "), false,
       "1993-12-21", "'users.dat ' (callstat.cfg line 4): problem: ", "No such file or directory",
       false},
      {"line 6 longer than type can show", "callstat.cfg", ConfigWith(6, longPath), false,
       "1993-12-21", longPath + " (callstat.cfg line 6): problem: ", "at most 119 characters"},
      {"no call in the window", "", "", false, "1994-06-01",
       "calls.log (callstat.cfg line 5): problem: ",
       "no call of today (1994-06-01) or the three days before"},
      {"callstat.cfg missing", "callstat.cfg", "", true, "1993-12-21",
       "callstat.cfg: problem: ", "(in "},
      {"master.usr missing", "master.usr", "", true, "1993-12-21",
       "master.usr: problem: ", "an empty master.usr is enough to start"},
      {"line 7 names the call log", "callstat.cfg", ConfigWith(7, "calls.log"), false, "1993-12-21",
       "calls.log (callstat.cfg line 7): problem: ", "the same file as the call log calls.log"},
      {"line 7 names the plain bulletin", "callstat.cfg", ConfigWith(7, "HISTORY.ASC"), false,
       "1993-12-21",
       "HISTORY.ASC (callstat.cfg line 7): problem: ", "the same file as the plain bulletin"},
      {"call log that is no call log", "calls.log", harness::ReadFile(kDemo + "/users.dat"), false,
       "1993-12-21", "calls.log (callstat.cfg line 5): problem: ", "no call header"},
      {"callstat.cfg of 7 CR LF lines", "callstat.cfg",
       FirstLines(harness::ReadFile(kDemo + "/callstat.cfg"), 7), false, "1993-12-21",
       "callstat.cfg: problem: ", "7 lines, a run reads 8"},
      {"user list converted to LF line ends", "users.dat",
       WithoutCr(harness::ReadFile(kDemo + "/users.dat")), false, "1993-12-21",
       "users.dat (callstat.cfg line 4): problem: ",
       "17 lines end in LF alone instead of CR LF: the users run on into the heading and a run "
       "reads none, so no new caller is added to master.usr"},
      {"callstat.cfg of LF lines", "callstat.cfg",
       WithoutCr(harness::ReadFile(kDemo + "/callstat.cfg")), false, "1993-12-21",
       "callstat.cfg: problem: ",
       "1 line, a run reads 8 (keep the unused ones); its lines end in LF"},
  };
  for (const Fault& fault : faults) {
    if (harness::IsWindows() && !fault.onWindows) continue;
    SCOPED_TRACE(fault.what);
    const std::string dir = LayDemo();
    if (fault.remove) {
      std::filesystem::remove(dir + "/" + fault.file);
    } else if (!fault.file.empty()) {
      harness::WriteFile(dir, fault.file, fault.bytes);
    }
    const auto before = harness::Contents(dir);
    const harness::Result r = Check(dir, fault.today);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Reports(r, fault.start, fault.part)) << r.out;
    const std::vector<std::string> lines = ReportLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 problem") << r.out;
    EXPECT_EQ(harness::Contents(dir), before);
    harness::RemoveTree(dir);
  }
}

// Faults a run goes on with are warnings, and the files a stopped run left are named; the board
// stays in order.
TEST(Check, WarnsOfWhatARunGoesOnWith) {
  const std::string dir = LayDemo();
  std::string roster = harness::ReadFile(kDemo + "/master.usr");
  roster += board::RosterLine("NEW USER", "") + "\r\n";
  roster += harness::ReadFile(kDemo + "/master.usr").substr(0, 51);   // the first line again
  roster += harness::ReadFile(kDemo + "/master.usr").substr(51, 51);  // and the second
  roster += "SHORT LINE\r\n";
  harness::WriteFile(dir, "master.usr", roster);
  // Users from the sixth line on run on into each other; the five before are read.
  const std::string users = harness::ReadFile(kDemo + "/users.dat");
  const std::string firstFive = FirstLines(users, 5);
  harness::WriteFile(dir, "users.dat", firstFive + WithoutCr(users.substr(firstFive.size())));
  const std::string stale = ".history.asc.callstat-Ab12Cd";  // left by a killed run
  harness::WriteFile(dir, stale, "part of a bulletin");
  const std::string staleRoster = ".master.usr.usermark-Xy34Zw";  // left by a stopped usermark
  harness::WriteFile(dir, staleRoster, "part of a roster");
  const harness::Result r = Check(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  // The short line counts as a user without a status letter, and is named.
  EXPECT_TRUE(Reports(r, "master.usr: ", "13 users, 2 without a status letter")) << r.out;
  EXPECT_TRUE(Reports(r, "master.usr: warning: ", "line 13 is shorter than 48 characters"))
      << r.out;
  EXPECT_TRUE(Reports(r, "master.usr: warning: ",
                      "2 lines repeat the name of a line before it (the first: \"JOHN SMITH\")"))
      << r.out;
  EXPECT_TRUE(Reports(r, "users.dat (callstat.cfg line 4): warning: ",
                      "12 lines end in LF alone instead of CR LF: users run on into each other"))
      << r.out;
  EXPECT_TRUE(Reports(r, stale + ": ", "left by a run that was stopped; the next run removes it"))
      << r.out;
  EXPECT_TRUE(Reports(r, staleRoster + ": ", "left by a run that was stopped")) << r.out;
  EXPECT_TRUE(harness::Exists(dir + "/" + stale));
  EXPECT_TRUE(harness::Exists(dir + "/" + staleRoster));
  EXPECT_EQ(ReportLines(r.out).back(), "board in order");
  harness::RemoveTree(dir);
}

// The lock held by another program is a problem; a lock file that stood before the check, which
// no program holds, stays as it was.
TEST(Check, TriesTheLockAndLeavesItsFileAsItWas) {
  const std::string dir = LayDemo();
  toolkit::platform::FileHandle handle = -1;
  bool held = true;
  toolkit::Text other;
  ASSERT_FALSE(
      toolkit::platform::LockFile(dir + "/CALLSTAT.LCK", "usermark", handle, held, other).Failed());
  ASSERT_FALSE(held);
  // Named as it stands on disk; on Windows, where the system matches names, as the program names
  // it.
  const std::string shown = harness::IsWindows() ? kLock : "CALLSTAT.LCK";
  const auto before = harness::Contents(dir);
  harness::Result r = Check(dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Reports(
      r, shown + ": problem: ",
      "the board is in use by usermark (process " + std::to_string(harness::ProcessId()) + ")"))
      << r.out;
  EXPECT_EQ(harness::Contents(dir), before);
  // Freed without the file being removed, as a killed holder leaves it.
  EXPECT_FALSE(toolkit::platform::CloseFile(handle).Failed());
  r = Check(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Reports(r, shown + ": ", "the board's lock is free")) << r.out;
  EXPECT_EQ(harness::Contents(dir), before);
  harness::RemoveTree(dir);
}

// The board's file system is named with the room on it; less room than the night's outputs take
// as they stand (here a history.fil larger than all of it) is a problem.
TEST(Check, TooLittleFreeSpaceIsAProblem) {
  if (harness::IsWindows())
    GTEST_SKIP() << "a history.fil larger than the free space needs a sparse file";
  const std::string dir = LayDemo();
  harness::Result r = Check(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      Reports(r, "", " free on the board's file system; a night's outputs need at least 64 KiB"))
      << r.out;
  // What is needed is what the outputs, master.usr and history.fil hold, once it is more: here
  // 4,000 users of 51 bytes and a plain bulletin of 10 KiB, 210 KiB rounded up.
  std::string roster;
  for (int i = 0; i < 4000; ++i)
    roster += board::RosterLine("USER " + std::to_string(i), "S") + "\r\n";
  harness::WriteFile(dir, "master.usr", roster);
  harness::WriteFile(dir, "history.asc", std::string(10240, 'x'));
  r = Check(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Reports(r, "", "; a night's outputs need at least 210 KiB")) << r.out;
  long long free = 0;
  ASSERT_FALSE(toolkit::platform::FreeSpace(dir, free).Failed());
  harness::WriteFile(dir, "history.fil", "");
  std::error_code error;
  std::filesystem::resize_file(
      dir + "/history.fil", static_cast<std::uintmax_t>(free) + (std::uintmax_t{1} << 30), error);
  if (error) {
    harness::RemoveTree(dir);
    GTEST_SKIP() << "this file system holds no file larger than its free space: "
                 << error.message();
  }
  r = Check(dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Reports(
      r, "", " free on the board's file system, less than a night's outputs need at least "))
      << r.out;
  EXPECT_TRUE(Reports(r, "", ": a run would fail with Disk full")) << r.out;
  EXPECT_EQ(ReportLines(r.out).back(), "1 problem");
  harness::RemoveTree(dir);
}

// The kernel that reads the call log is named, and why it is the one.
TEST(Check, NamesTheKernelInUse) {
  const std::string dir = LayDemo();
  const std::vector<std::string> args = {"--check", "--today", "1993-12-21"};
  harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {{"CALLSTAT_KERNEL", "portable"}}, args);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Reports(
      r, "kernel: ", "the call log is read with the kernel portable, as CALLSTAT_KERNEL names it"))
      << r.out;
  r = harness::Run(harness::Program("callstat"), dir, "", {{"CALLSTAT_KERNEL", "abacus"}}, args);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Reports(r, "kernel: ",
                      ", the widest this processor runs (CALLSTAT_KERNEL names \"abacus\", which "
                      "this build or processor cannot run)"))
      << r.out;
  harness::RemoveTree(dir);
}

#if !defined(_WIN32)

// Runs the check in `dir` as user 65534 when the test runs as root (the board given to that
// user), so that a file's mode is what decides; the child's exit status and its report.
harness::Result CheckUnprivileged(const std::string& dir) {
  if (geteuid() != 0) return Check(dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  // The program, copied where user 65534 may run it.
  const std::string bin = harness::MakeTempDir();
  std::filesystem::copy_file(harness::Program("callstat"), bin + "/callstat");
  chmod(bin.c_str(), 0755);
  chmod((bin + "/callstat").c_str(), 0755);
  const std::string out = harness::MakeTempDir();
  chmod(out.c_str(), 0777);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
        setuid(65534) != 0 || !freopen((out + "/report").c_str(), "w", stdout))
      _exit(120);
    harness::Exec(harness::Command(bin + "/callstat", {"--check", "--today", "1993-12-21"}));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  harness::Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = harness::ReadFile(out + "/report");
  harness::RemoveTree(bin);
  harness::RemoveTree(out);
  return r;
}

TEST(Check, ReadOnlyRosterIsAProblem) {
  const std::string dir = LayDemo();
  chmod((dir + "/master.usr").c_str(), 0444);
  const harness::Result r = CheckUnprivileged(dir);
  ASSERT_NE(r.status, 120) << "cannot become user 65534";
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Reports(r, "master.usr: problem: ",
                      "cannot be written (Permission denied): a run cannot add new users to it, "
                      "nor usermark save it"))
      << r.out;
  harness::RemoveTree(dir);
}

// A bulletin in a directory that the user who runs the check may not write cannot be written,
// though no file stands there yet: run as user 65534 when the test runs as root, else as the
// test's own user, the directory outside the board and open to be searched by anyone.
TEST(Check, ABulletinInADirectoryTheUserMayNotWriteIsAProblem) {
  const std::string dir = LayDemo();
  const std::string closed = harness::MakeTempDir();
  ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
  const std::string bulletin = closed + "/history.asc";
  harness::WriteFile(dir, "callstat.cfg", ConfigWith(6, bulletin));
  const harness::Result r = CheckUnprivileged(dir);
  ASSERT_NE(r.status, 120) << "cannot become user 65534";
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Reports(
      r, bulletin + " (callstat.cfg line 6): problem: ", "cannot be written (Permission denied)"))
      << r.out;
  EXPECT_FALSE(harness::Exists(bulletin));
  chmod(closed.c_str(), 0755);
  harness::RemoveTree(closed);
  harness::RemoveTree(dir);
}

#endif

}  // namespace
