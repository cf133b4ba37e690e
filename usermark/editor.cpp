#include "usermark/editor.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/channel/channels.h"
#include "toolkit/channel/line_ends.h"
#include "toolkit/program/console.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"
#include "toolkit/text/quoted_name.h"

namespace usermark {
namespace {

using toolkit::Text;

constexpr int kRoster = 1;
constexpr int kNewRoster = 2;

// A line of a name field and its status letter; a shorter one still needs a letter, a longer one
// is damaged.
constexpr int kNameField = 48;
constexpr int kLineWithStatus = kNameField + 1;

// How many of the nearest names an unknown name is answered with.
constexpr std::size_t kNearestShown = 3;
// How much farther than the nearest a name may stand and still be shown with it.
constexpr std::size_t kNearSlack = 2;

constexpr const char* kPrompt =
    "Enter *=Sysop, C=CoSysop, S=Subscriber, N=Non-Subscriber, V=Visiting Sysop";

// The roster line as the operator's screen shows it: names come from callers, so a control byte
// (an escape sequence, a bell) is shown as "?". Line feeds stay, so that a roster of lines ended
// by line feeds alone still shows as its lines.
Text Shown(const Text& line) {
  Text shown = line;
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if ((code < 32 && code != '\n' && code != '\r') || code == 127) c = '?';
  }
  return shown;
}

// The name field of a roster line: its first 48 characters, without the blanks at its end.
std::string_view NameOf(const Text& line) {
  std::string_view name(line.data(), std::min<std::size_t>(line.size(), kNameField));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// How many single-character edits turn `a` into `b`, letters compared in upper case: how near a
// name the operator typed stands to one the roster holds.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// How far a name the roster holds stands from the one typed: a name that begins with it, as a
// first name typed alone, is nearest of all.
std::size_t Nearness(std::string_view typed, std::string_view held) {
  const std::string_view head = held.substr(0, typed.size());
  return EditDistance(typed, head) == 0 ? 0 : EditDistance(typed, held);
}

// Opens the roster for reading, as both the dialogue and --set read it: refuses joined lines.
void OpenRoster() {
  toolkit::NoteHintWhenMissing(
      toolkit::kRosterName,
      "callstat makes its lines; an empty master.usr is enough for it to start");
  toolkit::OpenText(kRoster, toolkit::kRosterName, toolkit::Mode::Input);
  // Lines ended by LF alone read as one line, which would be asked for once and written back as
  // one record: nothing is asked or written for such a roster.
  toolkit::RefuseJoinedLines(toolkit::kRosterName, kLineWithStatus);
}

// Ends the program when the roster holds no line at all.
void RefuseEmptyRoster() {
  // The first line is read without an end test, so an empty roster fails at once; the operator
  // learns why it is empty.
  if (toolkit::AtEnd(kRoster)) {
    toolkit::FatalFileError("Input past end of file", toolkit::kRosterName,
                            "Input past end of file: master.usr holds no users yet; callstat "
                            "adds them from the host's user list");
  }
}

// Closes both rosters and puts the new one in place; false when the copy failed.
bool PutNewRosterInPlace() {
  // Line feeds within a record are kept, and said.
  toolkit::WarnOfLoneLineFeeds(kRoster);
  toolkit::CloseText(kRoster);
  toolkit::CloseText(kNewRoster);
  if (toolkit::RunShell(Text("copy ") + toolkit::kNewRosterName + " " + toolkit::kRosterName))
    return true;
  toolkit::Complain(toolkit::kNewRosterName,
                    "holds the new roster; copy it over master.usr by hand");
  return false;
}

}  // namespace

bool IsStatusLetter(std::string_view text) {
  return text == "S" || text == "N" || text == "V" || text == "*" || text == "C" || text == "s" ||
         text == "n" || text == "v" || text == "c";
}

Text AskStatus(const Text& line, const Text& present) {
  for (;;) {
    toolkit::WriteLine(toolkit::Console, Shown(line));
    toolkit::WriteLine(toolkit::Console,
                       present.empty() ? Text(kPrompt) : kPrompt + (", Enter keeps " + present));
    for (;;) {
      const Text key = toolkit::UpperCase(toolkit::WaitKey());
      if (key.empty()) break;  // continued after a stop: the question again
      if (IsStatusLetter(key)) return key;
      if (!present.empty() && (key == "\r" || key == "\n")) return present;
    }
  }
}

void RunUsermark(Asking asking) {
  toolkit::ClearScreen();
  OpenRoster();
  toolkit::OpenText(kNewRoster, toolkit::kNewRosterName, toolkit::Mode::Output);
  RefuseEmptyRoster();
  Text line;
  std::vector<long long> longer;  // the numbers of lines longer than a name field and its status
  long long number = 0;
  do {
    toolkit::ReadLine(kRoster, line);
    ++number;
    if (toolkit::Length(line) > kLineWithStatus) {
      // A damaged line: neither a letter behind it nor one in its place would mend it.
      longer.push_back(number);
      toolkit::WriteLine(kNewRoster, line);
    } else if (toolkit::Length(line) != kLineWithStatus) {
      // A line whose trailing blanks an editor took off gets them back with its letter.
      Text field = line;
      if (field.size() < kNameField) field.resize(kNameField, ' ');
      toolkit::WriteLine(kNewRoster, toolkit::Join(field, AskStatus(line)));
    } else if (asking == Asking::Every) {
      const Text name = toolkit::Left(line, kNameField);
      toolkit::WriteLine(kNewRoster, toolkit::Join(name, AskStatus(line, toolkit::Right(line, 1))));
    } else {
      toolkit::WriteLine(kNewRoster, line);
    }
  } while (!toolkit::AtEnd(kRoster));
  if (!longer.empty()) {
    toolkit::Warn(toolkit::kRosterName,
                  toolkit::LineNumbers(longer) + (longer.size() == 1 ? " is" : " are") +
                      " longer than 49 characters: copied as it stands, no status asked for");
  }
  PutNewRosterInPlace();
}

bool SetStatus(std::string_view name, const Text& letter) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  OpenRoster();
  RefuseEmptyRoster();
  // The first walk finds the user's line, so that a name that is missing or held twice changes
  // nothing.
  std::vector<int> holding;
  std::vector<std::pair<std::size_t, Text>> near;  // distance and name, in the roster's order
  Text line;
  for (int number = 1;; ++number) {
    toolkit::ReadLine(kRoster, line);
    if (NameOf(line) == name) holding.push_back(number);
    near.emplace_back(Nearness(name, NameOf(line)), Text(NameOf(line)));
    if (toolkit::AtEnd(kRoster)) break;
  }
  toolkit::CloseText(kRoster);
  if (holding.size() > 1) {
    toolkit::Complain(name, "stands on lines " + std::to_string(holding[0]) + " and " +
                                std::to_string(holding[1]) +
                                " of master.usr; leave one of them there and run again");
    return false;
  }
  if (holding.empty()) {
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the names about as near as the nearest: a slip of a letter or two, not every name.
    std::vector<Text> nearest;
    for (const auto& [distance, held] : near) {
      if (nearest.size() == kNearestShown || distance > near[0].first + kNearSlack) break;
      if (std::find(nearest.begin(), nearest.end(), held) == nearest.end()) nearest.push_back(held);
    }
    Text shown;
    for (const Text& held : nearest)
      shown += (shown.empty() ? "" : ", ") + toolkit::QuotedName(held);
    toolkit::Complain(name, "no user of that name in master.usr; the nearest: " + shown);
    return false;
  }
  OpenRoster();
  toolkit::OpenText(kNewRoster, toolkit::kNewRosterName, toolkit::Mode::Output);
  RefuseEmptyRoster();
  for (int number = 1;; ++number) {
    toolkit::ReadLine(kRoster, line);
    if (number == holding[0]) {
      Text field = toolkit::Left(line, kNameField);
      field.resize(kNameField, ' ');
      line = toolkit::Join(field, toolkit::UpperCase(letter));
    }
    toolkit::WriteLine(kNewRoster, line);
    if (toolkit::AtEnd(kRoster)) break;
  }
  return PutNewRosterInPlace();
}

void RefuseWrongLetter(const toolkit::ProgramUsage& program, toolkit::Task task) {
  const std::string_view letter = toolkit::GivenValue("--set", 1);
  if (task == toolkit::Task::SetStatus && !IsStatusLetter(letter)) {
    toolkit::WrongUsage(program,
                        "not a status letter: '" + std::string(letter) + "' (one of * C S N V)");
  }
}

int CarryOut(toolkit::Task task) {
  bool replaced = true;
  switch (task) {
    case toolkit::Task::SetStatus:
      replaced = SetStatus(toolkit::GivenValue("--set"), Text(toolkit::GivenValue("--set", 1)));
      break;
    case toolkit::Task::AskEvery:
      RunUsermark(Asking::Every);
      break;
    default:
      RunUsermark(Asking::Missing);
      break;
  }
  const int status = toolkit::EndProgram();
  return replaced ? status : 1;
}

}  // namespace usermark
