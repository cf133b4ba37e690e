#include "callstat/roster.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "toolkit/channels.h"
#include "toolkit/system.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kRosterChannel = 1;
constexpr int kUserList = 2;
constexpr int kLookUp = 2;

// A line holds a name when it begins with it, case and blanks included.
bool Holds(std::string_view rosterLine, std::string_view name) {
  return rosterLine.starts_with(name);
}

constexpr std::size_t kField = 48;
constexpr std::size_t kStoreBlock = 1 << 20;

}  // namespace

// While Mirrors is set, Lines are exactly the lines a fresh read of "master.usr" would give.
struct RosterIndex {
  bool Loaded = false;
  bool Mirrors = false;
  std::vector<std::unique_ptr<char[]>> Store;  // the lines' bytes, in blocks that never move
  char* StoreNext = nullptr;                   // where the next line's bytes go
  std::size_t StoreLeft = 0;                   // room left behind StoreNext
  std::vector<std::string_view> Lines;         // the lines in file order, in Store
  // Open addressing over the lines' first 48 bytes; a slot keeps its field's hash, so that a
  // probe compares texts only when the hashes agree.
  struct FieldSlot {
    std::size_t Hash;
    int Line;  // line + 1, or 0 for an empty slot
  };
  std::vector<FieldSlot> FieldSlots;
  struct SortedLine {
    std::uint64_t Head, Next;  // the first 16 bytes, zero-padded: they decide most comparisons
    std::string_view Text;
    int Line;
  };
  // Every line in byte order of its text, equal texts in file order; made at the first lookup.
  std::vector<SortedLine> Sorted;
  bool Prepared = false;
  std::vector<std::vector<int>> FirstIn;  // FirstIn[k][i]: first line among Sorted[i, i + 2^k)
};

void RosterIndexRelease::operator()(RosterIndex* index) const {
  delete index;
}

