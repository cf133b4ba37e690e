// The programs as processes on a real board: standard streams that are closed when they start,
// a stop and a continue at the keyboard, and runs as root on a board that belongs to the board's
// user. Both programs run for real; POSIX only.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"
#include "held_run.h"
#include "terminal.h"

namespace {

const std::string kCalls = board::Call("Tue 21 Dec 1993", "ANN", "10:00", "10:40") +
                           board::Call("Tue 21 Dec 1993", "BOB", "11:00", "11:05");
const std::string kAnn = board::RosterLine("ANN", "S");
const std::string kNew = board::RosterLine("NEW USER", "");
const std::string kPrompt =
    "Enter *=Sysop, C=CoSysop, S=Subscriber, N=Non-Subscriber, V=Visiting Sysop\r\n";

// A board whose user list holds ANN and a new user BOB, whose roster has ANN with a letter and
// NEW USER without one, with a call of each of ANN and BOB today; `calls` false leaves the call
// log out.
std::string Lay(bool calls = true) {
  board::Board b = board::Empty();
  board::Line(b.users, board::UserLine("ANN"));
  board::Line(b.users, board::UserLine("BOB"));
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", kAnn + "\r\n" + kNew + "\r\n");
  if (calls) harness::WriteFile(dir, "calls.log", kCalls);
  return dir;
}

// What an untroubled run of callstat leaves on the board, and shows.
struct Untroubled {
  std::vector<std::pair<std::string, std::string>> files;
  std::string out;
};

const Untroubled& UntroubledRun() {
  static const Untroubled run = [] {
    const std::string dir = Lay();
    const harness::Result r =
        harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
    EXPECT_EQ(r.status, 0);
    Untroubled u{harness::Contents(dir), r.out};
    harness::RemoveTree(dir);
    return u;
  }();
  return run;
}

// What the descriptor `fd` of the process `pid` stands for.
std::string DescriptorOf(long pid, int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "(closed)";
}

// A standard stream closed when callstat starts gets the null device before any file is opened,
// so no file takes its place: the console's bytes never land in the lock file or a bulletin. A
// closed standard output is one that cannot be written, as /dev/full is.
TEST(StandardStreams, AClosedOneGetsTheNullDevice) {
  struct Case {
    int fd;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {0, 0, ""},
      {1, 1, "callstat: standard output: Bad file descriptor\n"},
      {2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("descriptor " + std::to_string(c.fd) + " closed");
    const std::string dir = Lay(false);
    held::Run run;
    ASSERT_TRUE(held::Hold(run, dir, {.closed = {c.fd}}));
    for (int fd = 0; fd <= 2; ++fd) {
      if (fd == c.fd) {
        EXPECT_EQ(DescriptorOf(run.pid, fd), "/dev/null");
      } else {
        EXPECT_NE(DescriptorOf(run.pid, fd).find("pipe:"), std::string::npos);
      }
    }
    EXPECT_EQ(harness::ReadFile(dir + "/callstat.lck"),
              "callstat " + std::to_string(run.pid) + "\n");
    const harness::Result r = held::Release(run, kCalls);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.fd == 1 ? "" : UntroubledRun().out);
    std::filesystem::remove(dir + "/calls.log");
    harness::WriteFile(dir, "calls.log", kCalls);
    EXPECT_EQ(harness::Contents(dir), UntroubledRun().files);
    harness::RemoveTree(dir);
  }
}

// usermark without a standard input has no keys: it cannot read one from a file that took the
// place of its input (the lock file, which holds an "s").
TEST(StandardStreams, UsermarkWithoutInputGetsNoKey) {
  const std::string dir = Lay();
  const std::string roster = harness::ReadFile(dir + "/master.usr");
  const harness::Result r = harness::RunAs({.closed = {0}}, harness::Program("usermark"), dir, "s");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out.rfind(kNew + "\r\n" + kPrompt + "\r\nInput past end of file in module USERMARK", 0), 0u)
      << r.out;
  EXPECT_EQ(r.err, "usermark: standard input: Input past end of file waiting for a key\n");
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), roster);
  harness::RemoveTree(dir);
}

// How usermark is stopped at the keyboard while it waits for a key.
struct Stop {
  const char* what;
  bool typed;  // Ctrl-Z typed at the terminal; else SIGSTOP, which cannot be caught, is sent
};

void PrintTo(const Stop& stop, std::ostream* os) {
  *os << stop.what;
}

class StopAtTheKeyboard : public ::testing::TestWithParam<Stop> {};

