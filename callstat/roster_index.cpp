#include "callstat/roster_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "callstat/roster.h"
#include "toolkit/kernel/threads.h"
#include "toolkit/program/system.h"
#include "toolkit/text/words.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr std::size_t kStoreBlock = 1 << 20;
// The least share of lines that a thread is given of the roster's hashing and ordering, which a
// thread's start and end cost a small part of.
constexpr std::size_t kLinesPerThread = 8192;

std::size_t LineCount(const RosterIndex& roster) {
  return roster.WholeEnds.size() + roster.Later.size();
}

std::string_view LineAt(const RosterIndex& roster, std::size_t line) {
  const std::size_t whole = roster.WholeEnds.size();
  if (line >= whole) return roster.Later[line - whole];
  const std::size_t start = line == 0 ? 0 : roster.WholeEnds[line - 1] + std::size_t{2};
  return {roster.WholeBytes + start, roster.WholeEnds[line] - start};
}

std::string_view FieldOf(std::string_view line) {
  return line.substr(0, kNameField);
}

// The slot where the field stands, or the free slot where it would go.
std::size_t FieldSlot(const RosterIndex& roster, std::string_view field, std::uint64_t hash) {
  return FindSlot(roster.Fields, hash, [&roster, field](std::size_t line) {
    return FieldOf(LineAt(roster, line)) == field;
  });
}

// The line that holds the field as its first 48 bytes, the first in file order, or -1.
long long FieldLine(const RosterIndex& roster, std::string_view field, std::uint64_t hash) {
  return static_cast<long long>(roster.Fields.Slots[FieldSlot(roster, field, hash)].Number) - 1;
}

// The index with every line in it. The first table fits the lines there are; a table too small
// for them grows at once to fit every line the roster has room for, as on a first run, where
// every user is added, it would otherwise grow again and again. The lines that are new to it have
// their slots fetched from memory a few lines ahead.
void IndexAll(RosterIndex& roster) {
  const std::size_t count = LineCount(roster);
  HashTable& fields = roster.Fields;
  if (roster.Indexed == count && !fields.Slots.empty()) return;
  if (fields.Slots.empty()) {
    Reserve(fields, count);
  } else if (SlotsFor(count) > fields.Slots.size()) {
    Reserve(fields, std::max(count, roster.Room));
  }
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = roster.Indexed; i < count; ++i) {
    if (i + kAhead < count)
      __builtin_prefetch(&fields.Slots[HomeSlot(fields, roster.Hashes[i + kAhead])]);
    const std::size_t slot = FieldSlot(roster, FieldOf(LineAt(roster, i)), roster.Hashes[i]);
    if (fields.Slots[slot].Number == 0) PutInSlot(fields, slot, roster.Hashes[i], i);
  }
  roster.Indexed = count;
}

// The two bits of a field's hash among the field bits.
std::array<std::uint32_t, 2> BitsOf(const RosterIndex& roster, std::uint32_t hash) {
  const auto mask = static_cast<std::uint32_t>(roster.FieldBits.size() * 64 - 1);
  return {hash & mask, std::rotl(hash, 16) & mask};
}

