/*
 * Lays out the plain bulletin from a finished run. WriteBulletin first closes the day in hand,
 * which turns the grid's marks into a day line and so gives ChartLines at least one line to start
 * from. ChartLines fills a short chart with earlier dates, while RankCallers picks entry numbers
 * that CallerColumn then formats. The lines go to one target, the console in a preview and
 * otherwise channel 5, which must already be open.
 */
#include "callstat/bulletin.h"

#include <array>
#include <deque>
#include <string_view>

#include "callstat/accounting.h"
#include "callstat/calendar.h"
#include "toolkit/channel/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kBulletin = 5;
constexpr size_t kRows = 11;
constexpr const char* kNotAvailable =
    ":..........................Not Available..................................";
constexpr const char* kTensAxis =
    "      0  0  0  0  0  0  0  0  0  0  1  1  1  1  1  1  1  1  1  1  2  2  2  2  2";
constexpr const char* kUnitsAxis =
    "      0  1  2  3  4  5  6  7  8  9  0  1  2  3  4  5  6  7  8  9  0  1  2  3  4";
constexpr const char* kColumnHeader =
    "  User Name             Status   Time    User Name              Status   Time";

// February has 28 days here; NotAvailableLine adds the leap day itself.
constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

Text TwoWide(Number x) {
  return Right(" " + NumberText(x), 2);
}

}  // namespace

// Only the shown entries are ranked, so the table is read once and nothing of it is copied or
// moved.
size_t RankCallers(const CallerTable& table, std::array<size_t, kShownCallers>& shown) {
  std::array<Number, kShownCallers> totals{};
  size_t count = 0;
  for (size_t i = 0; i < static_cast<size_t>(table.CallerCount); ++i) {
    const CallerEntry& entry = table.Entries[i];
    const Number total = entry.Hours * 60 + entry.Minutes;
    // A later entry ranks after every shown one with an equal or longer total.
    if (count == kShownCallers && !(total > totals[kShownCallers - 1])) continue;
    // Until 22 entries are shown a new place opens at the end; after that the last place is reused
    // and its entry drops out. Shorter totals then move down: totals 30, 50, 50 for entries 0, 1,
    // 2 give the order 1, 2, 0.
    size_t k = count < kShownCallers ? count++ : kShownCallers - 1;
    for (; k > 0 && total > totals[k - 1]; --k) {
      shown[k] = shown[k - 1];
      totals[k] = totals[k - 1];
    }
    shown[k] = i;
    totals[k] = total;
  }
  return count;
}

const char* const CreditText = "callstat, the call history bulletin for WharfLINE/KQ";

// The minutes are cut from their second character on, past the place of the sign, so 5 becomes
// "05". Hours keep only their last four characters.
Text CallerColumn(const CallerEntry& entry) {
  return Text(1, entry.Mark) + ":" + Text(NameOf(entry)) +
         Printable(std::string_view(&entry.Status, 1)) + "  " +
         Right("  " + NumberText(entry.Hours), 4) + ":" +
         Right("0" + Mid(NumberText(entry.Minutes), 2, kTextLimit), 2);
}

Text NotAvailableLine(const Text& dayLine, int n, Number year) {
  const Number month = LeadingValue(dayLine);
  Number day = LeadingValue(Mid(dayLine, 4, 2)) - static_cast<Number>(n);
  Number shown = month;
  // The month test also keeps the table index in range; a month that fails it keeps its day below
  // 1. From " 3-01" with n = 2 in a leap year, the day is -1, and adding 29 gives " 2-28".
  if (day < 1 && month >= 1 && month <= 12 && month == Floor(month)) {
    shown = month == 1 ? 12 : month - 1;
    const int index = static_cast<int>(shown) - 1;
    day += static_cast<Number>(kMonthLength[static_cast<size_t>(index)] +
                               (index == 1 && IsLeapYear(year) ? 1 : 0));
  }
  return TwoWide(shown) + "-" + TwoWide(day) + kNotAvailable;
}

std::array<Text, 3> ChartLines(const Run& run) {
  const DayLines& days = run.Days;
  // Without a call of the window, the chart is about the days before today.
  const Number year = run.Scan.WindowCallSeen ? run.Call.Year : run.Scan.TodayYear;
  std::array<Text, 3> lines;
  size_t k = 0;
  // One day line gives n = 2, then 1, so the dates run upwards to Lines[0]; three or more day
  // lines need no filling.
  for (int n = 3 - days.DayLineCount; n >= 1; --n)
    lines[k++] = NotAvailableLine(days.Lines[0], n, year);
  for (int i = 0; k < 3 && i < days.DayLineCount; ++i)
    lines[k++] = days.Lines[static_cast<size_t>(i)];
  return lines;
}

int BulletinTarget(const Run& run) {
  return run.Config.Preview ? Console : kBulletin;
}

void WriteBulletin(Run& run) {
  for (int channel = 1; channel <= 4; ++channel) CloseText(channel);
  CloseDay(run);
  const int target = BulletinTarget(run);

  for (const Text& line : ChartLines(run)) WriteLine(target, line);

  WriteLine(target, Text(79, '-'));
  WriteLine(target, kTensAxis);
  WriteLine(target, kUnitsAxis);
  WriteLine(target, kColumnHeader);

  std::array<size_t, kShownCallers> shown{};
  const size_t count = RankCallers(*run.Callers, shown);
  const std::deque<CallerEntry>& entries = run.Callers->Entries;
  for (size_t r = 0; r < kRows; ++r) {
    Text row = r < count ? CallerColumn(entries[shown[r]]) : Text(" ");
    // The right column starts at the twelfth rank: with 13 callers only the first two rows have
    // one. Rows without a caller are still written, so the bulletin keeps its length.
    if (r + kRows < count) row += "   " + CallerColumn(entries[shown[r + kRows]]);
    WriteLine(target, row);
  }

  WriteLine(target, Text(77, '='));
  WriteLine(target, Text("         Created by ") + CreditText);
  CloseText(kBulletin);
}

}  // namespace callstat