// Stopped, usermark gives the terminal back in the modes it found (a Ctrl-Z it can catch) and
// keeps the board; continued in the foreground, it sets its own modes again, whatever the shell
// made of them meanwhile, shows the question again (the shell wrote over the screen meanwhile)
// and takes the key for the same user without Enter.
TEST_P(StopAtTheKeyboard, RestoresTheModesKeepsTheLockAndGoesOnWithTheSameUser) {
  const std::string dir = Lay();
  const termios usual = terminal::UsualModes();
  terminal::Job job = terminal::StartJob(harness::Program("usermark"), dir, usual);
  terminal::Session& s = job.session;
  ASSERT_TRUE(terminal::WaitFor(s, kPrompt)) << s.screen;
  EXPECT_EQ(terminal::Modes(s).c_lflag & (ECHO | ICANON), 0u);
  if (GetParam().typed) {
    terminal::Type(s, "\x1a");
  } else {
    kill(job.program, SIGSTOP);
  }
  ASSERT_TRUE(terminal::Stopped(job));
  if (GetParam().typed) {
    EXPECT_TRUE(terminal::SameModes(terminal::Modes(s), usual));
  } else {
    // As the shell sets the modes it wants at its prompt.
    ASSERT_EQ(tcsetattr(s.master, TCSANOW, &usual), 0);
  }
  const harness::Result refused =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "callstat: callstat.lck: the board is in use by usermark (process " +
                             std::to_string(job.program) + ")\n");
  terminal::Continue(job);
  // The modes come back before the program reads on; a key typed in line mode would wait there
  // for an Enter that never comes.
  for (int tries = 0; tries < 500 && (terminal::Modes(s).c_lflag & ICANON) != 0; ++tries)
    terminal::Settle(s, 10);
  EXPECT_EQ(terminal::Modes(s).c_lflag & (ECHO | ICANON), 0u);
  terminal::Type(s, "v");
  EXPECT_EQ(terminal::Finish(s), 0) << s.screen;
  const std::string question = kNew + "\r\n" + kPrompt;
  EXPECT_EQ(s.screen, "\x1b[2J\x1b[H" + question + question + harness::CopiedReport());
  EXPECT_TRUE(terminal::SameModes(terminal::Modes(s), usual));
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"), kAnn + "\r\n" + kNew + "V\r\n");
  EXPECT_FALSE(harness::Exists(dir + "/callstat.lck"));
  terminal::Close(job);
  harness::RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, StopAtTheKeyboard,
                         ::testing::Values(Stop{"CtrlZ", true}, Stop{"SIGSTOP", false}),
                         [](const auto& p) { return std::string(p.param.what); });

constexpr unsigned kBoardUser = 65534;

// The owner and group of every entry of a directory that is not the board user's.
std::vector<std::string> NotTheBoardUsers(const std::string& dir) {
  std::vector<std::string> others;
  for (const std::string& name : harness::Names(dir)) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) != 0 || st.st_uid != kBoardUser ||
        st.st_gid != kBoardUser) {
      others.push_back(name + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
    }
  }
  return others;
}

// Root runs both programs, and is killed once, on a board that belongs to the board's user:
// every file they make is that user's, so the user's next runs of both programs succeed.
TEST(RootRuns, LeaveTheBoardToItsUser) {
  if (const std::string why = harness::CannotRunAs(kBoardUser); !why.empty()) GTEST_SKIP() << why;
  const std::string dir = Lay(false);
  std::filesystem::create_directory(dir + "/pub");
  harness::WriteFile(
      dir, "callstat.cfg",
      harness::Crlf("Test Board\n\n\nusers.dat\ncalls.log\npub/bull.asc\nbull.ans\n\n"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    ASSERT_EQ(lchown(entry.path().c_str(), kBoardUser, kBoardUser), 0);
  }
  ASSERT_EQ(chown(dir.c_str(), kBoardUser, kBoardUser), 0);

  // Killed while it waits for the call log: the lock file and the plain bulletin's new file stay.
  held::Run killed;
  ASSERT_TRUE(held::Hold(killed, dir));
  EXPECT_EQ(held::Kill(killed, SIGKILL).status, 128 + SIGKILL);
  std::filesystem::remove(dir + "/calls.log");
  harness::WriteFile(dir, "calls.log", kCalls);
  ASSERT_EQ(chown((dir + "/calls.log").c_str(), kBoardUser, kBoardUser), 0);
  std::vector<std::string> left = harness::Names(dir + "/pub");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".bull.asc.callstat-", 0), 0u) << left[0];
  EXPECT_EQ(NotTheBoardUsers(dir), std::vector<std::string>{});
  EXPECT_EQ(NotTheBoardUsers(dir + "/pub"), std::vector<std::string>{});
  EXPECT_TRUE(harness::Exists(dir + "/callstat.lck"));

  // Then whole runs of both, as root.
  const harness::Result first =
      harness::Run(harness::Program("callstat"), dir, "", {}, harness::OnTestDay("callstat"));
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.err, "callstat: pub/" + left[0] + ": removed, left by a run that was stopped\n");
  EXPECT_EQ(harness::Run(harness::Program("usermark"), dir, "ss").status, 0);
  for (const char* name : {"history.fil", "bull.ans", "pub/bull.asc", "newmast.usr"})
    EXPECT_TRUE(harness::Exists(dir + "/" + name)) << name;
  EXPECT_EQ(NotTheBoardUsers(dir), std::vector<std::string>{});
  EXPECT_EQ(NotTheBoardUsers(dir + "/pub"), std::vector<std::string>{});

  // The board's user goes on with the board.
  const harness::Start asUser{.user = kBoardUser};
  const harness::Result callstat = harness::RunAs(asUser, harness::Program("callstat"), dir, "", {},
                                                  harness::OnTestDay("callstat"));
  EXPECT_EQ(callstat.status, 0) << callstat.out;
  EXPECT_EQ(callstat.err, "");
  const harness::Result usermark = harness::RunAs(asUser, harness::Program("usermark"), dir, "ss");
  EXPECT_EQ(usermark.status, 0) << usermark.out;
  EXPECT_EQ(usermark.err, "");
  EXPECT_EQ(harness::ReadFile(dir + "/master.usr"),
            kAnn + "\r\n" + kNew + "S\r\n" + board::RosterLine("BOB", "S") + "\r\n");
  harness::RemoveTree(dir);
}

}  // namespace