void MarkField(RosterIndex& roster, std::uint32_t hash) {
  for (std::uint32_t bit : BitsOf(roster, hash))
    roster.FieldBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Whether a line may begin with the field of this hash.
bool MayBegin(const RosterIndex& roster, std::uint32_t hash) {
  if (roster.FieldBits.empty()) return false;  // there is no line yet
  for (std::uint32_t bit : BitsOf(roster, hash)) {
    if ((roster.FieldBits[bit / 64] >> (bit % 64) & 1) == 0) return false;
  }
  return true;
}

// Words of field bits for this many lines: sixteen bits for each, or more.
std::size_t FieldWordsFor(std::size_t lines) {
  std::size_t words = 256;
  while (words * 64 < 16 * lines) words *= 2;
  return words;
}

// The part of a line's field hash that the roster keeps.
std::uint32_t LineHash(std::string_view line) {
  return TagOf(HashBytes(FieldOf(line)));
}

// Keeps the hash of the next line, and eight field bits or more for each line, so that few fields
// that begin no line find both their bits set. Bits that the lines outgrow are made again at once
// for every line the roster has room for, as the index is.
void HashLine(RosterIndex& roster, std::uint32_t hash) {
  roster.Hashes.push_back(hash);
  if (roster.FieldBits.size() * 64 >= 8 * LineCount(roster)) {
    MarkField(roster, roster.Hashes.back());
    return;
  }
  roster.FieldBits.assign(FieldWordsFor(std::max(LineCount(roster), roster.Room)), 0);
  for (std::uint32_t kept : roster.Hashes) MarkField(roster, kept);
}

void StoreLine(RosterIndex& roster, std::string_view line) {
  if (roster.StoreLeft < line.size()) {
    roster.StoreLeft = std::max(kStoreBlock, line.size());
    roster.Store.emplace_back(new char[roster.StoreLeft]);
    roster.StoreNext = roster.Store.back().get();
  }
  std::copy(line.begin(), line.end(), roster.StoreNext);
  roster.Later.emplace_back(roster.StoreNext, line.size());
  roster.StoreNext += line.size();
  roster.StoreLeft -= line.size();
}

// Every line held again in the store, those shorter than a name field filled out with blanks
// to 48 characters, so that every lookup sees them as the matching rule counts them. The file's
// bytes stay as they were read, for FailWhenCut.
void FillOutShortLines(RosterIndex& roster) {
  std::vector<std::string_view> lines(LineCount(roster));
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = LineAt(roster, i);
  roster.WholeEnds.clear();
  roster.Later.clear();
  std::string filled;
  for (const std::string_view line : lines) {
    if (line.size() >= kNameField) {
      StoreLine(roster, line);
      continue;
    }
    filled.assign(line);
    filled.resize(kNameField, ' ');
    StoreLine(roster, filled);
  }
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

// The length of a line's field without the blanks at its end.
std::uint8_t NamedLength(std::string_view text) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = std::min(text.size(), kNameField);
  for (; end >= 8; end -= 8) {
    const std::uint64_t word = Key(text, end - 8);
    if (word != kBlanks) {
      return static_cast<std::uint8_t>(
          end - static_cast<std::size_t>(std::countr_zero(word ^ kBlanks)) / 8);
    }
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return static_cast<std::uint8_t>(end);
}

// A line's entry in the text order; the texts are never longer than the text limit.
SortedLine Keyed(std::string_view text, std::uint32_t line) {
  return {Key(text, 0), Key(text, 8), line, static_cast<std::uint16_t>(text.size()),
          NamedLength(text)};
}

// Whether the line stands before the probe in byte order of the texts: the padded heads agree with
// that order wherever they differ.
bool Before(const RosterIndex& roster, const SortedLine& line, const SortedLine& probe,
            std::string_view text) {
  if (line.Head != probe.Head) return line.Head < probe.Head;
  if (line.Next != probe.Next) return line.Next < probe.Next;
  return LineAt(roster, line.Line) < text;
}

// Sorts the lines by their heads, one byte at a time from the last; a byte that every head shares
// is passed over. Stable: lines with equal heads keep their order.
void SortBytes(SortedLine* items, SortedLine* spare, std::size_t count) {
  constexpr std::uint64_t SortedLine::*kHalves[] = {&SortedLine::Next, &SortedLine::Head};
  std::array<std::array<std::array<std::size_t, 256>, 8>, 2> counts{};
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t half = 0; half < 2; ++half) {
      for (std::size_t b = 0; b < 8; ++b)
        ++counts[half][b][(items[i].*kHalves[half] >> (8 * b)) & 0xffu];
    }
  }
  SortedLine* from = items;
  SortedLine* to = spare;
  for (std::size_t half = 0; half < 2; ++half) {
    const std::uint64_t SortedLine::*key = kHalves[half];
    for (std::size_t b = 0; b < 8; ++b) {
      std::array<std::size_t, 256>& at = counts[half][b];
      if (at[(from[0].*key >> (8 * b)) & 0xffu] == count) continue;
      std::size_t next = 0;
      for (std::size_t& slot : at) next += std::exchange(slot, next);
      for (std::size_t i = 0; i < count; ++i) to[at[(from[i].*key >> (8 * b)) & 0xffu]++] = from[i];
      std::swap(from, to);
    }
  }
  if (from != items) std::copy(from, from + count, items);
}

