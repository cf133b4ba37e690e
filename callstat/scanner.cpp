#include "callstat/scanner.h"

#include <chrono>
#include <cstring>

#include "callstat/accounting.h"
#include "callstat/calendar.h"
#include "callstat/roster.h"
#include "toolkit/channel/channels.h"
#include "toolkit/kernel/kernel.h"
#include "toolkit/program/console.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kCallLog = 1;

// Whether columns p, p+1, ... of the line are exactly `text`. Every line of the log meets these
// tests, so the lengths are known when compiling.
template <std::size_t N>
bool FieldIs(std::string_view line, std::size_t p, const char (&text)[N]) {
  return line.size() >= p - 1 + (N - 1) && std::memcmp(line.data() + p - 1, text, N - 1) == 0;
}

template <std::size_t N>
bool EndsWith(std::string_view line, const char (&text)[N]) {
  return line.size() >= N - 1 && std::memcmp(line.data() + line.size() - (N - 1), text, N - 1) == 0;
}

// The field of `n` columns from column p, as Mid takes it: shorter or empty near the end.
std::string_view Field(std::string_view line, std::size_t p, std::size_t n) {
  return p > line.size() ? std::string_view() : line.substr(p - 1, n);
}

// A header's short field into the call record; whether it changed. Consecutive headers mostly
// repeat their fields, and a text that stays the same need not be written again.
bool Set(Text& field, std::string_view value) {
  bool same = field.size() == value.size();
  for (std::size_t i = 0; same && i < value.size(); ++i) same = field[i] == value[i];
  if (!same) field.assign(value);
  return !same;
}

enum class Ending { NextLine, End, Return };

// Progress lines come far faster than anyone can read them: a terminal gets at most about 20 a
// second, redirected output only the last; the last header's line is always the one left.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

void WriteProgress(const ScannerState& scan, const CallRecord& call) {
  CursorTo(1, 1);
  // The fields come from the call log as they stand; line noise must not reach the screen raw.
  WriteLine(Console,
            Printable("Processing:" + call.Weekday + "/" + call.MonthName + "/" + call.YearText +
                      ".....call #" + NumberText(static_cast<Number>(scan.CallCount)) + " "));
}

// The call header's columns 13 to 27: what its fields and its date are taken from.
constexpr std::size_t kHeaderHead = 27;

// The headers the call log's channel passes over once their dates are known to be old: the key
// of one is its day, month and year fields (columns 17 to 22 and 24 to 27), all that its date
// comes from besides today's century.
MarkedLines HeaderMarks() {
  MarkedLines marks;
  marks.Mark = "-----";
  marks.KeyAt = {16, 17, 18, 19, 20, 21, 23, 24, 25, 26};
  marks.Head = kHeaderHead;
  return marks;
}

// What the reading of the call log keeps between lines besides the run's records, for as long
// as it goes on.
struct Reading {
  bool ShowsProgress = true;     // false in a preview, which shows the bulletin alone
  bool ProgressPending = false;  // the last header's progress line is not shown yet
  std::chrono::steady_clock::time_point ProgressShown;
  // Call headers whose date was found older than the window, by the fields the date comes from;
  // the call log's channel passes over the calls of such headers.
  MarkedLines OldHeaders = HeaderMarks();
};

void ShowProgress(Reading& reading, const ScannerState& scan, const CallRecord& call) {
  if (!reading.ShowsProgress) return;
  reading.ProgressPending = true;
  static const bool terminal = ScreenIsTerminal();
  if (!terminal) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - reading.ProgressShown < kProgressInterval) return;
  reading.ProgressShown = now;
  WriteProgress(scan, call);
  reading.ProgressPending = false;
}

// Counts a call header and takes its fields, its progress line and its date.
void TakeHeader(Run& run, Reading& reading, std::string_view line) {
  ScannerState& scan = run.Scan;
  ++scan.CallCount;
  TakeHeaderDate(run.Call, line, scan.TodayYear, scan.MonthKnown);
  ShowProgress(reading, scan, run.Call);
  if (scan.CallCount == 1) scan.CurrentDay = run.Call.DayNumber;
}

void PassOldCall(ScannerState& scan) {
  scan.CallArmed = false;
  scan.AfterOldCall = true;
}

// The headers of old calls that the channel passed over: each one's count, fields and date taken
// as StartCall takes them, so only the last one's stay; each is old, as its date was before.
void TakeOldHeaders(Run& run, Reading& reading, const PassedLines& passed) {
  run.Scan.CallCount += static_cast<int>(passed.Count - 1);
  TakeHeader(run, reading, passed.LastHead);
  PassOldCall(run.Scan);
}

