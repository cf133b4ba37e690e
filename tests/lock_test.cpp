// The board's lock: a second program started while another holds the board ends at once with
// "Permission denied" and touches nothing; the first one's result stays what it would have been.
#include "toolkit/program/lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"
#include "toolkit/platform/platform.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "held_run.h"
#include "terminal.h"
#endif

namespace {

const std::string kLock(toolkit::kLockFileName);

std::string Report(const std::string& module) {
  return "\r\nPermission denied in module " + module + " at address 0000:000E\r\n";
}

// The standard-error line of a program refused the board that `holder` holds.
std::string Refused(const std::string& program, const std::string& holder, long pid) {
  return program + ": " + kLock + ": the board is in use by " + holder + " (process " +
         std::to_string(pid) + ")\n";
}

// A board with one call and one user without a status letter, laid out in a new directory.
std::string Lay(const std::string& calls) {
  board::Board b = board::Empty();
  board::Line(b.users, board::UserLine("ANN"));
  b.roster = board::RosterLine("ANN", "") + "\r\n";
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", b.roster);
  if (!calls.empty()) harness::WriteFile(dir, "calls.log", calls);
  return dir;
}

const std::string kCalls = board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:40");

// What a run of callstat on an untroubled copy of the board leaves.
std::vector<std::pair<std::string, std::string>> UntroubledRun() {
  const std::string dir = Lay(kCalls);
  EXPECT_EQ(harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"))
                .status,
            0);
  auto files = harness::Contents(dir);
  harness::RemoveTree(dir);
  return files;
}

// Both programs refuse a board whose lock another process holds, and leave it as it was; once
// the lock is free, the lock file is gone with it and the board runs.
TEST(Lock, HeldByAnotherProcessRefusesBothPrograms) {
  const std::string dir = Lay(kCalls);
  toolkit::platform::FileHandle handle = -1;
  bool held = true;
  toolkit::Text other;
  ASSERT_FALSE(
      toolkit::platform::LockFile(dir + "/" + kLock, "usermark", handle, held, other).Failed());
  ASSERT_FALSE(held);
  const auto before = harness::Contents(dir);
  const long self = harness::ProcessId();
  for (const auto& [program, module] :
       {std::pair<std::string, std::string>{"callstat", "CALLSTAT"}, {"usermark", "USERMARK"}}) {
    const harness::Result r =
        harness::Run(harness::Program(program), dir, "S", {}, harness::OnTestDay(program));
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_EQ(r.out, Report(module));
    EXPECT_EQ(harness::Lf(r.err), Refused(program.substr(0, 8), "usermark", self));
    EXPECT_EQ(harness::Contents(dir), before) << program;
  }
  toolkit::platform::UnlockFile(dir + "/" + kLock, handle);
  EXPECT_FALSE(harness::Exists(dir + "/" + kLock));
  EXPECT_EQ(harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"))
                .status,
            0);
  EXPECT_EQ(harness::Contents(dir), UntroubledRun());
  harness::RemoveTree(dir);
}

// The lock file is a board file like the others: its name is matched ignoring case, so a lock
// held on "CALLSTAT.LCK" keeps both programs off the board.
TEST(Lock, HeldUnderTheNameInCapitals) {
  const std::string dir = Lay(kCalls);
  toolkit::platform::FileHandle handle = -1;
  bool held = true;
  toolkit::Text other;
  ASSERT_FALSE(
      toolkit::platform::LockFile(dir + "/CALLSTAT.LCK", "usermark", handle, held, other).Failed());
  ASSERT_FALSE(held);
  const auto before = harness::Contents(dir);
  for (const std::string program : {"callstat", "usermark"}) {
    const harness::Result r =
        harness::Run(harness::Program(program), dir, "S", {}, harness::OnTestDay(program));
    EXPECT_EQ(r.status, 1) << program;
    // Windows opens the file under any case of its name, and names it as the program does.
    EXPECT_EQ(harness::Lf(r.err), program.substr(0, 8) + ": " +
                                      (harness::IsWindows() ? kLock : "CALLSTAT.LCK") +
                                      ": the board is in use by usermark (process " +
                                      std::to_string(harness::ProcessId()) + ")\n");
    EXPECT_EQ(harness::Contents(dir), before) << program;
  }
  toolkit::platform::UnlockFile(dir + "/CALLSTAT.LCK", handle);
  harness::RemoveTree(dir);
}

// A lock file that cannot be one (here a directory of that name) does not stop the run, but
// standard error says that it goes on without the lock, and why.
TEST(Lock, WithoutALockFileTheRunGoesOnAndSaysSo) {
  const std::string dir = Lay(kCalls);
  std::filesystem::create_directory(dir + "/" + kLock);
  const std::string why =
      harness::IsWindows() ? "a folder of that name stands in its place" : "Is a directory";
  for (const std::string program : {"callstat", "usermark"}) {
    const harness::Result r =
        harness::Run(harness::Program(program), dir, "S", {}, harness::OnTestDay(program));
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(harness::Lf(r.err), program.substr(0, 8) + ": " + kLock +
                                      ": warning: running without the board's lock: " + why + "\n");
  }
  EXPECT_TRUE(harness::Exists(dir + "/bull.asc"));
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), board::RosterLine("ANN", "S") + "\r\n");
  harness::RemoveTree(dir);
}

