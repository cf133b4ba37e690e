// Day numbers: the program's own ordinal, two-digit years, leap days of earlier years counted.
#include "callstat/calendar.h"

#include <gtest/gtest.h>

namespace callstat {
namespace {

Number CallDay(const std::string& month, Number day, Number year) {
  DateRecord d;
  d.Year = year;
  d.Day = day;
  MonthStepByName(month, d.Month, d.DaysBefore);
  return DayNumber(d);
}

TEST(DayNumber, CountsYearsMonthsAndLeapDays) {
  struct Row {
    const char* month;
    Number day, year, expected;
  } rows[] = {
      {"Dec", 21, 93, 93 * 365 + 24 + 334 + 21},
      {"Feb", 29, 92, 92 * 365 + 23 + 31 + 29},  // February itself is not moved
      {"Mar", 1, 92, 92 * 365 + 23 + 60 + 1},    // March of a leap year is
      {"Dec", 31, 92, 92 * 365 + 23 + 335 + 31},
      {"Jan", 1, 93, 93 * 365 + 24 + 0 + 1},
      {"Jan", 1, 0, 1},
      {"Dec", 31, 99, 99 * 365 + 25 + 334 + 31},
      {"Feb", 31, 93, 93 * 365 + 24 + 31 + 31},  // nothing is validated
  };
  for (const Row& r : rows)
    EXPECT_EQ(CallDay(r.month, r.day, r.year), r.expected) << r.month << r.day << "/" << r.year;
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
  // A carried month in a leap year never grows: the leap day is added only to the number.
  DateRecord d{92, month, daysBefore, 1};
  const Number first = DayNumber(d);
  MonthStepByName("???", d.Month, d.DaysBefore);
  EXPECT_EQ(DayNumber(d), first);
}

TEST(DateOfToday, TakesTheSystemDateApart) {
  const DateRecord d = DateOfToday("03-07-1995");
  EXPECT_EQ(d.Month, 3);
  EXPECT_EQ(d.Day, 7);
  EXPECT_EQ(d.Year, 95);
  EXPECT_EQ(d.DaysBefore, 59);
  EXPECT_EQ(DayNumber(DateOfToday("12-21-1993")), CallDay("Dec", 21, 93));
  EXPECT_EQ(DayNumber(DateOfToday("03-01-2024")), CallDay("Mar", 1, 24));
}

}  // namespace
}  // namespace callstat
