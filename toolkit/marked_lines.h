// Passing over lines in bulk. PassLines crosses a stretch of bytes that begins at a line start
// and finds, 64 bytes at a time with the processor's vector instructions, the starts of the lines
// that begin with a mark text; a marked line whose key (a few bytes of its head) is known is
// passed over and counted, and the head of the last one is kept. It passes only plain text ended
// by CR LF and leaves the rest to the exact line rules, because those bytes change what a line is:
// byte 0 is dropped from it, a lone LF belongs to it, a lone CR ends it, character 26 ends the
// data, and a line near the text limit may fail. So it stops at the start of the first line that
// holds such a byte or is that long, at a marked line whose key is not known or whose head is not
// plain text (its reader decides), and a little before the end of the bytes it was given, where a
// line may go on beyond them. The stretch is scanned with SSE2, AVX2 or AVX-512, the widest this
// processor has unless CALLSTAT_KERNEL names one ("sse2", "avx2", "avx512", or "none" to leave
// every line to the line rules).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace toolkit {

// The longest head of a marked line that PassLines looks at.
inline constexpr std::size_t kMaxHead = 32;

// The marked lines to pass over: lines that begin with Mark whose key is in Known. A line's key
// is its bytes at the eight offsets KeyAt, all within its first Head bytes, which must be plain
// text (no CR, LF, byte 0 or character 26) for the line to be passed.
struct MarkedLines {
  std::string_view Mark;
  std::array<std::uint8_t, 8> KeyAt{};
  std::size_t Head = 0;              // at least Mark's length, at most kMaxHead
  std::vector<std::uint64_t> Known;  // open addressing, a power of two of slots; 0 is empty
  std::size_t KnownCount = 0;
};

// The key of the marked line whose first Head bytes stand at `head`.
std::uint64_t LineKey(const MarkedLines& marks, const char* head);

// Adds a key to those passed over; a key already known stays once.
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

// Passes over lines from `from`, a line start, within [from, end), as the contract above says.
// Never reads outside [from, end).
Stretch PassLines(const char* from, const char* end, const MarkedLines& marks);

// Chooses the kernel by name ("none", "sse2", "avx2", "avx512"); false, with the choice
// unchanged, when the name is unknown or this processor or platform cannot run it.
bool UseKernel(std::string_view name);

// The name of the kernel PassLines uses.
const char* KernelInUse();

}  // namespace toolkit
