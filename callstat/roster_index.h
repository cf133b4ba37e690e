// The roster index: "master.usr" read once in the run and kept in memory with the structures that
// answer the roster's matching rule (a line holds a name when it begins with it; the first such
// line in file order counts) without walking the lines for every user and every caller.
//
// How one lookup goes. A caller's name is mostly a user's 48-character field without its trailing
// blanks, and only that field's line begins with it: the name filled out with blanks is looked up
// in the table of fields (open addressing over the fields' hashes), and when the line found is
// alone (no other line begins with its field less the trailing blanks, which its neighbours in
// text order show), that line is the answer. Any other name is looked for in the lines put in text
// order, which is made at the first lookup (a radix sort of their first sixteen bytes, ties put in
// order by text and place; threads share the work by the lines' initials): the lines that begin
// with the name stand together there from where the name itself would stand, found by a binary
// search; steps of one, two, four, ... lines and a halving find where they end, and the answer is
// the first of them in file order: among a few by looking at each, among many by a table of the
// first line of every power-of-two run. No line there means no line holds the name. The users'
// check mostly asks for a whole 48-character field, which a line holds when its first 48 bytes are
// the field: first the line after the last one found, as the roster mostly follows the user list's
// order, then two bits of a filter, which rule out most new users at the cost of one hash, then
// the table of fields. An empty name, which only a user-list line shorter than 12 characters
// gives, is looked for line by line. The lines' hashes are made by threads, each for its share.
// The text order of a long roster is made while the old calls are passed (PrepareAhead), in a
// thread of its own beside those of the call log's pass, so that the first caller of the window
// does not wait for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "callstat/roster.h"
#include "toolkit/channel/channels.h"
#include "toolkit/text/hash_table.h"

namespace callstat {

// The roster's matching rule: a line holds a name when it begins with it, case and blanks
// included. A line shorter than a name field counts as its text filled out with blanks to 48
// characters (an editor may have taken its trailing blanks off).
inline bool Holds(std::string_view rosterLine, std::string_view name) {
  if (rosterLine.size() >= kNameField || name.size() <= rosterLine.size())
    return rosterLine.starts_with(name);
  return name.size() <= kNameField && name.starts_with(rosterLine) &&
         name.find_first_not_of(' ', rosterLine.size()) == std::string_view::npos;
}

// The roster as read once in the run. Made empty with the run; LoadRoster fills it.
struct RosterIndex {
  bool Loaded = false;  // LoadRoster has read the file
  // The lines (LineAt) are exactly those a fresh read of "master.usr" would give: the index may
  // answer for the file. When it is false, the file itself is walked.
  bool Mirrors = false;
  // The lines in file order: first those of a file read whole, kept by where each ends in it, four
  // bytes a line, which leaves the lookups' probes fewer misses of the processor's cache; then
  // those read one by one or added, as views into Store.
  toolkit::WholeFile Whole;
  const char* WholeBytes = nullptr;  // BytesOf(Whole), kept for LineAt, which every look takes
  std::vector<std::uint32_t> WholeEnds;
  std::vector<std::string_view> Later;
  std::size_t Room = 0;                        // lines the roster keeps room for
  std::vector<std::unique_ptr<char[]>> Store;  // the later lines' bytes, in blocks that never move
  char* StoreNext = nullptr;                   // where the next line's bytes go
  std::size_t StoreLeft = 0;                   // room left behind StoreNext
  std::vector<std::uint32_t> Hashes;  // Hashes[line]: the low half of its first 48 bytes' hash
  // Two bits set for each line's hash: a field with either bit clear begins no line, which spares
  // the index a look for most new users.
  std::vector<std::uint64_t> FieldBits;
  // The lines by their first 48 bytes, the first line in file order for each; the lines from
  // Indexed on are not in it yet.
  toolkit::HashTable Fields;
  std::size_t Indexed = 0;
  std::size_t NextFound = 0;  // the line after the last one that held a user's field
  // A line in the text order: its first sixteen bytes, zero-padded, which decide most
  // comparisons; which line it is, its length, and that of its field without trailing blanks.
  struct SortedLine {
    std::uint64_t Head, Next;
    std::uint32_t Line;
    std::uint16_t Size;
    std::uint8_t Named;
  };
  // Every line in byte order of its text, equal texts in file order; made at the first lookup.
  std::vector<SortedLine> Sorted;
  // Alone[line]: no other line begins with the line's field without its trailing blanks.
  std::vector<std::uint8_t> Alone;
  bool Prepared = false;
  std::vector<std::vector<int>> FirstIn;  // FirstIn[k][i]: first line among Sorted[i, i + 2^k)
  // The thread that makes the text order ahead (PrepareAhead), until the first lookup waits for
  // it; the index's end waits for it too. A run that looks up no caller ends without waiting: the
  // order only reads the index, and ends with the program. Declared last, so that it ends before
  // what it uses.
  std::jthread Preparing;
};

// Reads "master.usr" on the closed `channel` into the index and closes it again; while the file
// ended cleanly, the index mirrors it and keeps room for `room` lines more. A line shorter than
// 48 characters is held filled out with blanks to 48, as the matching rule counts it. Warns, as
// every reader of the roster does, of lines ended by LF alone and of lines longer than 49
// characters, by their numbers. Fails as OpenText and ReadLine do.
void LoadRoster(RosterIndex& roster, int channel, std::size_t room);

// Whether a line holds the user's name, a field of at most 48 characters from the user list; the
// index must mirror the file. When no line holds it, `hash` is what AddUser needs of the name.
bool HoldsUser(RosterIndex& roster, std::string_view name, std::uint32_t& hash);

// Adds the line just written at the file's end for a user that no line held, `hash` as HoldsUser
// gave it. A name ending in a line feed runs on into the next line when read back: the index then
// no longer mirrors the file.
void AddUser(RosterIndex& roster, std::string_view name, std::uint32_t hash);

// Starts making the lines' text order, which the first FirstHolder otherwise makes, in a thread of
// its own, for a long roster that mirrors the file and when the run has threads to spare; the
// index must not change after it. Where no thread can be started, FirstHolder makes it as before.
void PrepareAhead(RosterIndex& roster);

// The first line in file order that holds the name, or none; the index must mirror the file.
std::optional<std::string_view> FirstHolder(RosterIndex& roster, std::string_view name);

// Ends the run with "Device I/O error" when another program cut "master.usr" short while the
// index saw it through a view: the lines read of it since cannot be trusted.
void FailWhenCut(const RosterIndex& roster);

}  // namespace callstat
