// Four-digit years through the built programs: which calls a night counts, around the turn of the
// century and in 2027 with a log kept from 1993; the old calls passed over in bulk by every
// kernel exactly as the line rules date them; what --check says of such a log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board.h"
#include "callstat/calendar.h"
#include "harness.h"
#include "toolkit/kernel/kernel.h"

namespace {

using board::Board;
using board::Call;

// The callers of a run, as history.fil lists them, without their status.
std::vector<std::string> Callers(const board::Outcome& o) {
  std::vector<std::string> names;
  for (const std::string& line : board::Lines(o.history)) {
    names.push_back(line.substr(0, line.find_last_not_of(" U") + 1));
  }
  return names;
}

TEST(FourDigitYears, DateCallsByTheirCenturyAroundTheYear2000And2027) {
  struct Row {
    const char* today;
    const char* date;  // of the call header, columns 13 to 27
    bool counted;      // in the window: today, the three days before, or later
  } rows[] = {
      {"2000-01-02", "Thu 30 Dec 1999", true},
      {"2000-01-02", "Wed 29 Dec 1999", false},
      {"2000-01-02", "Sun 02 Jan 2000", true},
      {"1999-12-31", "Sat 01 Jan 2000", true},  // later than today
      {"2000-03-01", "Sun 27 Feb 2000", true},  // 2000 has a 29 February
      {"2000-03-01", "Sat 26 Feb 2000", false},
      {"2100-03-01", "Fri 26 Feb 2100", true},  // 2100 has none
      {"2100-03-01", "Thu 25 Feb 2100", false},
      {"2027-01-02", "Tue 21 Dec 1993", false},  // the two-digit year 93 is greater than 27
      {"2027-01-02", "Sat 02 Jan 1927", false},
      {"2027-01-02", "Wed 30 Dec 2026", true},
      {"2027-01-02", "Tue 29 Dec 2026", false},
      {"2027-01-02", "Fri 01 Jan 2100", true},
      // Columns 24 and 25 not digits: the two-digit year in today's century.
      {"2027-01-02", "Sat 02 Jan   27", true},
      {"2027-01-02", "Wed 30 Dec   26", true},
      {"2027-01-02", "Tue 29 Dec   26", false},
      {"2027-01-02", "Tue 21 Dec   93", true},  // 2093, later than today
      {"1993-12-21", "Sat 18 Dec ' 93", true},
      {"1993-12-21", "Fri 17 Dec ' 93", false},
  };
  for (const Row& r : rows) {
    Board b = board::Empty();
    b.today = r.today;
    b.calls = Call(r.date, "CALLER", "10:00", "10:10");
    const board::Outcome o = board::RunBoard(b);
    ASSERT_EQ(o.status, 0) << r.date << " on " << r.today << ": " << o.err;
    EXPECT_EQ(Callers(o),
              r.counted ? std::vector<std::string>{"CALLER"} : std::vector<std::string>{})
        << r.date << " on " << r.today;
  }
}

TEST(FourDigitYears, TheProgressLineShowsTheLastTwoDigitsAsBefore) {
  Board b = board::Empty();
  b.today = "2027-01-02";
  b.calls = Call("Tue 21 Dec 1993", "OLD", "10:00", "10:10") +
            Call("Sat 02 Jan 2027", "NEW", "10:00", "10:10");
  const board::Outcome o = board::RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with("Processing:Sat/Jan/27.....call # 2 \r\n")) << o.out;
  EXPECT_EQ(Callers(o), std::vector<std::string>{"NEW"});
}

// The host's log kept from 1993 and a night of 2027: the 1993 calls are old, the chart shows
// no call, and the run says so on standard error.
TEST(FourDigitYears, ALogOf1993IsOldIn2027) {
  Board b = board::Empty();
  b.calls = harness::ReadFile(std::string(DEMO_DIR) + "/calls.log");
  b.today = "2027-01-02";
  const board::Outcome o = board::RunBoard(b);
  ASSERT_EQ(o.status, 0);
  EXPECT_FALSE(o.historyExists);
  const std::vector<std::string> lines = board::Lines(o.ascii);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[2].substr(0, 6), "12-31:") << o.ascii;
  EXPECT_EQ(lines[3].substr(0, 6), " 1- 1:");
  EXPECT_EQ(lines[4].substr(0, 6), " 1-02:");
  EXPECT_EQ(board::Rows(o), std::vector<std::string>(11, " "));
  EXPECT_NE(o.err.find("no call of today or the three days before"), std::string::npos) << o.err;
}

