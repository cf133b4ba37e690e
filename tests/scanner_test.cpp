// The call log scanner: call headers, the window, logon lines, confirmations, end lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "harness.h"
#include "toolkit/kernel/kernel.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal.h"
#endif

namespace {

using board::Board;
using board::Call;
using board::Header;
using board::Line;
using board::Lines;
using board::Rows;
using board::RunParts;

// A chart line of `date` with `cells` from column 7 on.
std::string DayLine(const std::string& date, const std::string& cells) {
  std::string line = date + ":" + cells;
  line.resize(79, ' ');
  return line;
}

std::string Slots(int from, int to, char letter) {
  std::string cells(73, ' ');
  for (int s = from; s <= to; ++s) cells[static_cast<size_t>(s)] = letter;
  return cells;
}

// A call log of old calls, dated over many days, up to `size` bytes; then calls of the window.
std::string LongLog(size_t size) {
  static const char* const dates[] = {"Mon 01 Nov 1993", "Tue 02 Nov 1993", "Thu 30 Sep 1993",
                                      "Sat 31 Dec 1992", "Fri 01 Jan 1993", "Wed 15 Dec 1993",
                                      "Fri 17 Dec 1993"};
  std::string log;
  for (size_t i = 0; log.size() < size; ++i) {
    log += Call(dates[i / 100 % 7], "OLD CALLER " + std::to_string(i % 40), "10:00", "10:10");
  }
  for (int i = 0; i < 30; ++i) {
    log += Call(i < 15 ? "Sat 18 Dec 1993" : "Tue 21 Dec 1993", "CALLER " + std::to_string(i % 7),
                "1" + std::to_string(i % 10) + ":00", "1" + std::to_string(i % 10) + ":30");
  }
  return log;
}

// The same damaged call logs give the same run, byte for byte, whether the old calls are passed
// over in bulk (by each kernel, through views of the file or its read buffer, in one thread or
// shared among threads) or line by line by the line rules alone: the bytes only the line rules
// can read are placed inside old calls, at the read buffer's edge, on a view's edge, at 16 MiB,
// where two, three or eight threads split the log, and inside the window.
TEST(Scanner, DamagedLogsRunTheSameThroughEveryPath) {
  const std::string log = LongLog((size_t{16} << 20) + 5000);
  const size_t window = log.rfind(board::Header("Sat 18 Dec 1993"));  // after a call's end
  std::vector<size_t> places = {(size_t{1} << 20) + 3, (size_t{1} << 16) - 1,
                                (size_t{4} << 20) + (size_t{1} << 16) - 2, size_t{16} << 20,
                                window};
  for (const size_t k : {1, 3, 8, 9, 12, 15, 16, 21}) places.push_back(log.size() * k / 24);
  std::sort(places.begin(), places.end());
  struct Damage {
    std::string bytes;
    bool everywhere;  // else at one place at a time: the damage ends the data or the run
  };
  const Damage damages[] = {
      {std::string(1, '\0'), true},
      {"\n", true},
      {"\r", true},
      {"\n\r", true},
      {"\r\n-----\r\n", true},                                     // a bare header
      {"\r\n" + board::Header("Mon 2x Nov 1993") + "\r\n", true},  // a day not in digits
      {"\r\n" + board::Header("Mon 20 Xyz 1993") + "\r\n", true},  // no month: the last one's
      {"\r\n" + board::Header("Mon 01 Nov 19") + "\r\n", true},    // a year cut short
      {std::string("\r\n-\0--", 6) + board::Header("Mon 01 Nov 1993").substr(3) + "\r", true},
      {"\r\n" + Call("Sat 18 Dec 1993", "CALLER 1", "10:00", "10:10"), true},  // of the window
      {"\x1a", false},
      {std::string(40000, 'x'), false},
  };
  std::vector<std::string> logs;
  for (const Damage& d : damages) {
    if (d.everywhere) {
      std::string damaged = log;
      for (auto at = std::rbegin(places); at != std::rend(places); ++at)
        damaged.insert(*at, d.bytes);
      logs.push_back(damaged);
      continue;
    }
    for (size_t at : {places[2], places[7], places[12]})
      logs.push_back(log.substr(0, at) + d.bytes + log.substr(at));
  }
  logs.push_back(log + "-----------");  // a last header without its line end
  // Read with ReadFile alone, and through views with each kernel this processor runs, in one
  // thread, in two, and in as many as the machine gives.
  std::vector<std::map<std::string, std::string>> paths = {{{"CALLSTAT_MAP", "no"}}};
  for (const std::string& kernel : toolkit::KernelsHere()) {
    if (kernel == "none") continue;
    for (const char* threads : {"1", "2", ""})
      paths.push_back({{"CALLSTAT_KERNEL", kernel}, {"CALLSTAT_THREADS", threads}});
  }
  for (const std::string& calls : logs) {
    Board b = board::Empty();
    Line(b.users, board::UserLine("CALLER 1"));
    // The long log is written once; each run starts from the board's roster and no outputs.
    const std::string dir = harness::MakeTempDir();
    harness::WriteFile(dir, "callstat.cfg", b.config);
    harness::WriteFile(dir, "users.dat", b.users);
    harness::WriteFile(dir, "calls.log", calls);
    auto run = [&](const std::map<std::string, std::string>& environment) {
      harness::WriteFile(dir, "master.usr", b.roster);
      for (const char* name : {"bull.asc", "bull.ans", "history.fil"})
        std::filesystem::remove(dir + "/" + name);
      return board::RunPartsIn(dir, b.today, environment);
    };
    const board::Outcome lineByLine = run({{"CALLSTAT_KERNEL", "none"}, {"CALLSTAT_MAP", "no"}});
    for (const auto& path : paths) {
      const board::Outcome o = run(path);
      const std::string what = testing::PrintToString(path) + " on a log damaged with " +
                               testing::PrintToString(calls.substr(calls.size() - 20));
      EXPECT_EQ(o.status, lineByLine.status) << what;
      EXPECT_EQ(o.out, lineByLine.out) << what;
      EXPECT_EQ(o.ascii, lineByLine.ascii) << what;
      EXPECT_EQ(o.ansi, lineByLine.ansi) << what;
      EXPECT_EQ(o.roster, lineByLine.roster) << what;
      EXPECT_EQ(o.history, lineByLine.history) << what;
    }
    harness::RemoveTree(dir);
  }
}

TEST(Scanner, WindowIsTodayAndTheThreeDaysBefore) {
  Board b = board::Empty();
  b.calls = Call("Fri 17 Dec 1993", "OLD CALLER", "10:00", "10:10") +
            Call("Sat 18 Dec 1993", "IN WINDOW", "10:00", "10:10") +
            Call("Wed 22 Dec 1993", "TOMORROW", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(board::Lines(o.history), (std::vector<std::string>{
                                         "IN WINDOW                U",
                                         "TOMORROW                 U",
                                     }));
  // All three headers are counted, the old one too.
  EXPECT_EQ(o.out.substr(0, 37), "Processing:Wed/Dec/93.....call # 3 \r\n");
}

// The headers of old calls are passed over by their day, month and year fields, whatever their
// weekday: a header whose year differs from that of an old one is dated for itself, not passed
// over as old.
TEST(Scanner, AHeaderOfAnotherYearIsNotPassedOverAsAnOldOne) {
  Board b = board::Empty();
  b.today = "1994-12-15";
  for (int i = 0; i < 3; ++i) b.calls += Call("Tue 14 Dec 1993", "LAST YEAR", "10:00", "10:10");
  b.calls += Call("Wed 14 Dec 1994", "THIS YEAR", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(board::Lines(o.history), std::vector<std::string>{"THIS YEAR                U"});
}

// An old date known to every kernel does not hide a date of the window that differs from it in
// one of the key's bytes (the day's two digits, the year's last two): through every kernel this
// processor runs and "none", the old calls repeated before and after the recent one, so that the
// kernel meets its header among them, in bulk, and not in the stretch at the end of the data that
// is read by the line rules.
TEST(Scanner, AnOldDateHidesNoDateThatDiffersInOneKeyByte) {
  const std::pair<const char*, const char*> dates[] = {
      {"Tue 14 Dec 1993", "Fri 24 Dec 1993"},
      {"Tue 21 Dec 1993", "Fri 24 Dec 1993"},
      {"Thu 24 Dec 1992", "Fri 24 Dec 1993"},
      {"Sat 24 Dec 1983", "Fri 24 Dec 1993"},
  };
  for (const std::string& kernel : toolkit::KernelsHere()) {
    for (const auto& [old, recent] : dates) {
      SCOPED_TRACE("kernel " + kernel + ", " + old + " before " + recent);
      Board b = board::Empty();
      b.today = "1993-12-25";
      b.environment["CALLSTAT_KERNEL"] = kernel;
      std::string oldCalls;
      for (int i = 0; i < 40; ++i) oldCalls += Call(old, "OLD CALLER", "10:00", "10:10");
      b.calls = oldCalls + Call(recent, "RECENT CALLER", "11:00", "11:10") + oldCalls;
      const board::Outcome o = RunParts(b);
      ASSERT_EQ(o.status, 0);
      EXPECT_EQ(board::Lines(o.history), std::vector<std::string>{"RECENT CALLER            U"});
    }
  }
}

// A log of many old days, each of whose dates is known to be old once it was met: the dates known
// fill more than the first table of them, and the run still ends, with every header counted.
TEST(Scanner, ALogOfManyOldDaysEnds) {
  Board b = board::Empty();
  for (int day = 1; day <= 75; ++day) {
    const std::string date = std::to_string(day <= 31 ? day : day <= 61 ? day - 31 : day - 61);
    const std::string month = day <= 31 ? "Aug" : day <= 61 ? "Sep" : "Oct";
    const std::string header =
        "Mon " + std::string(date.size() == 1 ? "0" : "") + date + " " + month + " 1993";
    for (int i = 0; i < 2; ++i) b.calls += Call(header, "OLD CALLER", "10:00", "10:10");
  }
  b.calls += Call("Tue 21 Dec 1993", "NEW CALLER", "10:00", "10:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(board::Lines(o.history), std::vector<std::string>{"NEW CALLER               U"});
  EXPECT_TRUE(o.out.starts_with("Processing:Tue/Dec/93.....call # 151 \r\n"));
}

TEST(Scanner, RedirectedOutputGetsOnlyTheLastProgressLine) {
  Board b = board::Empty();
  for (int i = 0; i < 4; ++i) b.calls += Call("Mon 20 Dec 1993", "A", "10:00", "10:10");
  b.calls += Call("Tue 21 Dec 1993", "A", "11:00", "11:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(
      o.out.starts_with("Processing:Tue/Dec/93.....call # 5 \r\nASCII file created:bull.asc\r\n"));
}

TEST(Scanner, EndLinesOutsideAnArmedCallArePassedOver) {
  Board b = board::Empty();
  // An end line before the first header, a second end line of one call, an end line after the
  // host halted, an end line after an old call: none is accounted.
  Line(b.calls, "  09:00:00  LOG OFF");
  b.calls += Call("Tue 21 Dec 1993", "ANN", "10:00", "10:30");
  Line(b.calls, "  11:45:00  NO CARRIER");
  Line(b.calls, "  12:45:00  LOG OFF");
  Line(b.calls, Header("Tue 21 Dec 1993"));
  Line(b.calls, "  13:00:00 Connect");
  Line(b.calls, "  13:00:10  WharfLINE/KQ Halted!");
  Line(b.calls, "  14:00:00  LOG OFF");
  b.calls += Call("Tue 14 Dec 1993", "OLD", "10:00", "10:30");
  Line(b.calls, "  15:00:00  LOG OFF");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(Rows(o)[0], "A:ANN                      U     0:30");
  EXPECT_EQ(Lines(o.ascii)[4], DayLine("12-21", Slots(30, 31, 'A')));
}

TEST(Scanner, WaitingForTheConfirmationPassesOverHeadersAndEndLines) {
  Board b = board::Empty();
  Line(b.calls, Header("Tue 21 Dec 1993"));
  Line(b.calls, "  08:00:00 Connect");
  Line(b.calls, "  08:40:00  LOG OFF");      // passed over while waiting
  Line(b.calls, Header("Tue 21 Dec 1993"));  // not counted, no progress line
  Line(b.calls, "  09:00:00 Connect");
  Line(b.calls, board::Confirmation("BEN"));
  Line(b.calls, "  09:20:00  LOG OFF");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.out.find("call # 2"), std::string::npos);
  // The first call's logon time with the later call's name.
  EXPECT_EQ(Rows(o)[0], "A:BEN                      U     1:20");
}

TEST(Scanner, TheLineAfterAHeaderIsAlwaysTheLogonLine) {
  Board b = board::Empty();
  Line(b.calls, Header("Tue 21 Dec 1993"));
  Line(b.calls, board::Confirmation("SKIPPED"));  // taken as the logon line
  Line(b.calls, board::Confirmation("CAROL"));
  Line(b.calls, "  10:20:00  LOG OFF");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // The logon line "  00:00:00  Succ..." gives logon 00:00.
  EXPECT_EQ(Rows(o)[0], "A:CAROL                    U    10:20");
  EXPECT_EQ(Rows(o)[1], " ");
}

TEST(Scanner, AConfirmationEndingInLogOffEndsTheCallAtOnce) {
  Board b = board::Empty();
  Line(b.calls, Header("Tue 21 Dec 1993"));
  Line(b.calls, "  10:00:00 Connect");
  Line(b.calls, "  10:30:00  Successful logon as \"DAN LOG OFF");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  // The name is "DAN LOG OFF" less its last character; the logoff time is the line's own.
  EXPECT_EQ(Rows(o)[0], "A:DAN LOG OF               U     0:30");
}

TEST(Scanner, ShortConfirmationAndLogonLinesGiveEmptyFields) {
  struct Row {
    std::string logon, confirmation, row;
  } rows[] = {
      // 31 to 33 characters: an empty name.
      {"  10:00:00", "  10:00:00  Successful logon as", "A:                         U     0:30"},
      {"  10:00:00", "  10:00:00  Successful logon as \"", "A:                         U     0:30"},
      // 34 characters: also empty.
      {"  10:00:00", "  10:00:00  Successful logon as \"x",
       "A:                         U     0:30"},
      // A logon line shorter than 5 characters: logon 0:00.
      {"  10", board::Confirmation("EVE"), "A:EVE                      U    10:30"},
      {"", board::Confirmation("EVE"), "A:EVE                      U    10:30"},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    Line(b.calls, Header("Tue 21 Dec 1993"));
    Line(b.calls, r.logon);
    Line(b.calls, r.confirmation);
    Line(b.calls, "  10:30:00  LOG OFF");
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0) << r.confirmation;
    EXPECT_EQ(Rows(o)[0], r.row) << r.confirmation;
  }
}

TEST(Scanner, ShortHeadersGiveEmptyFields) {
  struct Row {
    const char* header;
    const char* progress;
  } rows[] = {
      {"-----", "Processing://.....call # 1 \r\n"},
      {"----------- Tue 2", "Processing:Tue//.....call # 1 \r\n"},
      {"----------- Tue 21 De", "Processing:Tue/De/.....call # 1 \r\n"},
      {"----------- Tue 21 Dec 199", "Processing:Tue/Dec/9.....call # 1 \r\n"},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    Line(b.calls, r.header);
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.starts_with(r.progress)) << o.out.substr(0, 40);
  }
}

TEST(Scanner, LineNoiseInAHeaderReachesTheScreenCleaned) {
  Board b = board::Empty();
  // Weekday, day, month and year fields holding control bytes.
  Line(b.calls, std::string("----------- \x1b[2 01 \x1b") + "c\x07   \x1b" + "3");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with("Processing:?[2/?c?/?3.....call # 1 \r\n")) << o.out.substr(0, 40);
}