// Puts the lines in text order, equal texts in file order. They are first parted by their first
// byte in place, so that each part, about one for each initial of the users' names, is sorted by
// its other bytes within the processor's cache (SortBytes), and then the few lines whose heads
// agree by their texts and places. The parts are shared out among threads, whole, about as many
// lines to each.
void SortLines(const RosterIndex& roster, std::vector<SortedLine>& items) {
  const auto initial = [](const SortedLine& line) {
    return static_cast<std::size_t>(line.Head >> 56);
  };
  std::array<std::size_t, 257> start{};
  for (const SortedLine& line : items) ++start[initial(line) + 1];
  for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
  std::array<std::size_t, 256> next;
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < start[b + 1]) {
      SortedLine& at = items[next[b]];
      const std::size_t to = initial(at);
      if (to == b) {
        ++next[b];
      } else {
        std::swap(at, items[next[to]++]);
      }
    }
  }
  const auto before = [&roster](const SortedLine& a, const SortedLine& b) {
    const std::string_view one = LineAt(roster, a.Line), other = LineAt(roster, b.Line);
    return one != other ? one < other : a.Line < b.Line;
  };
  const std::size_t count = items.size();
  const std::size_t parts = PartsFor(count, kLinesPerThread);
  InThreads(parts, [&](std::size_t part) {
    // The initials whose lines begin within this part's share.
    const std::size_t from = PartStart(count, parts, part), to = PartStart(count, parts, part + 1);
    std::vector<SortedLine> spare;
    for (std::size_t b = 0; b < 256; ++b) {
      const std::size_t size = start[b + 1] - start[b];
      if (start[b] < from || start[b] >= to || size < 2) continue;
      SortedLine* const lines = items.data() + start[b];
      if (spare.size() < size) spare.resize(size);
      SortBytes(lines, spare.data(), size);
      for (SortedLine* run = lines; run != lines + size;) {
        SortedLine* same = run + 1;
        while (same != lines + size && same->Head == run->Head && same->Next == run->Next) ++same;
        if (same - run > 1) std::sort(run, same, before);
        run = same;
      }
    }
  });
}

// How many bytes two neighbouring lines begin with alike, at most 255. The first byte where their
// padded heads differ ends their common start; it stands at the shorter one's end at the latest.
std::uint8_t SharedStart(const RosterIndex& roster, const SortedLine& a, const SortedLine& b) {
  const std::size_t shorter = std::min<std::size_t>({a.Size, b.Size, 255});
  std::size_t alike = 0;
  if (a.Head != b.Head) {
    alike = static_cast<std::size_t>(std::countl_zero(a.Head ^ b.Head)) / 8;
  } else if (a.Next != b.Next) {
    alike = 8 + static_cast<std::size_t>(std::countl_zero(a.Next ^ b.Next)) / 8;
  } else {
    const std::string_view one = LineAt(roster, a.Line), other = LineAt(roster, b.Line);
    alike = static_cast<std::size_t>(
        std::mismatch(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(shorter),
                      other.begin())
            .first -
        one.begin());
  }
  return static_cast<std::uint8_t>(std::min(alike, shorter));
}

