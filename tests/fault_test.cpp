// callstat under faults and bad input: a disk that fills, files it may not read or write,
// directories where files should be, damaged call logs, over-long lines, signals while it works,
// and caller names made to attack the terminals the bulletins are shown on. Each run must end
// complete (status 0) or with one failure report (status 1), and leave on disk what was
// written before the fault.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using board::Lines;

// How the child that runs callstat is constrained.
struct Limits {
  long fileSize = -1;         // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 for none
  bool unprivileged = false;  // run as user and group 65534 when the test runs as root
  std::string program = "callstat";
  std::vector<std::pair<std::string, std::string>> env = {};  // set in the child
  std::string console = "console.out";                        // where standard output goes
  std::vector<std::string> args = {};                         // the program's, after the date
};

// A board's directory and what a run of callstat left in it.
struct Site {
  std::string dir;
  int status = -1;
  std::string out;
  std::string err;

  std::string Read(const std::string& name) const {
    return harness::Exists(dir + "/" + name) ? harness::ReadFile(dir + "/" + name) : std::string();
  }
  bool Has(const std::string& name) const { return harness::Exists(dir + "/" + name); }
};

constexpr int kCannotDrop = 123;  // the child could not become user 65534
constexpr int kCannotRun = 127;   // the child could not start the program

// How a child that drops to user 65534 fares with `program`: 0 when it may run it, else
// kCannotDrop or kCannotRun.
int ProbeUnprivileged(const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDrop);
    _exit(access(program.c_str(), X_OK) == 0 ? 0 : kCannotRun);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kCannotRun;
}

// The program that runs without privileges: the built one when user 65534 may run it, else a
// copy in a directory anyone may enter (the checkout may lie in a directory of mode 0700).
struct UnprivilegedProgram {
  std::string path;
  std::string copyDir;
  int probe = 0;  // ProbeUnprivileged of `path`