TEST(FourDigitYears, CheckSaysALogOf1993HasNoCallOfTheWindowIn2027) {
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"callstat.cfg", "calls.log", "master.usr", "users.dat"})
    harness::WriteFile(dir, name, harness::ReadFile(std::string(DEMO_DIR) + "/" + name));
  const harness::Result r =
      harness::Run(harness::Program("callstat"), dir, "", {}, {"--check", "--today", "2027-01-02"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("calls.log (callstat.cfg line 5): problem: no call of today (2027-01-02) or "
                       "the three days before"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("later than today"), std::string::npos) << r.out;

  // A call of a later year is still named as one.
  harness::WriteFile(dir, "calls.log", Call("Fri 01 Jan 2100", "FUTURE", "10:00", "10:10"));
  const harness::Result later =
      harness::Run(harness::Program("callstat"), dir, "", {}, {"--check", "--today", "2027-01-02"});
  EXPECT_NE(later.out.find("calls.log (callstat.cfg line 5): warning: 1 call counts as later than "
                           "today (2027-01-02) and would be shown as recent"),
            std::string::npos)
      << later.out;
  harness::RemoveTree(dir);
}

// Old calls are passed over in bulk by the fields of their headers, the century among them: a
// header that differs from an old one only there, or that has no century digits, is dated for
// itself by every kernel, and the run gives the same files as the one that reads every line.
TEST(FourDigitYears, OldCallsPassedOverInBulkAreDatedByTheirCentury) {
  Board b = board::Empty();
  b.today = "2027-01-02";
  for (int i = 0; i < 40; ++i) b.calls += Call("Sat 02 Jan 1927", "1927", "10:00", "10:10");
  b.calls += Call("Sat 02 Jan 2027", "2027", "11:00", "11:10");
  for (int i = 0; i < 40; ++i) b.calls += Call("Sat 02 Jan 1927", "1927", "10:00", "10:10");
  b.calls += Call("Sat 02 Jan   27", "NO CENTURY", "12:00", "12:10");
  for (int i = 0; i < 40; ++i) b.calls += Call("Sun 19 Dec 1999", "1999", "10:00", "10:10");
  b.calls += Call("Sun 19 Dec 2099", "2099", "13:00", "13:10");
  b.environment = {{"CALLSTAT_KERNEL", "none"}};
  const board::Outcome lineByLine = board::RunBoard(b);
  ASSERT_EQ(lineByLine.status, 0);
  EXPECT_EQ(Callers(lineByLine), (std::vector<std::string>{"2027", "NO CENTURY", "2099"}));
  EXPECT_TRUE(lineByLine.out.starts_with("Processing:Sun/Dec/99.....call # 123 \r\n"))
      << lineByLine.out;
  for (const std::string& kernel : toolkit::KernelsHere()) {
    b.environment = {{"CALLSTAT_KERNEL", kernel}};
    const board::Outcome o = board::RunBoard(b);
    EXPECT_EQ(o.status, 0) << kernel;
    EXPECT_EQ(o.ascii, lineByLine.ascii) << kernel;
    EXPECT_EQ(o.history, lineByLine.history) << kernel;
    EXPECT_EQ(o.out, lineByLine.out) << kernel;
  }
}

TEST(FourDigitYears, DayNumbersCountTheDaysOfTheCalendarFrom1899To2101) {
  using namespace std::chrono;
  auto dayNumber = [](int y, unsigned m, unsigned d) {
    callstat::DateRecord date;
    date.Year = static_cast<float>(y);
    date.Day = static_cast<float>(d);
    callstat::MonthStepByName(callstat::MonthTable[m - 1].Name, date.Month, date.DaysBefore);
    return callstat::DayNumber(date);
  };
  const sys_days first = year{1899} / January / 1;
  const float firstNumber = dayNumber(1899, 1, 1);
  int wrong = 0;
  for (int y = 1899; y <= 2101; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const unsigned last = static_cast<unsigned>((year{y} / month{m} / std::chrono::last).day());
      for (unsigned d = 1; d <= last; ++d) {
        const auto expected = (sys_days{year{y} / month{m} / day{d}} - first).count();
        const float got = dayNumber(y, m, d) - firstNumber;
        if (got != static_cast<float>(expected) && ++wrong <= 5)
          ADD_FAILURE() << y << "-" << m << "-" << d << ": " << got << ", not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FourDigitYears, LeapYearsAreTheCalendarsOwn) {
  using callstat::IsLeapYear;
  for (const float year : {0.0f, 92.0f, 1996.0f, 2000.0f, 2024.0f, 2400.0f}) {
    EXPECT_TRUE(IsLeapYear(year)) << year;
  }
  for (const float year : {93.0f, 1900.0f, 1993.0f, 2027.0f, 2100.0f}) {
    EXPECT_FALSE(IsLeapYear(year)) << year;
  }
  EXPECT_EQ(callstat::HeaderYear("19", "93", 2027), 1993);
  EXPECT_EQ(callstat::HeaderYear("  ", "93", 2027), 2093);
  EXPECT_EQ(callstat::HeaderYear("1", "93", 1993), 1993);  // cut short: today's century
  EXPECT_EQ(callstat::HeaderYear("x9", "", 1993), 1900);
}

}  // namespace
