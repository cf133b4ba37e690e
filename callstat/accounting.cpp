#include "callstat/accounting.h"

#include <cmath>

#include "toolkit/channels.h"
#include "toolkit/system.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kHistory = 4;
constexpr int kNameWidth = 25;
constexpr int kLastSlot = 72;

int FindCaller(const CallerTable& table, const Text& name) {
  const auto it = table.ByName.find(name);
  return it == table.ByName.end() ? -1 : it->second;
}

void CheckFinite(Number x) {
  if (!std::isfinite(x)) FatalRunError("Overflow");
}

// Marks the cells from slot `from` to slot `to` with the letter; slots outside the grid mark
// nothing. Returns the entry's new mark, or `mark` when no cell was reached.
Text MarkSlots(UsageGrid& grid, double from, double to, const Text& letter, Text mark) {
  // Only the steps whose slot falls inside the grid are walked; a wild time cannot make the
  // walk long.
  double first = from;
  if (first < -0.5) first = from + std::ceil(-0.5 - from);
  for (double s = first; s <= to && s <= kLastSlot + 0.5; s += 1) {
    char& cell = grid.Cells[static_cast<size_t>(ToWhole(s))];
    if (cell == 0) {
      cell = letter[0];
      mark = letter;
    } else {
      cell = '*';
      mark = "!";
    }
  }
  return mark;
}

}  // namespace

Text DateText(Number month, Number day) {
  return Right(" " + NumberText(month), 2) + "-" +
         Right("0" + Mid(NumberText(day), 2, kTextLimit), 2);
}

Number SlotOf(Number hours, Number minutes) {
  const Number third = minutes <= 20 ? 0 : minutes <= 40 ? 1 : 2;
  return 3 * hours + third;
}

Text LetterOf(int index) {
  return 65 + index <= 126 ? CharText(65 + index) : Text("+");
}

Text Printable(std::string_view text) {
  Text out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

void EndCall(Run& run) {
  CallRecord& call = run.Call;
  CallerTable& table = run.Callers;
  run.Scan.CallArmed = false;  // a call is accounted once, at its first end line

  Text name = Printable(Left(call.CallerName, kNameWidth));
  name.resize(kNameWidth, ' ');
  int i = FindCaller(table, name);
  const bool isNew = i < 0;
  if (isNew) {
    i = table.CallerCount;
    if (table.Entries.size() <= static_cast<size_t>(i))
      table.Entries.resize(static_cast<size_t>(i) + 1);
  }
  CallerEntry& entry = table.Entries[static_cast<size_t>(i)];

  // The logon line's characters 3 to 7 and the end line's characters 1 to 7 hold hh:mm.
  const int logonLength = Length(call.LogonTime);
  const Text logon = logonLength < 5 ? Text() : Mid(call.LogonTime, 3, logonLength - 5);
  const Text logoff = Left(call.LogoffTime, Length(call.LogoffTime) - 3);
  run.Days.DayDate = DateText(call.Month, call.Day);

  const Number onHour = LeadingValue(logon), onMinute = LeadingValue(Right(logon, 2));
  const Number offHour = LeadingValue(logoff), offMinute = LeadingValue(Right(logoff, 2));
  // A logoff earlier in the day than the logon ran past midnight.
  const bool pastMidnight = offHour * 60 + offMinute < onHour * 60 + onMinute;
  const Number onSlot = SlotOf(onHour, onMinute);
  const Number offSlot = pastMidnight ? 71 : SlotOf(offHour, offMinute);
  entry.Mark = MarkSlots(run.Grid, onSlot, offSlot, LetterOf(i), entry.Mark);

  if (isNew) {
    ++table.CallerCount;
    table.ByName.emplace(name, i);
  }
  entry.Name = name;
  entry.Status = call.Status;
  entry.Hours += offHour - onHour + (pastMidnight ? 24 : 0);
  Number d = offMinute - onMinute;
  if (d < 0) {
    d += 60;
    entry.Hours -= 1;
  }
  entry.Minutes += d;
  if (entry.Minutes > 59) {
    const Number carry = std::ceil((entry.Minutes - 59) / 60);
    entry.Hours += carry;
    entry.Minutes -= 60 * carry;
  }
  CheckFinite(entry.Hours);
  CheckFinite(entry.Minutes);

  if (isNew) {
    if (table.CallerCount == 1) OpenText(kHistory, "history.fil", Mode::Output);
    WriteLine(kHistory, name + Printable(call.Status));
  }
}

void CloseDay(Run& run) {
  run.Scan.CurrentDay = run.Call.DayNumber;
  Text line = run.Days.DayDate + ":";
  for (char& cell : run.Grid.Cells) {
    line += cell == 0 ? ' ' : cell;
    cell = 0;
  }
  run.Days.Lines.push_back(line);
  ++run.Days.DayLineCount;
}

}  // namespace callstat