// Takes over at a call header (the line in hand); may read further lines into `line`.
Ending StartCall(Run& run, Reading& reading, std::string_view& line) {
  CallRecord& call = run.Call;
  ScannerState& scan = run.Scan;
  TakeHeader(run, reading, line);
  if (IsOldCall(call.DayNumber, scan.TodayNumber)) {
    // The same day, month and year fields give the same old date again, unless the month name
    // is none of the twelve and the month is carried over from an earlier header.
    if (scan.MonthKnown && line.size() >= kHeaderHead)
      AddKnownKey(reading.OldHeaders, LineKey(reading.OldHeaders, line.data()));
    PassOldCall(scan);
    return Ending::NextLine;
  }
  scan.WindowCallSeen = true;
  if (call.DayNumber != scan.CurrentDay && !scan.AfterOldCall) CloseDay(run);
  if (scan.AfterOldCall) {
    scan.CurrentDay = call.DayNumber;
    scan.AfterOldCall = false;
  }
  // A day closed before any of its calls ended still carries its own date.
  run.Days.DayDate = DateText(call.Month, call.Day);

  if (!NextLine(kCallLog, line)) return Ending::End;
  call.LogonTime.assign(line.substr(0, 10));

  for (;;) {
    if (!NextLine(kCallLog, line)) return Ending::End;
    if (FieldIs(line, 13, "Successful logon as")) break;
    if (FieldIs(line, 13, "WharfLINE/KQ Halted!")) {
      // The host went down: no end line before the next header belongs to this call.
      scan.CallArmed = false;
      return Ending::NextLine;
    }
  }
  // Columns 34 to the end, less the last character; a line too short for a name gives none.
  call.CallerName.assign(line.size() > 34 ? line.substr(33, line.size() - 34) : std::string_view());
  call.Status = LookUpStatus(run, call.CallerName);
  return Ending::Return;
}

void EndLine(Run& run, std::string_view line) {
  run.Call.LogoffTime.assign(line.substr(0, 10));
  EndCall(run);
}

}  // namespace

void TakeHeaderDate(CallRecord& call, std::string_view line, Number todayYear, bool& monthKnown) {
  Set(call.Weekday, Field(line, 13, 3));
  const Number day = LeadingValue(Field(line, 17, 3));
  const bool newMonth = Set(call.MonthName, Field(line, 20, 3));
  const bool newCentury = Set(call.CenturyText, Field(line, 24, 2));
  const bool newYear = Set(call.YearText, Field(line, 26, 2)) || newCentury;
  // The date is worked out again only when a field changed: the same fields give the same month
  // step, the same year and the same day number (today's century stays for the run).
  if (newMonth) monthKnown = MonthStepByName(call.MonthName, call.Month, call.DaysBefore);
  if (newYear) call.Year = HeaderYear(call.CenturyText, call.YearText, todayYear);
  if (newMonth || newYear || day != call.Day) {
    call.Day = day;
    call.DayNumber = DayNumber({call.Year, call.Month, call.DaysBefore, call.Day});
  }
}

bool IsOldCall(Number dayNumber, Number todayNumber) {
  return dayNumber + 3 < todayNumber;
}

void ScanCallLog(Run& run) {
  Reading reading;
  reading.ShowsProgress = !run.Config.Preview;
  // The line in hand is a view into the call log's buffer: each is used before the next read.
  std::string_view line;
  for (;;) {
    bool more = true;
    if (run.Scan.CallArmed || !run.Scan.AfterOldCall) {
      // After a call of the window the next call header is mostly the next line.
      more = NextLine(kCallLog, line);
    } else {
      // Outside an armed call only a call header can change anything: after an old call the
      // channel passes over the lines before the next header, and the calls of headers whose
      // dates are known to be old.
      PassedLines passed;
      const MarkedResult found = NextMarkedLine(kCallLog, reading.OldHeaders, passed, line);
      if (passed.Count > 0) TakeOldHeaders(run, reading, passed);
      if (found == MarkedResult::Passed) continue;
      more = found == MarkedResult::Line;
    }
    if (!more) break;
    if (FieldIs(line, 1, "-----")) {
      run.Scan.CallArmed = true;
      const Ending ending = StartCall(run, reading, line);
      if (ending == Ending::End) break;
      if (ending == Ending::NextLine) continue;
    }
    if (EndsWith(line, "LOG OFF") && run.Scan.CallArmed) EndLine(run, line);
    if (EndsWith(line, "NO CARRIER") && run.Scan.CallArmed) EndLine(run, line);
  }
  // The fields of the last header are still in the call record.
  if (reading.ProgressPending) WriteProgress(run.Scan, run.Call);
}

}  // namespace callstat