// Puts the lines in text order, equal texts in file order: the lines that begin with a name then
// stand together, from where the name itself would stand. Each line's entry, and whether it is
// alone, are made by the threads for their shares of the lines.
void Prepare(RosterIndex& roster) {
  IndexAll(roster);
  const std::size_t count = LineCount(roster);
  std::vector<SortedLine>& sorted = roster.Sorted;
  sorted.resize(count);
  const std::size_t parts = PartsFor(count, kLinesPerThread);
  InThreads(parts, [&roster, &sorted, count, parts](std::size_t part) {
    for (std::size_t i = PartStart(count, parts, part); i < PartStart(count, parts, part + 1); ++i)
      sorted[i] = Keyed(LineAt(roster, i), static_cast<std::uint32_t>(i));
  });
  SortLines(roster, sorted);
  // A line is alone when neither neighbour in the order begins with its field without blanks.
  roster.Alone.resize(count);
  InThreads(parts, [&roster, &sorted, count, parts](std::size_t part) {
    const std::size_t from = PartStart(count, parts, part), to = PartStart(count, parts, part + 1);
    // The bytes the line shares with the one before it.
    std::uint8_t behind = from == 0 ? 0 : SharedStart(roster, sorted[from - 1], sorted[from]);
    for (std::size_t i = from; i < to; ++i) {
      const std::uint8_t after = i + 1 < count ? SharedStart(roster, sorted[i], sorted[i + 1]) : 0;
      const std::uint8_t named = sorted[i].Named;
      roster.Alone[sorted[i].Line] =
          (i == 0 || behind < named) && (i + 1 == count || after < named);
      behind = after;
    }
  });
  roster.Prepared = true;
}

// Makes, for every power-of-two run of sorted lines, its first line in file order.
void PrepareRuns(RosterIndex& roster) {
  std::vector<int> lines(roster.Sorted.size());
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<int>(roster.Sorted[i].Line);
  roster.FirstIn.push_back(std::move(lines));
  for (std::size_t width = 1; 2 * width <= roster.Sorted.size(); width *= 2) {
    const std::vector<int>& below = roster.FirstIn.back();
    std::vector<int> level(below.size() - width);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width]);
    roster.FirstIn.push_back(std::move(level));
  }
}

// A name is mostly a user's field without its trailing blanks, held by that field's line and no
// other: that line, or -1 when there is no such field line or other lines may hold the name.
int AloneInField(const RosterIndex& roster, std::string_view name) {
  if (name.size() > kNameField) return -1;
  std::array<char, kNameField> padded;
  padded.fill(' ');
  std::copy(name.begin(), name.end(), padded.begin());
  const std::string_view field(padded.data(), kNameField);
  const long long found = FieldLine(roster, field, HashBytes(field));
  // The name is the field without some of its trailing blanks, or all of them.
  return found >= 0 && roster.Alone[static_cast<std::size_t>(found)] ? static_cast<int>(found) : -1;
}

// The first line in file order that holds the name, or -1.
int FirstHolding(RosterIndex& roster, std::string_view name) {
  if (roster.Preparing.joinable()) roster.Preparing.join();
  if (!roster.Prepared) Prepare(roster);
  if (const int alone = AloneInField(roster, name); alone >= 0) return alone;
  const auto begin =
      std::lower_bound(roster.Sorted.begin(), roster.Sorted.end(), Keyed(name, 0),
                       [&roster, name](const SortedLine& line, const SortedLine& probe) {
                         return Before(roster, line, probe, name);
                       });
  // Mostly a line or two hold the name: look a step, two, four, ... ahead, then halve.
  const auto holds = [&roster, name](const SortedLine& entry) {
    return Holds(LineAt(roster, entry.Line), name);
  };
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
    std::uint32_t first = begin->Line;
    for (auto it = begin; it != end; ++it) first = std::min(first, it->Line);
    return static_cast<int>(first);
  }
  if (roster.FirstIn.empty()) PrepareRuns(roster);
  std::size_t level = 0;
  while ((std::size_t{2} << level) <= count) ++level;
  const std::vector<int>& firsts = roster.FirstIn[level];
  return std::min(firsts[from], firsts[from + count - (std::size_t{1} << level)]);
}