TEST(Scanner, DayChangesCloseTheDayBefore) {
  Board b = board::Empty();
  b.calls = Call("Sun 19 Dec 1993", "A", "00:00", "00:10") +
            Call("Mon 20 Dec 1993", "B", "01:00", "01:10") +
            Call("Tue 21 Dec 1993", "C", "02:00", "02:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  EXPECT_EQ(lines[2], DayLine("12-19", Slots(0, 0, 'A')));
  EXPECT_EQ(lines[3], DayLine("12-20", Slots(3, 3, 'B')));
  EXPECT_EQ(lines[4], DayLine("12-21", Slots(6, 6, 'C')));
}

TEST(Scanner, AnUnknownMonthCarriesThePreviousHeadersMonth) {
  Board b = board::Empty();
  // The second header's month is no name: December carries over, so it is the 21st of December.
  b.calls = Call("Mon 20 Dec 1993", "A", "00:00", "00:10") +
            Call("Tue 21 Xyz 1993", "B", "01:00", "01:10") +
            Call("Tue 21 Dec 1993", "C", "02:00", "02:10") +
            Call("Tue 21 dec 1993", "D", "03:00", "03:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  std::string cells = Slots(3, 3, 'B');
  cells[6] = 'C';
  cells[9] = 'D';
  EXPECT_EQ(lines[3], DayLine("12-20", Slots(0, 0, 'A')));
  EXPECT_EQ(lines[4], DayLine("12-21", cells));
}

TEST(Scanner, AnOldCallBetweenDaysClosesNoDay) {
  Board b = board::Empty();
  // Window, old, window of another day: both days are gathered in one chart line.
  b.calls = Call("Mon 20 Dec 1993", "A", "00:00", "00:10") +
            Call("Mon 13 Dec 1993", "O", "05:00", "05:10") +
            Call("Tue 21 Dec 1993", "B", "01:00", "01:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  std::string cells = Slots(0, 0, 'A');
  cells[3] = 'B';
  EXPECT_EQ(lines[2],
            "12-19:..........................Not Available..................................");
  EXPECT_EQ(lines[3],
            "12-20:..........................Not Available..................................");
  EXPECT_EQ(lines[4], DayLine("12-21", cells));
}

TEST(Scanner, ADayClosedBeforeAnyOfItsCallsEndedCarriesItsOwnDate) {
  Board b = board::Empty();
  Line(b.calls, Header("Mon 20 Dec 1993"));
  Line(b.calls, "  23:00:00 Connect");
  Line(b.calls, "  23:00:10  waiting");
  b.calls += Call("Tue 21 Dec 1993", "A", "01:00", "01:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  // The first call's wait swallowed the second header: one day, dated by the first header.
  EXPECT_EQ(lines[4], DayLine("12-20", Slots(69, 71, 'A')));
}

TEST(Scanner, EndOfTheLogInsideACallEndsTheScan) {
  for (const char* tail :
       {"", "  10:00:00 Connect\r\n", "  10:00:00 Connect\r\n  10:00:10  still waiting"}) {
    Board b = board::Empty();
    b.calls =
        Call("Mon 20 Dec 1993", "A", "00:00", "00:10") + Header("Tue 21 Dec 1993") + "\r\n" + tail;
    const board::Outcome o = RunParts(b);
    ASSERT_EQ(o.status, 0) << tail;
    const std::vector<std::string> lines = Lines(o.ascii);
    EXPECT_EQ(lines[3], DayLine("12-20", Slots(0, 0, 'A'))) << tail;
    EXPECT_EQ(lines[4], DayLine("12-21", "")) << tail;
  }
}

TEST(Scanner, YearEndsAreNoLongerOneDay) {
  Board b = board::Empty();
  b.today = "1993-01-01";
  b.calls = Call("Thu 31 Dec 1992", "A", "10:00", "10:10") +
            Call("Fri 01 Jan 1993", "B", "11:00", "11:10");
  const board::Outcome o = RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> lines = Lines(o.ascii);
  EXPECT_EQ(lines[2],
            "12-30:..........................Not Available..................................");
  EXPECT_EQ(lines[3], DayLine("12-31", Slots(30, 30, 'A')));
  EXPECT_EQ(lines[4], DayLine(" 1-01", Slots(33, 33, 'B')));
}

#ifndef _WIN32
// On a terminal the progress line is drawn over itself, a few times a second at the most, and
// the last call's line is the one left on the screen.
TEST(Scanner, ATerminalSeesFewProgressLinesAndTheLastOne) {
  Board b = board::Empty();
  for (int i = 0; i < 200000; ++i) Line(b.calls, Header("Tue 14 Dec 1993"));
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", "");
  harness::WriteFile(dir, "calls.log", b.calls);
  const auto start = std::chrono::steady_clock::now();
  terminal::Session s = terminal::Start(harness::Program("callstat"), dir, terminal::UsualModes());
  ASSERT_EQ(terminal::Finish(s), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  terminal::Close(s);
  size_t shown = 0;
  for (size_t at = s.screen.find("Processing:"); at != std::string::npos;
       at = s.screen.find("Processing:", at + 1)) {
    ++shown;
    EXPECT_EQ(s.screen.substr(at - 6, 6), "\x1b[1;1H") << "each drawn from row 1, column 1";
  }
  EXPECT_GE(shown, 1u);
  EXPECT_LE(static_cast<double>(shown), 2 + 20 * seconds * 1.5)
      << shown << " lines in " << seconds << " s";
  const size_t messages = s.screen.find("ASCII file created:bull.asc\r\n");
  ASSERT_NE(messages, std::string::npos);
  EXPECT_EQ(s.screen.rfind("Processing:", messages),
            s.screen.find("Processing:Tue/Dec/93.....call # 200000 \r\n"));
  EXPECT_TRUE(s.screen.starts_with("\x1b[2J\x1b[H"));
  harness::RemoveTree(dir);
}

// Whether a view of the file at `path` from `at` on shows the bytes a read gives there.
bool ViewShowsWhatReadGives(const std::string& path, off_t at) {
  const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  const off_t start = at / page * page;
  const auto size = static_cast<size_t>(2 * page);
  std::string read(size, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || pread(fd, read.data(), size, start) <= 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, start);
  close(fd);
  if (view == MAP_FAILED) return false;
  const bool same = std::memcmp(view, read.data(), static_cast<size_t>(at - start) + 100) == 0;
  munmap(view, size);
  return same;
}

// A call log beyond 4 GiB, as 32-bit systems read it too: the demo board's log with a hole of
// zeros (which the line rules drop) before its calls of Monday, so that these and the calls
// after them stand past the 4 GiB mark, gives the demo's files, read through views of the file
// and by reads alone. The hole is left to the file system, so the log takes a few blocks of disk.
TEST(Scanner, ACallLogBeyond4GiBGivesTheSameFiles) {
  const std::string demo = DEMO_DIR;
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  const std::string log = harness::ReadFile(demo + "/calls.log");
  const size_t monday = log.find(Header("Mon 20 Dec 1993"));
  ASSERT_NE(monday, std::string::npos);
  const std::string dir = harness::MakeTempDir();
  const std::string path = dir + "/calls.log";
  harness::WriteFile(dir, "calls.log", log.substr(0, monday));
  const off_t hole = (off_t{1} << 32) + (off_t{5} << 20) + 4093;
  const std::string after = log.substr(monday);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  const bool made = ftruncate(fd, static_cast<off_t>(monday) + hole) == 0 &&
                    write(fd, after.data(), after.size()) == static_cast<ssize_t>(after.size());
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  close(fd);
  if (!made || !known || st.st_blocks > 2048) {
    harness::RemoveTree(dir);
    GTEST_SKIP() << "the file system here makes no sparse file of 4 GiB";
  }
  ASSERT_EQ(st.st_size, static_cast<off_t>(log.size()) + hole);
  // qemu-user 7.2 maps another part of a file than the one asked for past 4 GiB, for a 32-bit
  // program: there the log can be tried through reads alone.
  const bool views =
      !harness::Emulated() || ViewShowsWhatReadGives(path, static_cast<off_t>(monday) + hole);
  std::vector<std::map<std::string, std::string>> ways = {{{"CALLSTAT_MAP", "no"}}};
  if (views) ways.emplace_back();
  for (const std::map<std::string, std::string>& env : ways) {
    SCOPED_TRACE(testing::PrintToString(env));
    for (const char* name : {"callstat.cfg", "users.dat", "master.usr"})
      harness::WriteFile(dir, name, harness::ReadFile(demo + "/" + name));
    const board::Outcome r = board::RunPartsIn(dir, "1993-12-21", env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, harness::ReadFile(expected + "console.txt"));
    for (const char* name : {"history.asc", "history.ans", "history.fil", "master.usr"})
      EXPECT_EQ(harness::ReadFile(dir + "/" + name), harness::ReadFile(expected + name)) << name;
  }
  harness::RemoveTree(dir);
  if (!views) GTEST_SKIP() << "read through views: the emulator maps the wrong part of the file";
}
#endif

}  // namespace
