// Calendar arithmetic: the program's own day ordinal, from four-digit years.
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

// The four numbers a date is worked out from; the year in four digits.
struct DateRecord {
  Number Year = 0;
  Number Month = 0;
  Number DaysBefore = 0;
  Number Day = 0;
};

// True for a leap year of the calendar: divisible by 4, but of the years divisible by 100 only
// those divisible by 400 (2000 is one, 1900 and 2100 are not); the year 0 is one.
bool IsLeapYear(Number year);

// Year x 365, plus the leap days of the years before, plus DaysBefore and one more after
// February of a leap year, plus Day. Nothing is validated.
Number DayNumber(const DateRecord& date);

// The year of a call header: the century from its columns 24 and 25 when both are digits, else
// today's century, and the year within it from columns 26 and 27 as LeadingValue gives it.
Number HeaderYear(std::string_view centuryText, std::string_view yearText, Number todayYear);

// The month step for a call header: on an exact match of one of the twelve names, Month and
// DaysBefore take that row's values; otherwise both keep what they held. Whether a name matched.
bool MonthStepByName(std::string_view monthName, Number& month, Number& daysBefore);

// "YYYY-MM-DD" from the "MM-DD-YYYY" text that Today gives.
Text IsoDate(const Text& today);

// The date record of a "MM-DD-YYYY" text from Today, with its four-digit year.
DateRecord DateOfToday(const Text& today);

}  // namespace callstat
