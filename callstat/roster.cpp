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
  // Open addressing over the lines' first 48 bytes; a slot keeps the high half of its field's
  // hash, so that a probe compares texts only when the hashes agree.
  struct FieldSlot {
    std::uint32_t Hash;
    std::int32_t Line;  // line + 1, or 0 for an empty slot
  };
  std::vector<FieldSlot> FieldSlots;
  std::size_t NextFound = 0;  // the line after the last one that held a user's field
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

std::uint32_t HashTag(std::size_t hash) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
}

// The slot where the field stands, or the empty slot where it would go.
std::size_t SlotOf(const RosterIndex& roster, std::string_view field, std::size_t hash) {
  const std::size_t mask = roster.FieldSlots.size() - 1;
  const std::uint32_t tag = HashTag(hash);
  std::size_t slot = hash & mask;
  for (;;) {
    const RosterIndex::FieldSlot& at = roster.FieldSlots[slot];
    if (at.Line == 0 ||
        (at.Hash == tag && FieldOf(roster.Lines[static_cast<std::size_t>(at.Line - 1)]) == field)) {
      return slot;
    }
    slot = (slot + 1) & mask;
  }
}

void IndexField(RosterIndex& roster, std::size_t line, std::size_t hash) {
  RosterIndex::FieldSlot& slot =
      roster.FieldSlots[SlotOf(roster, FieldOf(roster.Lines[line]), hash)];
  if (slot.Line == 0) slot = {HashTag(hash), static_cast<std::int32_t>(line + 1)};
}

// Room for at least twice as many fields as lines, so that a probe stays short. The hashes are
// worked out first, so that each line's slot can be fetched from memory a few lines ahead.
void GrowFields(RosterIndex& roster, std::size_t lines) {
  if (roster.FieldSlots.size() >= 2 * lines && !roster.FieldSlots.empty()) return;
  std::size_t size = 1024;
  while (size < 2 * lines) size *= 2;
  roster.FieldSlots.assign(size, {0, 0});
  std::vector<std::size_t> hashes(roster.Lines.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) hashes[i] = FieldHash(FieldOf(roster.Lines[i]));
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (i + kAhead < hashes.size())
      __builtin_prefetch(&roster.FieldSlots[hashes[i + kAhead] & (size - 1)]);
    IndexField(roster, i, hashes[i]);
  }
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
  IndexField(roster, roster.Lines.size() - 1, FieldHash(FieldOf(line)));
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
// line's first 48 characters: the roster was made from the user list, so the two mostly stand
// in the same order, and the line after the last one found is tried before the table. A shorter
// name, which only a short user-list line gives, is looked for line by line.
bool HeldInMemory(RosterIndex& roster, std::string_view name) {
  if (name.size() == kField) {
    if (roster.NextFound < roster.Lines.size() && FieldOf(roster.Lines[roster.NextFound]) == name) {
      ++roster.NextFound;
      return true;
    }
    const std::int32_t line = roster.FieldSlots[SlotOf(roster, name, FieldHash(name))].Line;
    if (line != 0) roster.NextFound = static_cast<std::size_t>(line);
    return line != 0;
  }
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

// A line in the making of the sorted order: half of its head, and which line it is.
struct Ranked {
  std::uint64_t Key;
  std::uint32_t Line;
};

// A stable sort by the keys, one byte at a time from the last; a byte that every key shares is
// passed over.
void SortByKey(std::vector<Ranked>& items, std::vector<Ranked>& spare) {
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const Ranked& item : items) {
    for (std::size_t b = 0; b < 8; ++b) ++counts[b][(item.Key >> (8 * b)) & 0xffu];
  }
  for (std::size_t b = 0; b < 8; ++b) {
    std::array<std::size_t, 256>& at = counts[b];
    if (at[(items[0].Key >> (8 * b)) & 0xffu] == items.size()) continue;
    std::size_t next = 0;
    for (std::size_t& slot : at) next += std::exchange(slot, next);
    for (const Ranked& item : items) spare[at[(item.Key >> (8 * b)) & 0xffu]++] = item;
    items.swap(spare);
  }
}

// Puts the lines in text order, equal texts in file order. The lines that begin with a name then
// stand together, from where the name itself would stand. Sorted stably by the second eight
// bytes of the heads and then by the first, the lines keep file order among equal heads; the
// few lines whose heads agree are then put in order by their texts.
void Prepare(RosterIndex& roster) {
  const std::size_t count = roster.Lines.size();
  std::vector<std::uint64_t> heads(count);
  std::vector<Ranked> ranked(count), spare(count);
  for (std::size_t i = 0; i < count; ++i) {
    heads[i] = Key(roster.Lines[i], 0);
    ranked[i] = {Key(roster.Lines[i], 8), static_cast<std::uint32_t>(i)};
  }
  roster.Sorted.reserve(count);
  if (count > 0) {
    SortByKey(ranked, spare);
    for (Ranked& r : ranked) std::swap(r.Key, heads[r.Line]);  // heads[] now the second halves
    SortByKey(ranked, spare);
  }
  for (const Ranked& r : ranked) {
    roster.Sorted.push_back({r.Key, heads[r.Line], roster.Lines[r.Line], static_cast<int>(r.Line)});
  }
  for (auto run = roster.Sorted.begin(); run != roster.Sorted.end();) {
    auto same = run + 1;
    while (same != roster.Sorted.end() && same->Head == run->Head && same->Next == run->Next)
      ++same;
    if (same - run > 1) std::stable_sort(run, same, Before);
    run = same;
  }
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