  UnprivilegedProgram() : path(harness::Program("callstat")) {
    if (geteuid() != 0) return;
    probe = ProbeUnprivileged(path);
    if (probe != kCannotRun) return;
    copyDir = harness::MakeTempDir();
    const std::string copy = copyDir + "/callstat";
    std::error_code error;
    std::filesystem::copy_file(path, copy, error);
    if (error || chmod(copyDir.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) return;
    path = copy;
    probe = ProbeUnprivileged(path);
  }
  ~UnprivilegedProgram() {
    if (!copyDir.empty()) harness::RemoveTree(copyDir);
  }

  static const UnprivilegedProgram& Get() {
    static const UnprivilegedProgram program;
    return program;
  }
};

// Why a child dropping to user 65534 did not run callstat, from its exit status (or the probe's);
// empty when it did.
std::string NotRunWhy(int status) {
  if (status == kCannotDrop) return "cannot drop privileges to user 65534 here";
  if (status == kCannotRun) return "user 65534 cannot run " + UnprivilegedProgram::Get().path;
  return "";
}

// Starts callstat (on the tests' day, 1993-12-21) in `dir` under `limits`, standard input empty,
// standard output into dir/console.out; gives the child's process id.
pid_t Start(const std::string& dir, const Limits& limits) {
  const std::string program =
      limits.unprivileged ? UnprivilegedProgram::Get().path : harness::Program(limits.program);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(limits.console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err = open("console.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
    _exit(125);
  if (limits.fileSize >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
  }
  for (const auto& [name, value] : limits.env) setenv(name.c_str(), value.c_str(), 1);
  if (limits.unprivileged && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDrop);
  }
  // Ends with kCannotRun when it cannot.
  harness::Exec(harness::Command(program, harness::OnTestDay(program, limits.args)));
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Writes the board into a fresh directory (every file writable by anyone, for the runs without
// privileges).
Site Lay(const Board& b) {
  Site site;
  site.dir = harness::MakeTempDir();
  chmod(site.dir.c_str(), 0777);
  harness::WriteFile(site.dir, "callstat.cfg", b.config);
  harness::WriteFile(site.dir, "users.dat", b.users);
  harness::WriteFile(site.dir, "master.usr", b.roster);
  harness::WriteFile(site.dir, "calls.log", b.calls);
  for (const char* name : {"callstat.cfg", "users.dat", "master.usr", "calls.log"}) {
    chmod((site.dir + "/" + name).c_str(), 0666);
  }
  return site;
}

void RunIn(Site& site, const Limits& limits = {}) {
  site.status = Wait(Start(site.dir, limits));
  site.out = site.Read("console.out");
  site.err = site.Read("console.err");
}

// The files a run left in the board's directory, without the captured console.
std::vector<std::string> Files(const Site& site) {
  std::vector<std::string> names = harness::Names(site.dir);
  std::erase_if(names,
                [](const std::string& n) { return n == "console.out" || n == "console.err"; });
  return names;
}

// A previous night's bulletins, as a failed night must leave them.
const std::string kLastPlain = "last night's plain bulletin\r\n";
const std::string kLastColour = "\x1b[1;36mlast night's colour copy\r\n";

void LayLastNight(const Site& site, const std::string& plain, const std::string& colour) {
  harness::WriteFile(site.dir, plain, kLastPlain);
  harness::WriteFile(site.dir, colour, kLastColour);
  chmod((site.dir + "/" + plain).c_str(), 0666);
  chmod((site.dir + "/" + colour).c_str(), 0666);
}

// The demo board that ships with the program: a realistic size for faults in mid-file.
Board Demo() {
  Board b;
  b.config = harness::ReadFile(DEMO_DIR "/callstat.cfg");
  b.users = harness::ReadFile(DEMO_DIR "/users.dat");
  b.roster = harness::ReadFile(DEMO_DIR "/master.usr");
  b.calls = harness::ReadFile(DEMO_DIR "/calls.log");
  return b;
}

// A small board with two callers of today and a new user for the roster.
Board Small() {
  Board b = board::Empty();
  Line(b.users, board::UserLine("ANN"));
  Line(b.users, board::UserLine("BOB"));
  Line(b.roster, board::RosterLine("ANN", "S"));
  b.calls = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30") +
            Call("Tue 21 Dec 1993", "BOB", "11:00", "11:10");
  return b;
}

// Whether the console holds exactly one failure report, of `message`, at its end.
::testing::AssertionResult EndsWithReport(const Site& site, const std::string& message) {
  static const std::regex report(
      "\r\n([^\r\n]*) in module CALLSTAT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch m;
  if (site.status != 1) return ::testing::AssertionFailure() << "exit status " << site.status;
  if (!std::regex_search(site.out, m, report) || m[1] != message) {
    return ::testing::AssertionFailure()
           << "expected the report of \"" << message << "\", console: " << site.out;
  }
  return ::testing::AssertionSuccess();
}

// What a complete run of the same board leaves, to compare a failed run's files with.
Site Complete(const Board& b) {
  Site site = Lay(b);
  RunIn(site);
  EXPECT_EQ(site.status, 0);
  return site;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

// --- A disk that fills --------------------------------------------------------------------------

// A bulletin that does not fit leaves the last good one in place, or none, and no new file; the
// files written before it stay whole.
TEST(DiskFull, ABulletinThatDoesNotFitLeavesTheLastGoodOne) {
  const Board demo = Demo();
  const Site whole = Complete(demo);
  const size_t plain = whole.Read("history.asc").size(), colour = whole.Read("history.ans").size();
  ASSERT_GT(colour, plain);
  ASSERT_GT(plain, whole.Read("master.usr").size());
  struct Case {
    const char* name;
    long limit;
    const char* line;  // the standard-error line
  };
  // The limit falls inside the plain bulletin, then inside the colour copy.
  for (const Case& c : {Case{"plain bulletin", static_cast<long>(plain) - 100,
                             "callstat: history.asc (callstat.cfg line 6): File too large\n"},
                        Case{"colour copy", static_cast<long>(plain + colour) / 2,
                             "callstat: history.ans (callstat.cfg line 7): File too large\n"}}) {
    for (const bool lastNight : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (lastNight ? " after a good night" : " on a new board"));
      Site site = Lay(demo);
      if (lastNight) LayLastNight(site, "history.asc", "history.ans");
      RunIn(site, {.fileSize = c.limit});
      EXPECT_TRUE(EndsWithReport(site, "Disk full"));
      EXPECT_EQ(site.err, c.line);
      EXPECT_EQ(site.Read("master.usr"), whole.Read("master.usr"));
      EXPECT_EQ(site.Read("history.fil"), whole.Read("history.fil"));
      // The plain bulletin is put in place when it is complete, before the colour copy begins.
      const bool plainDone = static_cast<size_t>(c.limit) > plain;
      EXPECT_EQ(site.Has("history.asc"), plainDone || lastNight);
      EXPECT_EQ(site.Read("history.asc"), plainDone   ? whole.Read("history.asc")
                                          : lastNight ? kLastPlain
                                                      : "");
      EXPECT_EQ(site.Has("history.ans"), lastNight);
      EXPECT_EQ(site.Read("history.ans"), lastNight ? kLastColour : "");
      std::vector<std::string> expected = {"callstat.cfg", "calls.log", "history.fil", "master.usr",
                                           "users.dat"};
      if (plainDone || lastNight) expected.push_back("history.asc");
      if (lastNight) expected.push_back("history.ans");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Files(site), expected);
      harness::RemoveTree(site.dir);
    }
  }
  harness::RemoveTree(whole.dir);
}

TEST(DiskFull, ABulletinOnAFullDeviceLeavesTheRosterAndTheListWhole) {
  Board b = Small();
  b.config = harness::Crlf("Test Board\n\n\nusers.dat\ncalls.log\n/dev/full\nbull.ans\n\n");
  Site site = Lay(b);
  RunIn(site);
  EXPECT_TRUE(EndsWithReport(site, "Disk full"));
  EXPECT_EQ(site.err, "callstat: /dev/full (callstat.cfg line 6): No space left on device\n");
  EXPECT_EQ(site.Read("master.usr"),
            board::RosterLine("ANN", "S") + "\r\n" + board::RosterLine("BOB", "") + "\r\n");
  EXPECT_EQ(site.Read("history.fil"), board::RosterLine("ANN", "").substr(0, 25) + "S\r\n" +
                                          board::RosterLine("BOB", "").substr(0, 25) + "U\r\n");
  EXPECT_FALSE(site.Has("bull.ans"));
  harness::RemoveTree(site.dir);
}

// The roster is promised whole lines only: half a name left by a disk that fills in the middle
// of the appended names would have the next run's append join onto it.
TEST(DiskFull, TheRosterKeepsWholeLinesOnly) {
  // The disk fills while new users are appended to the roster.
  Board b = Small();
  for (int i = 0; i < 40; ++i) Line(b.users, board::UserLine("NEW USER " + std::to_string(i)));
  Site site = Lay(b);
  RunIn(site, {.fileSize = static_cast<long>(b.roster.size()) + 1025});
  EXPECT_TRUE(EndsWithReport(site, "Disk full"));
  const std::string roster = site.Read("master.usr");
  ASSERT_TRUE(IsPrefix(b.roster, roster));
  EXPECT_TRUE(roster.size() == b.roster.size() || roster.ends_with("\r\n"))
      << "a half line at the end";
  harness::RemoveTree(site.dir);
}

// --- Files that may not be read or written
// --------------------------------------------------------

TEST(PermissionDenied, EachFileOfTheRun) {
  if (const std::string why = NotRunWhy(UnprivilegedProgram::Get().probe); !why.empty())
    GTEST_SKIP() << why;
  struct Case {
    const char* name;
    const char* file;  // made unreadable and unwritable
    int mode;
    bool rosterSynced;
    const char* line;  // the standard-error line
  };
  const Case cases[] = {
      {"configuration", "callstat.cfg", 0, false, "callstat: callstat.cfg: Permission denied\n"},
      {"user list", "users.dat", 0, false,
       "callstat: users.dat (callstat.cfg line 4): Permission denied\n"},
      {"roster to append to", "master.usr", 0444, false,
       "callstat: master.usr: Permission denied\n"},
      {"call log", "calls.log", 0, true,
       "callstat: calls.log (callstat.cfg line 5): Permission denied\n"},
  };
  for (const Case& c : cases) {
    for (const bool lastNight : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (lastNight ? " after a good night" : " on a new board"));
      Site site = Lay(Small());
      if (lastNight) LayLastNight(site, "bull.asc", "bull.ans");
      const std::string roster = site.Read("master.usr");
      chmod((site.dir + "/" + c.file).c_str(), static_cast<mode_t>(c.mode));
      RunIn(site, {.unprivileged = true});
      if (const std::string why = NotRunWhy(site.status); !why.empty()) GTEST_SKIP() << why;
      EXPECT_TRUE(EndsWithReport(site, "Permission denied"));
      EXPECT_EQ(site.err, c.line);
      EXPECT_EQ(site.Read("master.usr"),
                c.rosterSynced ? roster + board::RosterLine("BOB", "") + "\r\n" : roster);
      std::vector<std::string> expected = {"calls.log", "callstat.cfg", "master.usr", "users.dat"};
      if (lastNight) expected.insert(expected.begin(), {"bull.ans", "bull.asc"});
      EXPECT_EQ(Files(site), expected);
      EXPECT_EQ(site.Read("bull.asc"), lastNight ? kLastPlain : "");
      EXPECT_EQ(site.Read("bull.ans"), lastNight ? kLastColour : "");
      harness::RemoveTree(site.dir);
    }
  }
}

TEST(PermissionDenied, ABulletinInADirectoryThatMayNotBeWritten) {
  if (const std::string why = NotRunWhy(UnprivilegedProgram::Get().probe); !why.empty())
    GTEST_SKIP() << why;
  Board b = Small();
  b.config = harness::Crlf("Test Board\n\n\nusers.dat\ncalls.log\nout/bull.asc\nbull.ans\n\n");
  Site site = Lay(b);
  std::filesystem::create_directory(site.dir + "/out");
  chmod((site.dir + "/out").c_str(), 0555);
  RunIn(site, {.unprivileged = true});
  if (const std::string why = NotRunWhy(site.status); !why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(EndsWithReport(site, "Permission denied"));
  EXPECT_TRUE(std::filesystem::is_empty(site.dir + "/out"));
  EXPECT_EQ(site.Read("master.usr"), b.roster);  // the roster comes after the bulletin's open
  harness::RemoveTree(site.dir);
}

// A board directory in which no new file may be made: no lock file can be created, and the run
// goes on without the lock, writing over the files that are there in place.
TEST(PermissionDenied, ABoardDirectoryThatMayNotBeWrittenRunsWithoutTheLock) {
  if (const std::string why = NotRunWhy(UnprivilegedProgram::Get().probe); !why.empty())
    GTEST_SKIP() << why;
  Site site = Lay(Small());
  for (const char* name : {"bull.asc", "bull.ans", "history.fil", "console.out"}) {
    harness::WriteFile(site.dir, name, "");
    chmod((site.dir + "/" + name).c_str(), 0666);
  }
  struct stat before;
  ASSERT_EQ(stat((site.dir + "/bull.asc").c_str(), &before), 0);
  chmod(site.dir.c_str(), 0555);
  RunIn(site, {-1, true});
  if (const std::string why = NotRunWhy(site.status); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(site.status, 0) << site.out;
  EXPECT_EQ(site.err,
            "callstat: callstat.lck: warning: running without the board's lock: Permission "
            "denied\n");
  EXPECT_EQ(Lines(site.Read("bull.asc")).size(), 22u);
  struct stat after;
  ASSERT_EQ(stat((site.dir + "/bull.asc").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(site.Has("callstat.lck"));
  chmod(site.dir.c_str(), 0755);
  harness::RemoveTree(site.dir);
}

// --- A directory where a file should be
// -----------------------------------------------------------

TEST(DirectoryAsPath, IsAnAccessErrorAtTheStepThatOpensIt) {
  struct Case {
    const char* name;
    const char* config;  // lines 4 to 7
    bool rosterSynced;
    size_t bulletinLines;
  };
  const Case cases[] = {
      {"user list", "sub\ncalls.log\nbull.asc\nbull.ans\n", false, 0},
      {"call log", "users.dat\nsub\nbull.asc\nbull.ans\n", true, 0},
      {"plain bulletin", "users.dat\ncalls.log\nsub\nbull.ans\n", false, 0},
      {"colour copy", "users.dat\ncalls.log\nbull.asc\nsub\n", true, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = Small();
    b.config = harness::Crlf(std::string("Test Board\n\n\n") + c.config + "\n");
    Site site = Lay(b);
    std::filesystem::create_directory(site.dir + "/sub");
    RunIn(site);
    EXPECT_TRUE(EndsWithReport(site, "Path/File access error"));
    EXPECT_EQ(site.Read("master.usr"),
              c.rosterSynced ? b.roster + board::RosterLine("BOB", "") + "\r\n" : b.roster);
    EXPECT_EQ(Lines(site.Read("bull.asc")).size(), c.bulletinLines);
    EXPECT_TRUE(std::filesystem::is_empty(site.dir + "/sub"));
    harness::RemoveTree(site.dir);
  }
  // The roster itself a directory.
  Site site = Lay(Small());
  std::filesystem::remove(site.dir + "/master.usr");
  std::filesystem::create_directory(site.dir + "/master.usr");
  RunIn(site);
  EXPECT_TRUE(EndsWithReport(site, "Path/File access error"));
  harness::RemoveTree(site.dir);
}

// --- Bulletins replaced whole ------------------------------------------------------------------

// The names in a directory that a replacement left behind (no other file of a board begins with
// a full stop).
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names = harness::Names(dir);
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("."); });
  return names;
}

// The web page is replaced as the bulletins are: a page that does not fit leaves last night's, the
// files before it complete; a page written keeps the mode, owner and group of the one it replaces.
TEST(DiskFull, APageThatDoesNotFitLeavesLastNightsPage) {
  const Board demo = Demo();
  const Site whole = Complete(demo);
  const std::string lastNight = "<!DOCTYPE html>\n<!-- callstat page: last night -->\n";
  Site site = Lay(demo);
  harness::WriteFile(site.dir, "history.html", lastNight);
  // Room for every file of the run but the page, which is several times the colour copy.
  const long limit = static_cast<long>(whole.Read("history.ans").size()) + 1024;
  RunIn(site, {.fileSize = limit, .args = {"--html", "history.html"}});
  EXPECT_TRUE(EndsWithReport(site, "Disk full"));
  EXPECT_EQ(site.err, "callstat: history.html (--html): File too large\n");
  EXPECT_EQ(site.Read("history.html"), lastNight);
  for (const char* name : {"history.asc", "history.ans", "history.fil", "master.usr"})
    EXPECT_EQ(site.Read(name), whole.Read(name)) << name;
  EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
  harness::RemoveTree(site.dir);
  harness::RemoveTree(whole.dir);
}

// A named pipe as the page's path is written directly, as a bulletin's is; the run does not wait
// to read it first.
TEST(Replaced, APageIntoANamedPipe) {
  Site site = Lay(Small());
  const std::string fifo = site.dir + "/page.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::string read;
  std::thread reader([&] { read = harness::ReadFile(fifo); });
  RunIn(site, {.args = {"--html", "page.fifo"}});
  reader.join();
  EXPECT_EQ(site.status, 0) << site.out << site.err;
  EXPECT_EQ(read.rfind("<!DOCTYPE html>\n<!-- callstat page:", 0), 0u) << read.substr(0, 80);
  harness::RemoveTree(site.dir);
}

TEST(Replaced, APageKeepingModeOwnerAndGroup) {
  Site site = Lay(Small());
  harness::WriteFile(site.dir, "page.html", "<!DOCTYPE html>\n<!-- callstat page: old -->\n");
  const std::string page = site.dir + "/page.html";
  ASSERT_EQ(chmod(page.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(page.c_str(), 65534, 65534), 0);
  }
  RunIn(site, {.args = {"--html", "page.html"}});
  ASSERT_EQ(site.status, 0) << site.out;
  EXPECT_NE(site.Read("page.html").find("<pre"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
  harness::RemoveTree(site.dir);
}

// A bulletin path that is a symbolic link is written through to its target and stays a link;
// the replaced files keep their mode, owner and group.
TEST(Replaced, ThroughALinkKeepingModeOwnerAndGroup) {
  Board b = Small();
  b.config = harness::Crlf("Test Board\n\n\nusers.dat\ncalls.log\nbull.asc\nBULL.ANS\n\n");
  Site site = Lay(b);
  std::filesystem::create_directory(site.dir + "/pub");
  LayLastNight(site, "pub/plain.txt", "bull.ans");
  ASSERT_EQ(symlink("pub/plain.txt", (site.dir + "/bull.asc").c_str()), 0);
  const bool root = geteuid() == 0;
  for (const char* name : {"/pub/plain.txt", "/bull.ans"}) {
    ASSERT_EQ(chmod((site.dir + name).c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(chown((site.dir + name).c_str(), 65534, 65534), 0);
    }
  }
  RunIn(site);
  ASSERT_EQ(site.status, 0) << site.out;
  struct stat link;
  ASSERT_EQ(lstat((site.dir + "/bull.asc").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(Lines(site.Read("pub/plain.txt")).size(), 22u);
  EXPECT_NE(site.Read("bull.ans"), kLastColour);
  // The colour copy configured in capitals is the file on disk in small letters: no second file.
  EXPECT_FALSE(site.Has("BULL.ANS"));
  for (const char* name : {"/pub/plain.txt", "/bull.ans"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat((site.dir + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
  }
  EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(site.dir + "/pub"), std::vector<std::string>{});
  harness::RemoveTree(site.dir);
}

// A file that the user may not write is refused by both programs, also where it would be
// replaced whole and the directory would allow the new file: callstat's bulletins, and
// usermark's copy over the roster. The file stays as it was.
TEST(Replaced, NotAReadOnlyFile) {
  // Root may write any file: the programs then run as user 65534.
  const unsigned user = geteuid() == 0 ? 65534 : 0;
  if (user != 0) {
    if (const std::string why = harness::CannotRunAs(user); !why.empty()) GTEST_SKIP() << why;
  }
  struct Case {
    const char* file;  // made read-only
    std::string program;
    int status;
    std::string out;  // what comes after the questions on the console
    std::string err;
  };
  const std::string rosterAsked =
      board::RosterLine("BOB", "") + "\r\n" +
      "Enter *=Sysop, C=CoSysop, S=Subscriber, N=Non-Subscriber, V=Visiting Sysop\r\n";
  const Case cases[] = {
      {"bull.asc", "callstat", 1,
       "\r\nPermission denied in module CALLSTAT at address 0000:000E\r\n",
       "callstat: bull.asc (callstat.cfg line 6): Permission denied\n"},
      {"bull.ans", "callstat", 1,
       "\r\nPermission denied in module CALLSTAT at address 0000:000E\r\n",
       "callstat: bull.ans (callstat.cfg line 7): Permission denied\n"},
      {"master.usr", "usermark", 0, rosterAsked + "Unable to create destination - master.usr\r\n",
       "usermark: master.usr: Permission denied\n"
       "usermark: newmast.usr: holds the new roster; copy it over master.usr by hand\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Board b = Small();
    Line(b.roster, board::RosterLine("BOB", ""));
    Site site = Lay(b);
    LayLastNight(site, "bull.asc", "bull.ans");
    const std::string path = site.dir + "/" + c.file;
    const std::string before = site.Read(c.file);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const harness::Result r = harness::RunAs({.user = user}, harness::Program(c.program), site.dir,
                                             "s", {}, harness::OnTestDay(c.program));
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(site.Read(c.file), before);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
    harness::RemoveTree(site.dir);
  }
}

// A bulletin path that is a symbolic link to a file that does not exist yet: the link stays, and
// the file it leads to is made and holds the bulletin.
TEST(Replaced, ThroughALinkToAFileNotYetMade) {
  Site site = Lay(Small());
  std::filesystem::create_directory(site.dir + "/pub");
  ASSERT_EQ(symlink("pub/plain.txt", (site.dir + "/bull.asc").c_str()), 0);
  RunIn(site);
  ASSERT_EQ(site.status, 0) << site.out;
  struct stat link;
  ASSERT_EQ(lstat((site.dir + "/bull.asc").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(Lines(site.Read("pub/plain.txt")).size(), 22u);
  EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(site.dir + "/pub"), std::vector<std::string>{});
  harness::RemoveTree(site.dir);
}

// A close that fails is the write failure it stands for: the report, the standard-error line,
// and the last good bulletin kept.
TEST(Replaced, AFailingCloseIsAWriteFailure) {
  struct Case {
    const char* name;
    std::string part;  // of the path of the file whose close fails
    bool quota;
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {"the plain bulletin's new file", ".bull.asc.callstat-", false, "Device I/O error",
       "callstat: bull.asc (callstat.cfg line 6): Input/output error\n"},
      {"the plain bulletin's new file over quota", ".bull.asc.callstat-", true, "Disk full",
       "callstat: bull.asc (callstat.cfg line 6): Disk quota exceeded\n"},
      {"the roster appended to", "master.usr", false, "Device I/O error",
       "callstat: master.usr: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site = Lay(Small());
    LayLastNight(site, "bull.asc", "bull.ans");
    Limits limits;
    limits.program = "callstat_failing_close";
    limits.env = {{"CLOSE_FAILS", c.part}};
    if (c.quota) limits.env.emplace_back("CLOSE_FAILS_QUOTA", "1");
    RunIn(site, limits);
    EXPECT_TRUE(EndsWithReport(site, c.message));
    EXPECT_EQ(site.err, c.line);
    EXPECT_EQ(site.Read("bull.asc"), kLastPlain);
    EXPECT_EQ(site.Read("bull.ans"), kLastColour);
    EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
    harness::RemoveTree(site.dir);
  }
}

// A device or a pipe as the colour copy has no file to be replaced: it is written into directly
// and stays the device or pipe it was, and no new file is left beside it.
TEST(Replaced, ADeviceOrAPipeIsWrittenDirectly) {
  const Site whole = Complete(Small());
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a device");
    Board b = Small();
    b.config = harness::Crlf("Test Board\n\n\nusers.dat\ncalls.log\nbull.asc\nout\n\n");
    Site site = Lay(b);
    const std::string out = site.dir + "/out";
    if (pipe) {
      ASSERT_EQ(mkfifo(out.c_str(), 0666), 0);
    } else {
      // A node of its own for the null device, so that no node of the system is at stake.
      const int made = mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3));
      const int fd = made == 0 ? open(out.c_str(), O_WRONLY) : -1;
      if (fd < 0) GTEST_SKIP() << "cannot make and open a device node here";
      close(fd);
    }
    std::string received;
    std::thread reader;
    if (pipe) reader = std::thread([&] { received = harness::ReadFile(out); });
    RunIn(site);
    if (pipe) {
      // A run that never opened the pipe leaves the reader waiting for a writer: release it.
      const int fd = open(out.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      reader.join();
      EXPECT_EQ(received, whole.Read("bull.ans"));
    }
    EXPECT_EQ(site.status, 0) << site.out;
    EXPECT_EQ(site.Read("bull.asc"), whole.Read("bull.asc"));
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
    harness::RemoveTree(site.dir);
  }
  harness::RemoveTree(whole.dir);
}

// Standard output that cannot be written does not stop a run, but its exit status says so.
TEST(Console, AFullStandardOutputEndsWithStatusOne) {
  Site site = Lay(Small());
  Limits limits;
  limits.console = "/dev/full";
  RunIn(site, limits);
  EXPECT_EQ(site.status, 1);
  EXPECT_EQ(site.err, "callstat: standard output: No space left on device\n");
  EXPECT_EQ(Lines(site.Read("bull.asc")).size(), 22u);
  EXPECT_TRUE(site.Has("bull.ans"));
  harness::RemoveTree(site.dir);

  // usermark the same: the roster is replaced all the same, and the status says the console
  // missed the copy's report.
  Site roster = Lay(Small());
  harness::WriteFile(roster.dir, "master.usr", board::RosterLine("BOB", "S"));
  limits.program = "usermark";
  RunIn(roster, limits);
  EXPECT_EQ(roster.status, 1);
  EXPECT_EQ(roster.err, "usermark: standard output: No space left on device\n");
  EXPECT_EQ(roster.Read("master.usr"), board::RosterLine("BOB", "S") + "\r\n");
  EXPECT_EQ(roster.Read("newmast.usr"), board::RosterLine("BOB", "S") + "\r\n");
  harness::RemoveTree(roster.dir);
}

// --- Damaged call logs ---------------------------------------------------------------------------

// The caller rows of a plain bulletin that are in use.
std::vector<std::string> Rows(const std::string& ascii) {
  std::vector<std::string> rows;
  const std::vector<std::string> lines = Lines(ascii);
  for (size_t i = 9; i < 20 && i < lines.size(); ++i) {
    if (lines[i].size() > 1) rows.push_back(lines[i]);
  }
  return rows;
}

std::string Row(const std::string& name, const std::string& status, const std::string& time) {
  std::string field = name;
  field.resize(25, ' ');
  return "A:" + field + status + "  " + time;
}

TEST(DamagedCallLog, EndsCompleteWithTheCallsBeforeTheDamage) {
  const std::string ann = Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30");
  const std::string header = board::Header("Tue 21 Dec 1993");
  const std::string annRow = Row("ANN", "S", "   0:30");
  struct Case {
    const char* name;
    std::string calls;
    std::vector<std::string> rows;  // caller rows without their mark
  };
  const Case cases[] = {
      {"ends right after a header", ann + header, {annRow}},
      {"ends after a logon line", ann + header + "\r\n  11:00:00 Connect", {annRow}},
      {"ends while waiting for the logon",
       ann + header + "\r\n  11:00:00 Connect\r\n  11:00:01 Ring\r\n",
       {annRow}},
      {"ends inside the confirmation",
       ann + header + "\r\n  11:00:00 Connect\r\n  00:00:00  Successful logon as \"BO",
       {annRow}},
      {"ends inside the end line",
       ann + Call("Tue 21 Dec 1993", "BOB", "11:00", "11:10").substr(0, 125),
       {annRow}},
      {"ends without its last line end", ann.substr(0, ann.size() - 2), {annRow}},
      {"byte 0 in runs",
       std::string(300, '\0') + ann.substr(0, 60) + std::string(50, '\0') + ann.substr(60),
       {annRow}},
      {"character 26 ends it",
       ann + "\x1a" + Call("Tue 21 Dec 1993", "BOB", "11:00", "11:10"),
       {annRow}},
      {"character 26 in runs", ann + std::string(40, '\x1a') + std::string(40, '\0'), {annRow}},
      {"line noise between calls",
       ann + "\xff\xfe\x1b[2J\r\x80\x81\n\n\r\r\n" + std::string(1000, '\x9b') + "\r\n" +
           Call("Tue 21 Dec 1993", "ANN", "12:00", "12:15"),
       {Row("ANN", "S", "   0:45")}},
      {"an end line before any header", "  09:00:00  LOG OFF\r\n" + ann, {annRow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = Small();
    b.calls = c.calls;
    Site site = Lay(b);
    RunIn(site);
    EXPECT_EQ(site.status, 0) << site.out;
    const std::string ascii = site.Read("bull.asc");
    EXPECT_EQ(Lines(ascii).size(), 22u);
    std::vector<std::string> rows = Rows(ascii);
    for (std::string& row : rows) row[0] = 'A';  // the mark depends on slots, not on the damage
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(site.Read("master.usr"), b.roster + board::RosterLine("BOB", "") + "\r\n");
    harness::RemoveTree(site.dir);
  }
}

// --- Lines over the text limit
// --------------------------------------------------------------------

TEST(LongLines, OverTheTextLimitEndTheRunWithOutOfStringSpace) {
  const std::string huge(40000, 'x');
  const std::string title = std::string(27, ' ') + "History for WharfLINE/KQ";
  struct Case {
    const char* name;
    void (*damage)(Board&, const std::string&);
    bool bulletinExists;
    std::vector<std::string> bulletin;
    bool rosterSynced;
  };
  const Case cases[] = {
      {"board name",
       [](Board& b, const std::string& h) { b.config = h + b.config; },
       false,
       {},
       false},
      {"unused configuration line",
       [](Board& b, const std::string& h) { b.config.insert(b.config.find("\r\n") + 2, h); },
       false,
       {},
       false},
      {"user list", [](Board& b, const std::string& h) { Line(b.users, h); }, false, {}, true},
      {"roster", [](Board& b, const std::string& h) { Line(b.roster, h); }, false, {}, false},
      {"call log",
       [](Board& b, const std::string& h) {
         b.calls += Call("Tue 21 Dec 1993", h, "12:00", "12:10");
       },
       false,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = Small();
    c.damage(b, huge);
    Site site = Lay(b);
    RunIn(site);
    EXPECT_TRUE(EndsWithReport(site, "Out of string space"));
    EXPECT_EQ(site.Has("bull.asc"), c.bulletinExists);
    EXPECT_EQ(Lines(site.Read("bull.asc")), c.bulletin);
    // The user list's long line comes after BOB: BOB is in, the long line is not.
    EXPECT_EQ(site.Read("master.usr"),
              c.rosterSynced ? b.roster + board::RosterLine("BOB", "") + "\r\n" : b.roster);
    harness::RemoveTree(site.dir);
  }
}

TEST(LongLines, ABoardNameAtTheTextLimitIsWrittenWhole) {
  Board b = Small();
  const std::string name(32767, 'N');
  b.config = name + b.config.substr(b.config.find("\r\n"));
  Site site = Lay(b);
  RunIn(site);
  EXPECT_EQ(site.status, 0) << site.out.substr(0, 200);
  const std::vector<std::string> lines = Lines(site.Read("bull.asc"));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[1], name);
  EXPECT_EQ(Lines(site.Read("bull.ans"))[1], "\x1b[37m" + name);
  harness::RemoveTree(site.dir);
}

// --- Signals
// ---------------------------------------------------------------------------------------

// Waits until `path` exists (at most 30 s); false when it never appeared.
bool AppearsSoon(const std::string& path, pid_t pid) {
  for (int i = 0; i < 30000; ++i) {
    if (harness::Exists(path)) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class KilledWhileScanning : public ::testing::TestWithParam<int> {};

TEST_P(KilledWhileScanning, LeavesTheRosterInWholeLines) {
  // A call log long enough to be caught in the middle of its scan, and many new users.
  Board b = Small();
  for (int i = 0; i < 2000; ++i) Line(b.users, board::UserLine("USER " + std::to_string(i)));
  std::string calls;
  for (int i = 0; i < 4000; ++i)
    calls += Call("Tue 21 Dec 1993", "USER " + std::to_string(i % 50), "10:00", "10:01");
  for (int i = 0; i < 20; ++i) b.calls += calls;
  Site site = Lay(b);
  LayLastNight(site, "bull.asc", "bull.ans");
  const pid_t pid = Start(site.dir, {});
  // history.fil is made by the scan's first accounted call.
  ASSERT_TRUE(AppearsSoon(site.dir + "/history.fil", pid))
      << "the run ended before it could be caught";
  kill(pid, GetParam());
  const int status = Wait(pid);
  EXPECT_EQ(status, 128 + GetParam()) << "the scan ended before the signal";
  std::string expected = b.roster + board::RosterLine("BOB", "") + "\r\n";
  for (int i = 0; i < 2000; ++i)
    expected += board::RosterLine("USER " + std::to_string(i), "") + "\r\n";
  EXPECT_EQ(site.Read("master.usr"), expected);
  // Last night's bulletins stay; only a signal that cannot be caught leaves the new file and the
  // lock file behind.
  EXPECT_EQ(site.Read("bull.asc"), kLastPlain);
  EXPECT_EQ(site.Read("bull.ans"), kLastColour);
  EXPECT_EQ(site.Has("callstat.lck"), GetParam() == SIGKILL);
  const std::vector<std::string> left = Leftovers(site.dir);
  if (GetParam() != SIGKILL) {
    EXPECT_EQ(left, std::vector<std::string>{});
  } else {
    // The next run takes the lock over without a word and removes the new file, saying so.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".bull.asc.callstat-")) << left[0];
    RunIn(site);
    EXPECT_EQ(site.status, 0);
    EXPECT_EQ(site.err, "callstat: " + left[0] + ": removed, left by a run that was stopped\n");
    EXPECT_EQ(Leftovers(site.dir), std::vector<std::string>{});
    EXPECT_FALSE(site.Has("callstat.lck"));
  }
  harness::RemoveTree(site.dir);
}

// The same for a run killed while it appends many new users to the roster. The roster's buffer
// runs full many times here, so this is the test that sees a full buffer written out in mid-line:
// a signal between two such writes would leave half a name.
TEST(KilledWhileAppending, LeavesTheRosterInWholeLines) {
  Board b = Small();
  for (int i = 0; i < 300000; ++i) Line(b.users, board::UserLine("USER " + std::to_string(i)));
  Site site = Lay(b);
  const pid_t pid = Start(site.dir, {});
  while (std::filesystem::file_size(site.dir + "/master.usr") == b.roster.size()) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) FAIL() << "the run ended before it could be caught";
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM) << "the roster was complete before the signal";
  EXPECT_TRUE(site.Read("master.usr").ends_with("\r\n")) << "a half line at the end";
  harness::RemoveTree(site.dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWhileScanning,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

// --- Hostile caller names
// --------------------------------------------------------------------------

// Names a caller might choose to attack whoever views the bulletin: colour changes, cursor moves,
// a key redefinition, bell, backspace, lone line feeds, bytes of 128 and up (0x9B introduces a
// sequence on some terminals), and control bytes right at the 25-character cut.
const std::vector<std::string> kHostile = {
    "RED\x1b[31mALERT",
    "\x1b[1;1H\x1b[2JCLEAR",
    "KEY\x1b[0;68;\"FORMAT C:\";13p",
    "BELL\a\a\aBACK\b\b\b",
    "LINE\nFEED\nNAME",
    "\x9b"
    "5n\xff\xfe\x80HIGH",
    "ABCDEFGHIJKLMNOPQRSTUVWX\x1b[2J",
    "\x1b",
    "TAB\tDEL\x7f",
    "\x1b[6n\x1b[?25l\x1b]0;TITLE\a",
    "\x0e\x0f\x1b(0SHIFT",
    "PLAIN CALLER",
};

// The name as the bulletins show it.
std::string Shown(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

Board HostileBoard(bool cleanedBeforehand) {
  Board b = board::Empty();
  const char* statuses = "*CSNV";
  for (size_t i = 0; i < kHostile.size(); ++i) {
    const std::string name = cleanedBeforehand ? Shown(kHostile[i]) : kHostile[i];
    Line(b.roster, board::RosterLine(name, std::string(1, statuses[i % 5])));
    b.calls += Call("Tue 21 Dec 1993", name, "10:00",
                    "1" + std::to_string(i % 10) + ":3" + std::to_string(i % 7));
  }
  return b;
}

TEST(HostileNames, BulletinsAreThoseOfTheNamesWithControlBytesShownAsQuestionMarks) {
  // Both columns in use; the run with the names as logged must write exactly the files of a run
  // whose log and roster already held the cleaned names: the same layout, the same statuses.
  Site hostile = Lay(HostileBoard(false));
  Site cleaned = Lay(HostileBoard(true));
  RunIn(hostile);
  RunIn(cleaned);
  ASSERT_EQ(hostile.status, 0) << hostile.out;
  ASSERT_EQ(cleaned.status, 0) << cleaned.out;
  for (const char* file : {"bull.asc", "bull.ans", "history.fil", "console.out"}) {
    EXPECT_EQ(hostile.Read(file), cleaned.Read(file)) << file;
  }
  EXPECT_EQ(Rows(hostile.Read("bull.asc")).size(), 11u);
  EXPECT_EQ(Lines(hostile.Read("bull.asc"))[9].size(), 77u);
  harness::RemoveTree(hostile.dir);
  harness::RemoveTree(cleaned.dir);
}

TEST(HostileNames, TheRosterIsMatchedByTheNameAsLogged) {
  // The cleaned form of the name stands first with another status; the logged name finds its own.
  Board b = board::Empty();
  for (const std::string& name : kHostile) {
    b.roster.clear();
    Line(b.roster, board::RosterLine(Shown(name), "N"));
    Line(b.roster, board::RosterLine(name, "C"));
    b.calls = Call("Tue 21 Dec 1993", name, "10:00", "10:20");
    Site site = Lay(b);
    RunIn(site);
    ASSERT_EQ(site.status, 0);
    const std::vector<std::string> rows = Rows(site.Read("bull.asc"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][27], Shown(name) == name ? 'N' : 'C') << Shown(name);
    // Nothing on the screen or in the copy carries a byte below 32 but line ends and its colours.
    for (const std::string& file : {site.Read("console.out"), site.Read("bull.asc")}) {
      EXPECT_EQ(file.find_first_of(std::string("\0\a\b\t\x0b\x0c\x0e\x0f\x1b\x7f", 10)),
                std::string::npos);
    }
    harness::RemoveTree(site.dir);
  }
}

}  // namespace
