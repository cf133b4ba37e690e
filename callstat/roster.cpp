#include "callstat/roster.h"

#include <algorithm>

#include "toolkit/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kRosterChannel = 1;
constexpr int kUserList = 2;
constexpr int kLookUp = 2;

// A line holds a name when it begins with it, case and blanks included.
bool Holds(std::string_view rosterLine, std::string_view name) { return rosterLine.starts_with(name); }

constexpr std::size_t kField = 48;

void AddLine(RosterIndex& roster, const Text& line) {
  roster.Lines.push_back(line);
  const std::string_view text = roster.Lines.back();
  if (text.size() >= kField) {
    roster.FirstByField.emplace(text.substr(0, kField), static_cast<int>(roster.Lines.size() - 1));
  }
  if (roster.TextsMade) roster.Texts.insert(text);
}

// Reads the roster once. Its lines stand for the file while it ended cleanly: then every line
// appended at its end reads back as it was written.
void Load(RosterIndex& roster, int channel) {
  OpenText(channel, kRosterName, Mode::Input);
  Text line;
  while (!AtEnd(channel)) {
    ReadLine(channel, line);
    AddLine(roster, line);
  }
  roster.Mirrors = EndsCleanly(channel);
  CloseText(channel);
  roster.Loaded = true;
}

// A full name field is held exactly when some line's first 48 characters are it; any other
// name needs the lines in byte order, where those beginning with it follow it directly.
bool HeldInMemory(RosterIndex& roster, std::string_view name) {
  if (name.size() == kField) return roster.FirstByField.contains(name);
  if (!roster.TextsMade) {
    roster.Texts.insert(roster.Lines.begin(), roster.Lines.end());
    roster.TextsMade = true;
  }
  const auto it = roster.Texts.lower_bound(name);
  return it != roster.Texts.end() && Holds(*it, name);
}

// The walk over the file itself, for a roster whose end the lines in memory cannot stand for.
bool HeldInFile(std::string_view name) {
  OpenText(kRosterChannel, kRosterName, Mode::Input);
  Text line;
  bool held = false;
  while (!held && !AtEnd(kRosterChannel)) {
    ReadLine(kRosterChannel, line);
    held = Holds(line, name);
  }
  CloseText(kRosterChannel);
  return held;
}

// The walk of a lookup over the file: the line that holds the name, or false.
bool FindInFile(std::string_view name, Text& line) {
  OpenText(kLookUp, kRosterName, Mode::Input);
  bool held = false;
  while (!held && !AtEnd(kLookUp)) {
    ReadLine(kLookUp, line);
    held = Holds(line, name);
  }
  CloseText(kLookUp);
  return held;
}

// Sorts the lines by text (equal texts in file order) and prepares the first line of every run
// of them.
void Prepare(RosterIndex& roster) {
  roster.Sorted.reserve(roster.Lines.size());
  for (const Text& line : roster.Lines) roster.Sorted.emplace_back(line, static_cast<int>(roster.Sorted.size()));
  std::sort(roster.Sorted.begin(), roster.Sorted.end());
  std::vector<int> lines(roster.Sorted.size());
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = roster.Sorted[i].second;
  roster.FirstIn.push_back(std::move(lines));
  for (size_t width = 1; 2 * width <= roster.Sorted.size(); width *= 2) {
    const std::vector<int>& below = roster.FirstIn.back();
    std::vector<int> level(below.size() - width);
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width]);
    roster.FirstIn.push_back(std::move(level));
  }
}

// The first line in file order that holds the name, or -1.
int FirstHolding(RosterIndex& roster, std::string_view name) {
  if (name.size() == kField) {
    const auto it = roster.FirstByField.find(name);
    return it == roster.FirstByField.end() ? -1 : it->second;
  }
  if (roster.FirstIn.empty()) Prepare(roster);
  // The lines that begin with the name stand together in byte order, from where it would stand.
  const auto begin = std::lower_bound(roster.Sorted.begin(), roster.Sorted.end(), name,
                                      [](const auto& entry, std::string_view n) { return entry.first < n; });
  const auto end =
      std::partition_point(begin, roster.Sorted.end(), [name](const auto& entry) { return Holds(entry.first, name); });
  if (begin == end) return -1;
  const size_t from = static_cast<size_t>(begin - roster.Sorted.begin());
  const size_t count = static_cast<size_t>(end - begin);
  size_t level = 0;
  while ((size_t{2} << level) <= count) ++level;
  const std::vector<int>& firsts = roster.FirstIn[level];
  return std::min(firsts[from], firsts[from + count - (size_t{1} << level)]);
}

Text StatusOf(const Text& line) { return Length(line) == 48 ? Text("U") : Right(line, 1); }

}  // namespace

void SyncRoster(Run& run) {
  RosterIndex& roster = run.Roster;
  OpenText(kUserList, run.Config.UserListPath, Mode::Input);
  Text userLine;
  ReadLine(kUserList, userLine);  // the list's own first line names no user
  bool appending = false;         // the roster is held open for appending while it is mirrored
  while (!AtEnd(kUserList)) {
    ReadLine(kUserList, userLine);
    const Text name = Mid(userLine, 12, 48);
    if (!roster.Loaded) Load(roster, kRosterChannel);
    if (roster.Mirrors ? HeldInMemory(roster, name) : HeldInFile(name)) continue;
    if (!roster.Mirrors) {
      OpenText(kRosterChannel, kRosterName, Mode::Append);
      WriteLine(kRosterChannel, name);
      CloseText(kRosterChannel);
      continue;
    }
    if (!appending) OpenText(kRosterChannel, kRosterName, Mode::Append);
    appending = true;
    WriteLine(kRosterChannel, name);
    AddLine(roster, name);
    // A name ending in a line feed runs on into the next line when read back.
    if (!name.empty() && name.back() == '\n') {
      CloseText(kRosterChannel);
      appending = false;
      roster.Mirrors = false;
    }
  }
  if (appending) CloseText(kRosterChannel);
  CloseText(kUserList);
}

Text LookUpStatus(Run& run, const Text& name) {
  RosterIndex& roster = run.Roster;
  if (!roster.Loaded) Load(roster, kLookUp);
  // A caller the roster does not know is shown as a user without a status.
  if (!roster.Mirrors) {
    Text line;
    return FindInFile(name, line) ? StatusOf(line) : Text("U");
  }
  const int line = FirstHolding(roster, name);
  return line < 0 ? Text("U") : StatusOf(roster.Lines[static_cast<size_t>(line)]);
}

}  // namespace callstat
