/*
 * Turns calendar dates into one running day number, so that dates can be compared across months
 * and years. DateOfToday fills a DateRecord from today's text, while HeaderYear and
 * MonthStepByName supply the year and month parts from a call header. DayNumber then adds up the
 * record, taking the days before the month as MonthTable gives them for a common year.
 */
#include "callstat/calendar.h"

#include "toolkit/text/text.h"

namespace callstat {

using toolkit::Floor;
using toolkit::LeadingValue;

const std::array<MonthRow, 12> MonthTable = {{{"Jan", 0},
                                              {"Feb", 31},
                                              {"Mar", 59},
                                              {"Apr", 90},
                                              {"May", 120},
                                              {"Jun", 151},
                                              {"Jul", 181},
                                              {"Aug", 212},
                                              {"Sep", 243},
                                              {"Oct", 273},
                                              {"Nov", 304},
                                              {"Dec", 334}}};

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A Number can hold a fraction, so divisibility shows as a whole quotient: 1900 / 400 is 4.75 and
// fails.
bool DividedBy(Number year, Number by) {
  return Floor(year / by) == year / by;
}

}  // namespace

bool IsLeapYear(Number year) {
  return DividedBy(year, 4) && (!DividedBy(year, 100) || DividedBy(year, 400));
}

Number DayNumber(const DateRecord& date) {
  // The leap day is added here and never stored, so a carried DaysBefore cannot grow.
  const Number leapDay = IsLeapYear(date.Year) && date.Month > 2 ? 1 : 0;
  const Number y = date.Year;
  // Counts the leap years from year 0 up to y - 1; the year's own leap day is leapDay. For 1 March
  // 2000 this is 500 - 20 + 5 = 485, and the sum 730000 + 485 + 59 + 1 + 1 = 730546 is one more
  // than for 29 February.
  const Number leapDaysBefore = Floor((y + 3) / 4) - Floor((y + 99) / 100) + Floor((y + 399) / 400);
  return y * 365 + leapDaysBefore + date.DaysBefore + leapDay + date.Day;
}

Number HeaderYear(std::string_view centuryText, std::string_view yearText, Number todayYear) {
  const bool digits = centuryText.size() == 2 && IsDigit(centuryText[0]) && IsDigit(centuryText[1]);
  const Number century = digits ? LeadingValue(centuryText) : Floor(todayYear / 100);
  return century * 100 + LeadingValue(yearText);
}

bool MonthStepByName(std::string_view monthName, Number& month, Number& daysBefore) {
  // Besides ruling out a match, this keeps packed from reading past the end of a shorter name.
  if (monthName.size() != 3) return false;  // no name can match
  // The three bytes as one number: one comparison per month. The names differ, so the first
  // match is the only one.
  auto packed = [](std::string_view name) {
    // Without the unsigned casts, a byte above 127 could turn negative and spoil the other bytes
    // of the key.
    return static_cast<unsigned char>(name[0]) << 16 | static_cast<unsigned char>(name[1]) << 8 |
           static_cast<unsigned char>(name[2]);
  };
  static const std::array<int, 12> kPacked = [&packed] {
    std::array<int, 12> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = packed(MonthTable[i].Name);
    return keys;
  }();
  const int key = packed(monthName);
  for (std::size_t i = 0; i < kPacked.size(); ++i) {
    if (kPacked[i] == key) {
      month = static_cast<Number>(i + 1);
      daysBefore = static_cast<Number>(MonthTable[i].DaysBefore);
      return true;
    }
  }
  return false;
}

Text IsoDate(const Text& today) {
  // Cuts by position: "12-24-2031" becomes "2031-12-24". A text shorter than six characters makes
  // substr throw.
  return today.substr(6) + "-" + today.substr(0, 5);
}

DateRecord DateOfToday(const Text& today) {
  DateRecord date;
  date.Month = LeadingValue(today);
  date.Day = LeadingValue(toolkit::Mid(today, 4, 6));
  date.Year = LeadingValue(toolkit::Right(today, 4));
  // A month that matches no row leaves DaysBefore at 0.
  for (std::size_t i = 0; i < MonthTable.size(); ++i) {
    if (date.Month == static_cast<Number>(i + 1))
      date.DaysBefore = static_cast<Number>(MonthTable[i].DaysBefore);
  }
  return date;
}

}  // namespace callstat
