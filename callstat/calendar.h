// Calendar arithmetic: the program's own day ordinal, from two-digit years.
#pragma once

#include <array>
#include <string_view>

#include "toolkit/text/text.h"

namespace callstat {

using toolkit::Number;
using toolkit::Text;

struct MonthRow {
  std::string_view Name;
  int DaysBefore;
};

// The twelve months in order, with the days of the year before each.
extern const std::array<MonthRow, 12> MonthTable;

// The four numbers a date is worked out from.
struct DateRecord {
  Number Year = 0;
  Number Month = 0;
  Number DaysBefore = 0;
  Number Day = 0;
};

// True for a year divisible by 4 (Floor(Year / 4) = Year / 4), the year 00 included.
bool IsLeapYear(Number year);

// Year x 365, plus the leap days of the years before, plus DaysBefore and one more after
// February of a leap year, plus Day. Nothing is validated.
Number DayNumber(const DateRecord& date);

// The month step for a call header: on an exact match of one of the twelve names, Month and
// DaysBefore take that row's values; otherwise both keep what they held. Whether a name matched.
bool MonthStepByName(std::string_view monthName, Number& month, Number& daysBefore);

// The date record of a "MM-DD-YYYY" text from Today.
DateRecord DateOfToday(const Text& today);

}  // namespace callstat