// HoldsUser for a name that the line after the last one found does not hold. Kept out of line, so
// that the users who stand in the roster's order cost no more than that look.
[[gnu::noinline]] bool HeldAnywhere(RosterIndex& roster, std::string_view name,
                                    std::uint32_t& hash) {
  if (name.size() == kNameField) {
    hash = TagOf(HashBytes(name));
    if (!MayBegin(roster, hash)) return false;
    IndexAll(roster);
    const long long line = FieldLine(roster, name, hash);
    if (line >= 0) roster.NextFound = static_cast<std::size_t>(line) + 1;
    return line >= 0;
  }
  for (std::size_t i = 0; i < LineCount(roster); ++i) {
    if (Holds(LineAt(roster, i), name)) return true;
  }
  hash = LineHash(name);
  return false;
}

}  // namespace

void LoadRoster(RosterIndex& roster, int channel, std::size_t room) {
  OpenText(channel, kRosterName, Mode::Input);
  if (ReadPlainLines(channel, roster.Whole, roster.WholeEnds))
    roster.WholeBytes = BytesOf(roster.Whole);
  std::string_view line;
  while (NextLine(channel, line)) StoreLine(roster, line);
  std::vector<long long> longer;  // the numbers of lines longer than a field and its status
  bool shorter = false;
  for (std::size_t i = 0; i < LineCount(roster); ++i) {
    const std::size_t size = LineAt(roster, i).size();
    if (size > kNameField + 1) longer.push_back(static_cast<long long>(i) + 1);
    shorter = shorter || size < kNameField;
  }
  if (shorter) FillOutShortLines(roster);
  // Only a file that ended cleanly reads back a line appended at its end as it was written.
  roster.Mirrors = EndsCleanly(channel);
  WarnOfLoneLineFeeds(channel);
  if (!longer.empty()) {
    Warn(kRosterName, LongRosterLines(longer));
  }
  CloseText(channel);
  roster.Loaded = true;
  if (!roster.Mirrors) return;
  // Room for the lines to be added, so that the lines and their hashes seldom move; what no line
  // takes is never touched.
  roster.Room = LineCount(roster) + room;
  roster.Later.reserve(roster.Later.size() + room);
  roster.Hashes.reserve(roster.Room);
  // The lines' hashes, made by the threads for their shares of the lines.
  const std::size_t count = LineCount(roster);
  roster.Hashes.resize(count);
  const std::size_t parts = PartsFor(count, kLinesPerThread);
  InThreads(parts, [&roster, count, parts](std::size_t part) {
    for (std::size_t i = PartStart(count, parts, part); i < PartStart(count, parts, part + 1); ++i)
      roster.Hashes[i] = LineHash(LineAt(roster, i));
  });
  roster.FieldBits.assign(FieldWordsFor(count), 0);
  for (const std::uint32_t hash : roster.Hashes) MarkField(roster, hash);
}

bool HoldsUser(RosterIndex& roster, std::string_view name, std::uint32_t& hash) {
  if (name.size() == kNameField && roster.NextFound < LineCount(roster) &&
      FieldOf(LineAt(roster, roster.NextFound)) == name) {
    ++roster.NextFound;
    return true;
  }
  return HeldAnywhere(roster, name, hash);
}

void AddUser(RosterIndex& roster, std::string_view name, std::uint32_t hash) {
  StoreLine(roster, name);
  HashLine(roster, hash);
  if (!name.empty() && name.back() == '\n') roster.Mirrors = false;
}

void PrepareAhead(RosterIndex& roster) {
  // A short roster is put in order in less time than a thread takes to start.
  if (!roster.Loaded || !roster.Mirrors || roster.Prepared || ThreadsInUse() < 2 ||
      LineCount(roster) < 2 * kLinesPerThread)
    return;
  try {
    roster.Preparing = std::jthread([&roster] { Prepare(roster); });
  } catch (const std::system_error&) {
  }
}

std::optional<std::string_view> FirstHolder(RosterIndex& roster, std::string_view name) {
  const int line = FirstHolding(roster, name);
  if (line < 0) return std::nullopt;
  return LineAt(roster, static_cast<std::size_t>(line));
}

void FailWhenCut(const RosterIndex& roster) {
  if (WasCut(roster.Whole)) {
    FatalFileError("Device I/O error", kRosterName,
                   "the file was cut short by another program while callstat read it");
  }
}

}  // namespace callstat