// The new files that killed runs left beside the files a program replaces: the program that
// holds the lock removes those whose names say that callstat or usermark made them for those
// files, and names each on standard error; every other file stays.
TEST(Lock, TheHolderRemovesWhatKilledRunsLeft) {
  const std::string dir = Lay(kCalls);
  harness::WriteFile(dir, "callstat.cfg",
                     harness::Crlf("Board\n\n\nusers.dat\ncalls.log\npub/bull.asc\nbull.ans\n\n"));
  std::filesystem::create_directory(dir + "/pub");
  const std::vector<std::string> stale = {
      "pub/.bull.asc.callstat-Ab12Cd", ".bull.ans.callstat-000000", ".MASTER.USR.callstat-AAAAAA",
      ".master.usr.usermark-xYz789"};
  // Not made by these programs for these files, or not as they name their new files.
  const std::vector<std::string> others = {".copy-Ab12Cd",
                                           ".bull.asc.callstat-Ab12Cd",
                                           ".master.usr.usermark-Ab12C",
                                           ".master.usr.usermark-Ab12Cde",
                                           ".master.usr.other-Ab12Cd",
                                           ".users.dat.callstat-Ab12Cd",
                                           "pub/.bull.asc.callstat-Ab1_Cd",
                                           "pub/.bull.ans.callstat-Ab12Cd",
                                           "master.usr.usermark-Ab12Cd"};
  for (const std::vector<std::string>* names : {&stale, &others}) {
    for (const std::string& name : *names) harness::WriteFile(dir, name, "left\r\n");
  }
  // Without the lock nothing is taken for stale.
  std::filesystem::create_directory(dir + "/" + kLock);
  harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 0);
  for (const std::string& name : stale) EXPECT_TRUE(harness::Exists(dir + "/" + name)) << name;
  std::filesystem::remove(dir + "/" + kLock);

  r = harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 0);
  std::string said;
  for (const std::string& name : stale)
    said += "callstat: " + name + ": removed, left by a run that was stopped\n";
  EXPECT_EQ(harness::Lf(r.err), said);
  for (const std::string& name : stale) EXPECT_FALSE(harness::Exists(dir + "/" + name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(harness::Exists(dir + "/" + name)) << name;

  // usermark knows only master.usr; it leaves the bulletins' directories to callstat.
  harness::WriteFile(dir, ".master.usr.usermark-Qw12Er", "left\r\n");
  harness::WriteFile(dir, ".bull.ans.callstat-Qw12Er", "left\r\n");
  r = harness::Run(harness::Program("usermark"), dir, "S");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::Lf(r.err),
            "usermark: .master.usr.usermark-Qw12Er: removed, left by a run that was stopped\n");
  EXPECT_FALSE(harness::Exists(dir + "/.master.usr.usermark-Qw12Er"));
  EXPECT_TRUE(harness::Exists(dir + "/.bull.ans.callstat-Qw12Er"));
  harness::RemoveTree(dir);
}

// The check and the run go through one list of the run's outputs: the files that the check says
// a stopped run left beside each output, the options' outputs and the roster included, are the
// ones the run removes, in the same order.
TEST(Lock, TheCheckNamesTheStaleFilesThatTheRunRemoves) {
  const std::string dir = Lay(kCalls);
  const std::vector<std::string> stale = {".bull.asc.callstat-Ab12Cd", ".bull.ans.callstat-Ab12Cd",
                                          ".u.ans.callstat-Ab12Cd", ".d.json.callstat-Ab12Cd",
                                          ".master.usr.usermark-Ab12Cd"};
  for (const std::string& name : stale) harness::WriteFile(dir, name, "left\r\n");
  const std::vector<std::string> outputs = {"--utf8", "u.ans", "--json", "d.json"};
  std::vector<std::string> check = {"--check"};
  check.insert(check.end(), outputs.begin(), outputs.end());
  harness::Result r = harness::Run(harness::Program("callstat"), dir, "", {},
                                   harness::OnTestDay("callstat", check));
  std::string listed, removed;
  for (const std::string& name : stale) {
    listed += name + ": left by a run that was stopped; the next run removes it\n";
    removed += "callstat: " + name + ": removed, left by a run that was stopped\n";
  }
  const std::string out = harness::Lf(r.out);
  EXPECT_NE(out.find(listed), std::string::npos) << out;
  for (const std::string& name : stale) EXPECT_TRUE(harness::Exists(dir + "/" + name)) << name;

  r = harness::Run(harness::Program("callstat"), dir, "", {},
                   harness::OnTestDay("callstat", outputs));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::Lf(r.err), removed);
  for (const std::string& name : stale) EXPECT_FALSE(harness::Exists(dir + "/" + name)) << name;
  harness::RemoveTree(dir);
}