namespace {

std::size_t FieldHash(std::string_view field) {
  return std::hash<std::string_view>{}(field);
}

std::string_view FieldOf(std::string_view line) {
  return line.substr(0, kField);
}

// The slot where the field stands, or the empty slot where it would go.
std::size_t SlotOf(const RosterIndex& roster, std::string_view field, std::size_t hash) {
  const std::size_t mask = roster.FieldSlots.size() - 1;
  std::size_t slot = hash & mask;
  for (;;) {
    const RosterIndex::FieldSlot& at = roster.FieldSlots[slot];
    if (at.Line == 0 || (at.Hash == hash &&
                         FieldOf(roster.Lines[static_cast<std::size_t>(at.Line - 1)]) == field)) {
      return slot;
    }
    slot = (slot + 1) & mask;
  }
}

void IndexField(RosterIndex& roster, int line) {
  const std::string_view field = FieldOf(roster.Lines[static_cast<std::size_t>(line)]);
  const std::size_t hash = FieldHash(field);
  RosterIndex::FieldSlot& slot = roster.FieldSlots[SlotOf(roster, field, hash)];
  if (slot.Line == 0) slot = {hash, line + 1};
}

// Room for at least twice as many fields as lines, so that a probe stays short.
void GrowFields(RosterIndex& roster, std::size_t lines) {
  if (roster.FieldSlots.size() >= 2 * lines && !roster.FieldSlots.empty()) return;
  std::size_t size = 1024;
  while (size < 2 * lines) size *= 2;
  roster.FieldSlots.assign(size, {0, 0});
  for (std::size_t i = 0; i < roster.Lines.size(); ++i) IndexField(roster, static_cast<int>(i));
}

void StoreLine(RosterIndex& roster, std::string_view line) {
  if (roster.StoreLeft < line.size()) {
    roster.StoreLeft = std::max(kStoreBlock, line.size());
    roster.Store.push_back(std::make_unique<char[]>(roster.StoreLeft));
    roster.StoreNext = roster.Store.back().get();
  }
  std::copy(line.begin(), line.end(), roster.StoreNext);
  roster.Lines.emplace_back(roster.StoreNext, line.size());
  roster.StoreNext += line.size();
  roster.StoreLeft -= line.size();
}

void AddLine(RosterIndex& roster, std::string_view line) {
  StoreLine(roster, line);
  GrowFields(roster, roster.Lines.size());
  IndexField(roster, static_cast<int>(roster.Lines.size() - 1));
}

// Reads the roster once. Its lines stand for the file while it ended cleanly: then every line
// appended at its end reads back as it was written.
void Load(RosterIndex& roster, int channel) {
  OpenText(channel, kRosterName, Mode::Input);
  std::string_view line;
  long matchless = 0;  // lines that can hold no name field with its status
  while (NextLine(channel, line)) {
    StoreLine(roster, line);
    if (line.size() != kField && line.size() != kField + 1) ++matchless;
  }
  roster.Mirrors = EndsCleanly(channel);
  WarnOfLoneLineFeeds(channel);
  if (matchless > 0) {
    Warn(kRosterName, std::to_string(matchless) + (matchless == 1 ? " line is" : " lines are") +
                          " neither 48 nor 49 characters long: such a line matches no user, "
                          "and usermark asks for its status again");
  }
  CloseText(channel);
  roster.Loaded = true;
  if (roster.Mirrors) GrowFields(roster, roster.Lines.size());
}

// Whether a line holds the name. A full 48-character field is held exactly when it is some
// line's first 48 characters; a shorter name, which only a short user-list line gives, is
// looked for line by line.
bool HeldInMemory(const RosterIndex& roster, std::string_view name) {
  if (name.size() == kField)
    return roster.FieldSlots[SlotOf(roster, name, FieldHash(name))].Line != 0;
  for (std::string_view line : roster.Lines) {
    if (Holds(line, name)) return true;
  }
  return false;
}

// A text's first eight bytes from `from` as one number, zero-padded past its end.
std::uint64_t Key(std::string_view text, std::size_t from) {
  if (text.size() >= from + 8) {
    unsigned char bytes[8];
    std::memcpy(bytes, text.data() + from, 8);
    std::uint64_t key = 0;
    for (unsigned char b : bytes) key = key << 8 | b;  // one load; the compiler swaps the bytes
    return key;
  }
  std::uint64_t key = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    key = key << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return key;
}

using SortedLine = RosterIndex::SortedLine;

SortedLine Keyed(std::string_view text, int line) {
  return {Key(text, 0), Key(text, 8), text, line};
}

// Byte order of the texts: the padded heads agree with it wherever they differ.
bool Before(const SortedLine& a, const SortedLine& b) {
  if (a.Head != b.Head) return a.Head < b.Head;
  if (a.Next != b.Next) return a.Next < b.Next;
  return a.Text < b.Text;
}

// The walk over the file itself, for a roster whose end the lines in memory cannot stand for:
// whether a line holds the name, the last line read in `line`.
bool Walk(int channel, std::string_view name, Text& line) {
  OpenText(channel, kRosterName, Mode::Input);
  bool held = false;
  while (!held && !AtEnd(channel)) {
    ReadLine(channel, line);
    held = Holds(line, name);
  }
  CloseText(channel);
  return held;
}

// The byte of a line's 16-byte head at `place` (0 is the first).
unsigned HeadByte(const SortedLine& line, int place) {
  const std::uint64_t half = place < 8 ? line.Head : line.Next;
  return static_cast<unsigned>(half >> (56 - 8 * (place % 8))) & 0xffu;
}

// Puts the lines in text order, equal texts in file order. The lines that begin with a name then
// stand together, from where the name itself would stand. A stable sort by the heads, one byte
// at a time from the last, keeps file order among equal heads; the few lines whose heads agree
// are then put in order by their texts.
void Prepare(RosterIndex& roster) {
  const std::size_t count = roster.Lines.size();
  std::vector<SortedLine> lines(count), moved(count);
  std::vector<std::array<std::size_t, 256>> places(16, std::array<std::size_t, 256>{});
  for (std::size_t i = 0; i < count; ++i) {
    lines[i] = Keyed(roster.Lines[i], static_cast<int>(i));
    for (int place = 0; place < 16; ++place) ++places[place][HeadByte(lines[i], place)];
  }
  for (int place = 15; place >= 0 && count > 0; --place) {
    std::array<std::size_t, 256>& at = places[static_cast<std::size_t>(place)];
    if (at[HeadByte(lines[0], place)] == count) continue;  // the same byte in every head
    std::size_t next = 0;
    for (std::size_t& slot : at) next += std::exchange(slot, next);
    for (const SortedLine& line : lines) moved[at[HeadByte(line, place)]++] = line;
    lines.swap(moved);
  }
  for (auto run = lines.begin(); run != lines.end();) {
    auto same = run + 1;
    while (same != lines.end() && same->Head == run->Head && same->Next == run->Next) ++same;
    if (same - run > 1) std::stable_sort(run, same, Before);
    run = same;
  }
  roster.Sorted = std::move(lines);
  roster.Prepared = true;
}

// Makes, for every power-of-two run of sorted lines, its first line in file order.
void PrepareRuns(RosterIndex& roster) {
  std::vector<int> lines(roster.Sorted.size());
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = roster.Sorted[i].Line;
  roster.FirstIn.push_back(std::move(lines));
  for (std::size_t width = 1; 2 * width <= roster.Sorted.size(); width *= 2) {
    const std::vector<int>& below = roster.FirstIn.back();
    std::vector<int> level(below.size() - width);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width]);
    roster.FirstIn.push_back(std::move(level));
  }
}

