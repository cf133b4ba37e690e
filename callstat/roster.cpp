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

void AddLine(RosterIndex& roster, const Text& line) {
  roster.Lines.push_back(line);
  roster.Texts.insert(roster.Lines.back());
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

bool HeldInMemory(const RosterIndex& roster, std::string_view name) {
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

// Sorts the line numbers by text and prepares the first line of every run of them.
void Prepare(RosterIndex& roster) {
  const int n = static_cast<int>(roster.Lines.size());
  roster.Sorted.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) roster.Sorted[static_cast<size_t>(i)] = i;
  std::stable_sort(roster.Sorted.begin(), roster.Sorted.end(), [&roster](int a, int b) {
    return roster.Lines[static_cast<size_t>(a)] < roster.Lines[static_cast<size_t>(b)];
  });
  roster.FirstIn.assign(1, roster.Sorted);
  for (size_t width = 1; 2 * width <= static_cast<size_t>(n); width *= 2) {
    const std::vector<int>& below = roster.FirstIn.back();
    std::vector<int> level(below.size() - width);
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width]);
    roster.FirstIn.push_back(std::move(level));
  }
}

// The first line in file order that holds the name, or -1. The lines holding a name stand
// together in text order, starting where the name itself would stand.
int FirstHolding(RosterIndex& roster, std::string_view name) {
  if (roster.FirstIn.empty()) Prepare(roster);
  auto text = [&roster](int line) -> std::string_view { return roster.Lines[static_cast<size_t>(line)]; };
  const auto begin = std::lower_bound(roster.Sorted.begin(), roster.Sorted.end(), name,
                                      [&](int line, std::string_view n) { return text(line) < n; });
  const auto end = std::partition_point(begin, roster.Sorted.end(), [&](int line) { return Holds(text(line), name); });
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