#if !defined(_WIN32)

// A session of usermark on a terminal, waiting for the status letter of ANN.
terminal::Session UsermarkWaiting(const std::string& dir) {
  terminal::Session s = terminal::Start(harness::Program("usermark"), dir, terminal::UsualModes());
  EXPECT_TRUE(terminal::WaitFor(s, "Visiting Sysop\r\n")) << s.screen;
  return s;
}

TEST(Lock, CallstatStartedWhileUsermarkWaitsForAKey) {
  const std::string dir = Lay(kCalls);
  terminal::Session session = UsermarkWaiting(dir);
  EXPECT_NE(harness::ReadFile(dir + "/" + kLock).find("usermark " + std::to_string(session.pid)),
            std::string::npos);
  const auto before = harness::Contents(dir);
  const harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Report("CALLSTAT"));
  EXPECT_EQ(r.err, Refused("callstat", "usermark", session.pid));
  EXPECT_EQ(harness::Contents(dir), before);
  terminal::Type(session, "s");
  EXPECT_EQ(terminal::Finish(session), 0) << session.screen;
  terminal::Close(session);
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), board::RosterLine("ANN", "S") + "\r\n");
  EXPECT_FALSE(harness::Exists(dir + "/" + kLock));
  harness::RemoveTree(dir);
}

// callstat is held mid-run by a call log that is a pipe nobody has written to yet.
TEST(Lock, UsermarkStartedWhileCallstatRuns) {
  const std::string dir = Lay("");
  ASSERT_EQ(mkfifo((dir + "/calls.log").c_str(), 0600), 0);
  harness::Result first;
  std::thread callstat([&] {
    first = harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  });
  // The pipe opens for writing once callstat has opened the call log: it is in the middle of
  // its run, waiting for the log's bytes.
  int log = -1;
  for (int tries = 0; log < 0 && tries < 1000; ++tries) {
    log = open((dir + "/calls.log").c_str(), O_WRONLY | O_NONBLOCK);
    if (log < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (log < 0) {
    callstat.join();
    FAIL() << "callstat never opened the call log: " << first.out;
  }
  const auto before = harness::Contents(dir);
  const harness::Result r = harness::Run(harness::Program("usermark"), dir, "S");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Report("USERMARK"));
  EXPECT_NE(r.err.find("usermark: " + kLock + ": the board is in use by callstat (process "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(harness::Contents(dir), before);
  EXPECT_EQ(write(log, kCalls.data(), kCalls.size()), static_cast<ssize_t>(kCalls.size()));
  close(log);
  callstat.join();
  EXPECT_EQ(first.status, 0);
  std::filesystem::remove(dir + "/calls.log");
  harness::WriteFile(dir, "calls.log", kCalls);
  EXPECT_EQ(harness::Contents(dir), UntroubledRun());
  harness::RemoveTree(dir);
}

class SignalWhileHeld : public ::testing::TestWithParam<int> {};

// A run stopped by a signal it can catch removes its lock file as at a normal end, and the new
// file of the bulletin it was writing; the board then runs as if nothing had happened.
TEST_P(SignalWhileHeld, RemovesTheLockFile) {
  const std::string dir = Lay("");
  held::Run run;
  ASSERT_TRUE(held::Hold(run, dir));
  EXPECT_EQ(held::Kill(run, GetParam()).status, 128 + GetParam());
  std::filesystem::remove(dir + "/calls.log");
  harness::WriteFile(dir, "calls.log", kCalls);
  EXPECT_EQ(harness::Names(dir),
            (std::vector<std::string>{"calls.log", "callstat.cfg", "master.usr", "users.dat"}));
  const harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::Contents(dir), UntroubledRun());
  harness::RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileHeld, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

// A holder that was killed leaves its lock file behind, but no lock.
TEST(Lock, AKilledHolderLeavesNoLock) {
  const std::string dir = Lay(kCalls);
  terminal::Session session = UsermarkWaiting(dir);
  kill(session.pid, SIGKILL);
  EXPECT_EQ(terminal::Finish(session), 128 + SIGKILL);
  terminal::Close(session);
  EXPECT_TRUE(harness::Exists(dir + "/" + kLock));
  std::filesystem::remove(dir + "/newmast.usr");
  EXPECT_EQ(harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"))
                .status,
            0);
  EXPECT_EQ(harness::Contents(dir), UntroubledRun());
  harness::RemoveTree(dir);
}

#endif

}  // namespace