// The first line in file order that holds the name, or -1.
int FirstHolding(RosterIndex& roster, std::string_view name) {
  if (!roster.Prepared) Prepare(roster);
  const auto begin =
      std::lower_bound(roster.Sorted.begin(), roster.Sorted.end(), Keyed(name, -1), Before);
  // Mostly a line or two hold the name: look a step, two, four, ... ahead, then halve.
  const auto holds = [name](const SortedLine& entry) { return Holds(entry.Text, name); };
  auto known = begin;  // every line before it holds the name
  std::size_t step = 1;
  while (roster.Sorted.end() - known > static_cast<std::ptrdiff_t>(step) &&
         holds(known[static_cast<std::ptrdiff_t>(step) - 1])) {
    known += static_cast<std::ptrdiff_t>(step);
    step *= 2;
  }
  const auto limit = roster.Sorted.end() - known > static_cast<std::ptrdiff_t>(step)
                         ? known + static_cast<std::ptrdiff_t>(step)
                         : roster.Sorted.end();
  const auto end = std::partition_point(known, limit, holds);
  const std::size_t from = static_cast<std::size_t>(begin - roster.Sorted.begin());
  const std::size_t count = static_cast<std::size_t>(end - begin);
  if (count == 0) return -1;
  // A name is mostly held by a line or two; only a short name held by many needs the runs.
  constexpr std::size_t kFew = 64;
  if (count <= kFew) {
    int first = begin->Line;
    for (auto it = begin; it != end; ++it) first = std::min(first, it->Line);
    return first;
  }
  if (roster.FirstIn.empty()) PrepareRuns(roster);
  std::size_t level = 0;
  while ((std::size_t{2} << level) <= count) ++level;
  const std::vector<int>& firsts = roster.FirstIn[level];
  return std::min(firsts[from], firsts[from + count - (std::size_t{1} << level)]);
}

// The run's roster index, made at its first use.
RosterIndex& IndexOf(Run& run) {
  if (!run.Roster) run.Roster.reset(new RosterIndex);
  return *run.Roster;
}

Text StatusOf(std::string_view line) {
  return Length(line) == 48 ? Text("U") : Right(line, 1);
}

}  // namespace

void SyncRoster(Run& run) {
  RosterIndex& roster = IndexOf(run);
  OpenText(kUserList, run.Config.UserListPath, Mode::Input);
  Text rosterLine;
  ReadLine(kUserList, rosterLine);  // the list's own first line names no user
  bool appending = false;           // the roster is held open for appending while it is mirrored
  std::string_view userLine;
  while (NextLine(kUserList, userLine)) {
    // Columns 12 to 59, as Mid takes them: fewer near the end, none from a short line.
    const std::string_view name =
        userLine.size() < 12 ? std::string_view() : userLine.substr(11, 48);
    if (!roster.Loaded) Load(roster, kRosterChannel);
    if (roster.Mirrors ? HeldInMemory(roster, name) : Walk(kRosterChannel, name, rosterLine)) {
      continue;
    }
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
  WarnOfLoneLineFeeds(kUserList);
  CloseText(kUserList);
}

Text LookUpStatus(Run& run, const Text& name) {
  RosterIndex& roster = IndexOf(run);
  if (!roster.Loaded) Load(roster, kLookUp);
  // A caller the roster does not know is shown as a user without a status.
  if (!roster.Mirrors) {
    Text line;
    return Walk(kLookUp, name, line) ? StatusOf(line) : Text("U");
  }
  const int line = FirstHolding(roster, name);
  return line < 0 ? Text("U") : StatusOf(roster.Lines[static_cast<size_t>(line)]);
}

}  // namespace callstat
