// The kernels: the code that reads text in bulk, 64 bytes at a time, so that most bytes of a long
// file are looked at once and most lines are never taken one by one.
//
// What a kernel finds. In each block of 64 bytes it makes bit masks of the bytes the line rules
// turn on: CR, LF, byte 0 and character 26 (all of them 26 or less, which is how the line-end
// search finds them), and the first byte of a mark text. From these masks it finds where lines end
// (FindLineByte, IsPlain, MarkLowBytes, for the channels' line reading) and, in PassLines, the line
// starts of a stretch of text and the lines among them that begin with the mark, so that marked
// lines whose key is known (the headers of old calls) are counted and passed over without being
// read one by one.
//
// What it leaves to the exact line rules, and why. A kernel only ever crosses plain text ended by
// CR LF, because every other byte changes what a line is: byte 0 is dropped from a line, a lone LF
// belongs to it (and takes a CR right behind it along), a lone CR ends it, character 26 ends the
// data for good, and a line over the text limit fails the run with "Out of string space". Where
// such a byte stands, or a line grows near the text limit, PassLines stops at the start of that
// line and the channel reads it by the line rules (channels.cpp, TakeLine), which decide alone
// what it is. PassLines also stops at a marked line whose key is not known or whose head is not
// plain text (its reader decides what it is), and a little before the end of the bytes it was
// given, where a line may go on beyond them.
//
// The kernels: "portable" is plain C++ over 64-bit words that any compiler builds and every
// machine runs; "sse2", "avx2" and "avx512" (x86) and "neon" (arm64) make the masks with the
// processor's vector instructions, each in a file of its own compiled for its instruction set
// alone (x86/sse2.cpp, ...; the loop they share is kernel_loop.h, the list kernel_list.h). "none"
// passes no line in bulk and searches for line ends as "portable" does. All give the same answers
// on every machine, big- or little-endian. The kernel in use is the widest this processor runs,
// unless the environment variable CALLSTAT_KERNEL names another that it runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text/hash_table.h"

namespace toolkit {

// The longest head of a marked line that PassLines looks at.
inline constexpr std::size_t kMaxHead = 32;

// The marked lines to pass over: lines that begin with Mark whose key is in Known. A line's key
// is its bytes at the ten offsets KeyAt, all within its first Head bytes, which must be plain
// text (no CR, LF, byte 0 or character 26) for the line to be passed. Ten bytes fit one 64-bit
// key only from an alphabet of 83: the blank to ">" (digits and most signs) and the letters. A
// line with any other byte among its key bytes has no key and is never passed.
struct MarkedLines {
  std::string_view Mark;
  std::array<std::uint8_t, 10> KeyAt{};
  std::size_t Head = 0;              // at least Mark's length, at most kMaxHead
  std::vector<std::uint64_t> Known;  // the keys, in the order they were added
  HashTable KnownIndex;              // the numbers of the keys in Known
};

// The key of the marked line whose first Head bytes stand at `head`: the same for the same key
// bytes on every machine, another for other ones; 0, which is never known, when a key byte lies
// outside the alphabet.
std::uint64_t LineKey(const MarkedLines& marks, const char* head);

// Adds a key to those passed over; a key already known stays once. The table grows as it fills.
void AddKnownKey(MarkedLines& marks, std::uint64_t key);

// Whether marked lines with this key are passed over.
bool IsKnownKey(const MarkedLines& marks, std::uint64_t key);

// Why PassLines stopped where it did.
enum class StopReason {
  Edge,     // near the end of the bytes: the line there may go on beyond them
  Special,  // a line that only the exact line rules can read
  Marked,   // a marked line that is not passed over
};

// What PassLines did: where it stopped (a line start), why, how many known marked lines it
// passed, and the first Head bytes of the last of them.
struct Stretch {
  const char* Stop = nullptr;
  StopReason Why = StopReason::Special;
  long long Passed = 0;
  std::array<char, kMaxHead> LastHead{};
};

// One kernel: its name and what it does. None of them reads outside the bytes it is given.
struct Kernel {
  const char* Name;  // as CALLSTAT_KERNEL names it
  // Whether this processor runs the kernel; asked in a file compiled for no instruction set of its
  // own, as it runs before any kernel is chosen.
  bool (*Runs)();
  // Passes over lines from `from`, a line start, within [from, end), as the contract above says.
  Stretch (*PassLines)(const char* from, const char* end, const MarkedLines& marks);
  // The first byte of [p, e) that ends a run of line text (CR, LF, byte 0, character 26), or e.
  const char* (*FindLineByte)(const char* p, const char* e);
  // Whether the n bytes from p hold no byte of 26 or less, so none that ends a run of line text.
  bool (*IsPlain)(const char* p, std::size_t n);
  // For each of `blocks` blocks of 64 bytes from p, the bits of its bytes of 26 or less (bit i
  // for the block's byte i).
  void (*MarkLowBytes)(const char* p, std::size_t blocks, std::uint64_t* bits);
};

// The kernel in use: the one CALLSTAT_KERNEL names when this processor runs it, else the widest
// this processor runs. Chosen at its first use.
const Kernel& KernelInUse();

// Chooses the kernel by name; false, with the choice unchanged, when the name is unknown or this
// build or processor cannot run it.
bool UseKernel(std::string_view name);

// The names of the kernels this build has and this processor runs, "none" and "portable" first.
std::vector<std::string> KernelsHere();

}  // namespace toolkit
