#include "callstat/accounting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "callstat/json_data.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kHistory = 4;
constexpr int kLastSlot = 72;

// The slot of the index that holds the name, or the free slot where its probe ends.
std::size_t NameSlot(const CallerTable& table, std::string_view name, std::uint64_t hash) {
  return FindSlot(table.ByName, hash, [&table, name](std::size_t entry) {
    return NameOf(table.Entries[entry]) == name;
  });
}

// The entry of the name, -1 when none has it.
int FindCaller(const CallerTable& table, std::string_view name, std::uint64_t hash) {
  if (table.ByName.Slots.empty()) return -1;
  return static_cast<int>(table.ByName.Slots[NameSlot(table, name, hash)].Number) - 1;
}

// Adds an entry whose name is new to the index.
void IndexCaller(CallerTable& table, int entry, std::uint64_t hash) {
  const std::string_view name = NameOf(table.Entries[static_cast<std::size_t>(entry)]);
  Reserve(table.ByName, static_cast<std::size_t>(table.CallerCount));
  PutInSlot(table.ByName, NameSlot(table, name, hash), hash, static_cast<std::size_t>(entry));
}

// A byte below 32 or byte 127 as "?", any other as it is.
char PrintableByte(char c) {
  return static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
}

// The last two bytes of a text, all of it when shorter, as Right takes them.
std::string_view LastTwo(std::string_view s) {
  return s.size() <= 2 ? s : s.substr(s.size() - 2);
}

void CheckFinite(Number x) {
  if (!std::isfinite(x)) FatalRunError("Overflow");
}

// Marks the cells from slot `from` to slot `to` with the letter; slots outside the grid mark
// nothing. Returns the entry's new mark, or `mark` when no cell was reached.
char MarkSlots(UsageGrid& grid, double from, double to, char letter, char mark) {
  // Only the steps whose slot falls inside the grid are walked; a wild time cannot make the
  // walk long.
  double first = from;
  if (first < -0.5) first = from + std::ceil(-0.5 - from);
  for (double s = first; s <= to && s <= kLastSlot + 0.5; s += 1) {
    char& cell = grid.Cells[static_cast<size_t>(ToWhole(s))];
    if (cell == 0) {
      cell = letter;
      mark = letter;
    } else {
      cell = '*';
      mark = '!';
    }
  }
  return mark;
}

}  // namespace

Text DateText(Number month, Number day) {
  // A month and a day read from the log are whole numbers below 100 but for line noise: their
  // digits are placed as the general form below places them, without building its texts.
  auto twoDigits = [](Number x) {
    return x >= 0 && x < 100 && x == static_cast<Number>(static_cast<int>(x));
  };
  if (twoDigits(month) && twoDigits(day)) {
    const int m = static_cast<int>(month), d = static_cast<int>(day);
    Text date = "  -  ";
    date[0] = m < 10 ? ' ' : static_cast<char>('0' + m / 10);
    date[1] = static_cast<char>('0' + m % 10);
    date[3] = static_cast<char>('0' + d / 10);
    date[4] = static_cast<char>('0' + d % 10);
    return date;
  }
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
  for (char& c : out) c = PrintableByte(c);
  return out;
}

bool IsLeftOut(const Configuration& config, const Text& status) {
  return !status.empty() && !config.LeaveOut.empty() &&
         config.LeaveOut.find(UpperCase(status.substr(0, 1))) != Text::npos;
}

void EndCall(Run& run) {
  CallRecord& call = run.Call;
  CallerTable& table = *run.Callers;
  run.Scan.CallArmed = false;  // a call is accounted once, at its first end line

  // The logon line's characters 3 to 7 and the end line's characters 1 to 7 hold hh:mm.
  // Views of the two times, cut as Mid, Left and Right would cut them.
  const std::string_view logonLine = call.LogonTime, logoffLine = call.LogoffTime;
  const std::string_view logon =
      logonLine.size() < 5 ? std::string_view() : logonLine.substr(2, logonLine.size() - 5);
  if (logoffLine.size() < 3) FatalRunError("Illegal function call");
  const std::string_view logoff = logoffLine.substr(0, logoffLine.size() - 3);
  run.Days.DayDate = DateText(call.Month, call.Day);

  const Number onHour = LeadingValue(logon), onMinute = LeadingValue(LastTwo(logon));
  const Number offHour = LeadingValue(logoff), offMinute = LeadingValue(LastTwo(logoff));
  // A logoff earlier in the day than the logon ran past midnight.
  const bool pastMidnight = offHour * 60 + offMinute < onHour * 60 + onMinute;
  const Number hours = offHour - onHour + (pastMidnight ? 24 : 0);
  const bool leftOut = IsLeftOut(run.Config, call.Status);
  if (run.Ended.Kept) KeepEndedCall(run.Ended, call, hours * 60 + offMinute - onMinute, leftOut);
  // The day still steps as without the call: its date is taken above.
  if (leftOut) {
    ++run.Ended.LeftOut;
    return;
  }

  // The first 25 characters of the name, made printable and filled out with blanks.
  CallerName name;
  name.fill(' ');
  const std::size_t named = std::min(call.CallerName.size(), name.size());
  for (std::size_t k = 0; k < named; ++k) name[k] = PrintableByte(call.CallerName[k]);
  const std::string_view nameText(name.data(), name.size());
  const std::uint64_t hash = HashBytes(nameText);
  int i = FindCaller(table, nameText, hash);
  const bool isNew = i < 0;
  if (isNew) {
    i = table.CallerCount;
    if (table.Entries.size() <= static_cast<size_t>(i)) table.Entries.emplace_back();
  }
  CallerEntry& entry = table.Entries[static_cast<size_t>(i)];

  const Number onSlot = SlotOf(onHour, onMinute);
  const Number offSlot = pastMidnight ? 71 : SlotOf(offHour, offMinute);
  entry.Mark = MarkSlots(run.Grid, onSlot, offSlot, LetterOf(i)[0], entry.Mark);

  if (isNew) {
    ++table.CallerCount;
    entry.Name = name;
    IndexCaller(table, i, hash);
  }
  // A status is one character; a caller without one shows a blank.
  entry.Status = call.Status.empty() ? ' ' : call.Status[0];
  entry.Hours += hours;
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

  if (isNew && !run.Config.Preview) {
    if (table.CallerCount == 1) OpenText(kHistory, kHistoryName, Mode::Output);
    WriteText(kHistory, nameText);
    WriteLine(kHistory, Printable(call.Status));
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
