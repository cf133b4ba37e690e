#include "callstat/bulletin.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "callstat/accounting.h"
#include "callstat/calendar.h"
#include "toolkit/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kBulletin = 5;
constexpr int kRows = 11;
constexpr const char* kNotAvailable =
    ":..........................Not Available..................................";
constexpr const char* kTensAxis =
    "      0  0  0  0  0  0  0  0  0  0  1  1  1  1  1  1  1  1  1  1  2  2  2  2  2";
constexpr const char* kUnitsAxis =
    "      0  1  2  3  4  5  6  7  8  9  0  1  2  3  4  5  6  7  8  9  0  1  2  3  4";
constexpr const char* kColumnHeader =
    "  User Name             Status   Time    User Name              Status   Time";

constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

Text TwoWide(Number x) {
  return Right(" " + NumberText(x), 2);
}

Text OrBlank(const Text& oneCharacter) {
  return oneCharacter.empty() ? Text(" ") : oneCharacter;
}

// In use first, by total time on line, longest first; equal totals keep their table order.
void RankCallers(CallerTable& table) {
  for (CallerEntry& entry : table.Entries) entry.TotalMinutes = entry.Hours * 60 + entry.Minutes;
  // The order is found among the entries' numbers, and each entry is then moved once: moving
  // whole entries about in the sort costs several times more.
  std::vector<int> order(static_cast<size_t>(table.CallerCount));
  std::iota(order.begin(), order.end(), 0);
  const std::vector<CallerEntry>& entries = table.Entries;
  std::stable_sort(order.begin(), order.end(), [&entries](int a, int b) {
    return entries[static_cast<size_t>(a)].TotalMinutes >
           entries[static_cast<size_t>(b)].TotalMinutes;
  });
  std::vector<CallerEntry> ranked;
  ranked.reserve(table.Entries.size());
  for (const int i : order) ranked.push_back(std::move(table.Entries[static_cast<size_t>(i)]));
  for (size_t i = order.size(); i < table.Entries.size(); ++i)
    ranked.push_back(std::move(table.Entries[i]));
  table.Entries = std::move(ranked);
}

}  // namespace

const char* const CreditText = "callstat, the call history bulletin for WharfLINE/KQ";

Text CallerColumn(const CallerEntry& entry) {
  return OrBlank(entry.Mark) + ":" + entry.Name + OrBlank(Printable(entry.Status)) + "  " +
         Right("  " + NumberText(entry.Hours), 4) + ":" +
         Right("0" + Mid(NumberText(entry.Minutes), 2, kTextLimit), 2);
}

Text NotAvailableLine(const Text& dayLine, int n, Number year) {
  const Number month = LeadingValue(dayLine);
  Number day = LeadingValue(Mid(dayLine, 4, 2)) - static_cast<Number>(n);
  Number shown = month;
  if (day < 1 && month >= 1 && month <= 12 && month == Floor(month)) {
    shown = month == 1 ? 12 : month - 1;
    const int index = static_cast<int>(shown) - 1;
    day += static_cast<Number>(kMonthLength[static_cast<size_t>(index)] +
                               (index == 1 && IsLeapYear(year) ? 1 : 0));
  }
  return TwoWide(shown) + "-" + TwoWide(day) + kNotAvailable;
}

void WriteBulletin(Run& run) {
  for (int channel = 1; channel <= 4; ++channel) CloseText(channel);
  CloseDay(run);

  const DayLines& days = run.Days;
  // Without a call of the window, the chart is about the days before today.
  const Number year = run.Scan.WindowCallSeen ? run.Call.Year : run.Scan.TodayYear;
  for (int n = 3 - days.DayLineCount; n >= 1; --n) {
    WriteLine(kBulletin, NotAvailableLine(days.Lines[0], n, year));
  }
  for (int i = 0; i < 3 && i < days.DayLineCount; ++i)
    WriteLine(kBulletin, days.Lines[static_cast<size_t>(i)]);

  WriteLine(kBulletin, Text(79, '-'));
  WriteLine(kBulletin, kTensAxis);
  WriteLine(kBulletin, kUnitsAxis);
  WriteLine(kBulletin, kColumnHeader);

  CallerTable& table = run.Callers;
  RankCallers(table);
  for (int r = 0; r < kRows; ++r) {
    const bool left = r < table.CallerCount;
    const bool right = r + kRows < table.CallerCount;
    Text row = left ? CallerColumn(table.Entries[static_cast<size_t>(r)]) : Text(" ");
    if (right) row += "   " + CallerColumn(table.Entries[static_cast<size_t>(r + kRows)]);
    WriteLine(kBulletin, row);
  }

  WriteLine(kBulletin, Text(77, '='));
  WriteLine(kBulletin, Text("         Created by ") + CreditText);
  CloseText(kBulletin);
}

}  // namespace callstat
