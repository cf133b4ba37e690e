// Day numbers: the program's own ordinal, two-digit years, leap days of earlier years counted.
#include "callstat/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board.h"

namespace callstat {
namespace {

Number CallDay(const std::string& month, Number day, Number year) {
  DateRecord d;
  d.Year = year;
  d.Day = day;
  MonthStepByName(month, d.Month, d.DaysBefore);
  return DayNumber(d);
}

TEST(DayNumber, CountsTheDaysOfTheCalendarFromTheFirstOfJanuaryOfYear00) {
  // Against the standard library's calendar: two-digit years are 2000 to 2099, in which every
  // year divisible by 4 is a leap year, and 1 January 00 is day 1.
  using namespace std::chrono;
  const sys_days first = year{2000} / January / 1;
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const year_month_day_last end = year{2000 + y} / month{m} / last;
      for (unsigned d = 1; d <= static_cast<unsigned>(end.day()); ++d) {
        const auto expected = (sys_days{year{2000 + y} / month{m} / day{d}} - first).count() + 1;
        const Number got = CallDay(std::string(MonthTable[m - 1].Name), static_cast<Number>(d),
                                   static_cast<Number>(y));
        if (got != static_cast<Number>(expected) && ++wrong <= 5) {
          ADD_FAILURE() << m << "/" << d << "/" << y << ": " << got << ", not " << expected;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Nothing is validated: a day beyond its month's end runs on into the next month.
  EXPECT_EQ(CallDay("Feb", 31, 93), CallDay("Mar", 3, 93));
  EXPECT_EQ(CallDay("Apr", 0, 93), CallDay("Mar", 31, 93));
}

TEST(DayNumber, YearEndsAreConsecutive) {
  // The last day of a year divisible by 4 and the next first of January are one day apart.
  EXPECT_EQ(CallDay("Jan", 1, 93) - CallDay("Dec", 31, 92), 1);
  EXPECT_EQ(CallDay("Jan", 1, 94) - CallDay("Dec", 31, 93), 1);
  EXPECT_EQ(CallDay("Jan", 1, 97) - CallDay("Dec", 31, 96), 1);
  EXPECT_EQ(CallDay("Mar", 1, 92) - CallDay("Feb", 29, 92), 1);
  EXPECT_EQ(CallDay("Mar", 1, 93) - CallDay("Feb", 28, 93), 1);
  EXPECT_LT(CallDay("Dec", 31, 0), CallDay("Jan", 1, 1));
  EXPECT_LT(CallDay("Jan", 1, 0), CallDay("Dec", 31, 99));
}

TEST(MonthStep, KeepsValuesForAnUnknownName) {
  Number month = 0, daysBefore = 0;
  for (const char* name : {"dec", "DEC", "De", "", "Decx"}) {
    MonthStepByName(name, month, daysBefore);
    EXPECT_EQ(month, 0) << name;
  }
  MonthStepByName("Mar", month, daysBefore);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(daysBefore, 59);
  MonthStepByName("xyz", month, daysBefore);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(daysBefore, 59);
}

TEST(MonthStep, AMonthCarriedAcrossHeadersInALeapYearDoesNotGrow) {
  // Today is 6 March 92. The headers after the first name no month: they carry March, and each
  // is the day its day of the month says, so 2 March is still too old for the window.
  board::Board b = board::Empty();
  b.today = "1992-03-06";
  b.calls = board::Call("Sun 01 Mar 1992", "OLD", "10:00", "10:10") +
            board::Call("Mon 02 ??? 1992", "OLD", "10:00", "10:10") +
            board::Call("Tue 03 ??? 1992", "NEW", "10:00", "10:10");
  const board::Outcome o = board::RunParts(b);
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> rows = board::Rows(o);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0], "A:NEW                      U     0:10");
  EXPECT_EQ(rows[1], " ");
  EXPECT_TRUE(board::Lines(o.ascii)[4].starts_with(" 3-03:")) << o.ascii;
}

TEST(DateOfToday, TakesTheSystemDateApart) {
  const DateRecord d = DateOfToday("03-07-1995");
  EXPECT_EQ(d.Month, 3);
  EXPECT_EQ(d.Day, 7);
  EXPECT_EQ(d.Year, 1995);
  EXPECT_EQ(d.DaysBefore, 59);
  EXPECT_EQ(DayNumber(DateOfToday("12-21-1993")), CallDay("Dec", 21, 1993));
  EXPECT_EQ(DayNumber(DateOfToday("03-01-2024")), CallDay("Mar", 1, 2024));
}

}  // namespace
}  // namespace callstat
