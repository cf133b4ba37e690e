// The loop of every kernel, written once. The kernels differ only in how the masks of a block of
// 64 bytes are made: each kernel file defines a block step and makes its Kernel with KernelOf,
//
//   struct Step {
//     static Masks Of(const char* p, char mark);  // CR, LF, byte 0 or 26, mark: bit i for p[i]
//     static std::uint64_t Low(const char* p);    // bit i set when p[i] is 26 or less
//   };
//
// Included by the kernel files alone. Everything here has internal linkage, so that each file's
// copy is compiled for that file's instruction set only and never stands in for another's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/kernel/kernel.h"
#include "toolkit/text/text.h"
#include "toolkit/text/words.h"

namespace toolkit {
namespace {

// The bytes of one 64-byte block that matter, one bit per byte: bit i stands for the block's
// byte i, on every machine.
struct Masks {
  std::uint64_t Cr, Lf, Bad;  // CR; LF; byte 0 or character 26
  std::uint64_t Mark;         // bytes that may be the mark's first byte (each is tested again)
};

// A line this close to the text limit is left to the line rules, which fail it when it is over.
constexpr std::ptrdiff_t kLongLine = kTextLimit - 256;

// How far ahead of the block in hand the pass asks for the bytes: the processor's own fetching
// ahead stops at every page of a mapped file, whose pages lie anywhere in memory. A request for
// bytes beyond the stretch reads nothing and fails nothing.
constexpr std::ptrdiff_t kAhead = 1024;

// Bytes that end a run of plain line text.
constexpr std::array<bool, 256> kEndsText = [] {
  std::array<bool, 256> t{};
  t[0] = t[10] = t[13] = t[26] = true;
  return t;
}();

inline std::uint64_t Below(int bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

inline int LowestBit(std::uint64_t bits) {
  return __builtin_ctzll(bits);
}

// Eight bytes in one word, tested all at once: each test gives the high bit of every byte that
// passes it, exactly (no carry runs from one byte into the next).
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;

inline std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & ~kHigh) + ~kHigh) | word) & kHigh;
}

inline std::uint64_t BytesEqual(std::uint64_t word, char c) {
  return ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(c)));
}

// The bytes of 26 or less: below 27 once the high bit is cleared, and without it.
inline std::uint64_t LowBytes(std::uint64_t word) {
  return ~(((word & ~kHigh) + kOnes * (0x80 - 27)) | word) & kHigh;
}

// The high bits of a word read by LittleWord as eight bits, byte i to bit i: the multiplication
// moves each one to its place in the top byte, and no two of them meet on the way.
inline std::uint64_t GatherHighBits(std::uint64_t high) {
  return ((high >> 7) * 0x0102040810204080) >> 56;
}

// The first byte of [p, e), fewer than 64 bytes, that ends a run of line text, or e: a word at
// a time, then byte by byte.
inline const char* FindInWords(const char* p, const char* e) {
  for (; e - p >= 8; p += 8) {
    for (std::uint64_t low = LowBytes(LittleWord(p)); low != 0; low &= low - 1) {
      const char* at = p + LowestBit(low) / 8;
      if (kEndsText[static_cast<unsigned char>(*at)]) return at;
    }
  }
  while (p < e && !kEndsText[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Whether the n bytes from p, fewer than 64, hold no byte of 26 or less.
inline bool WordsArePlain(const char* p, std::size_t n) {
  if (n < 8) return LowBytes(LittleWordPart(p, n) | ~Below(static_cast<int>(8 * n))) == 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (LowBytes(LittleWord(p + i)) != 0) return false;
  }
  return LowBytes(LittleWord(p + n - 8)) == 0;  // the last eight, which may overlap those before
}

// A line's first 32 bytes as four words, or only its key bytes with the others 0. Only ever
// compared whole, so the order of the bytes in a word does not matter.
using HeadWords = std::array<std::uint64_t, 4>;

inline HeadWords LoadHead(const char* line) {
  HeadWords words;
  std::memcpy(words.data(), line, sizeof words);
  return words;
}

// Bytes 0xff at the offsets of the key, 0 elsewhere.
inline HeadWords KeyMaskOf(const MarkedLines& marks) {
  std::array<unsigned char, 32> mask{};
  for (const std::uint8_t at : marks.KeyAt) {
    if (at < mask.size()) mask[at] = 0xff;
  }
  HeadWords words;
  std::memcpy(words.data(), mask.data(), sizeof words);
  return words;
}

// One pass over a stretch, block by block: the line in hand and the marked lines passed. A marked
// line is counted when its start is met and taken back when its line turns out not to be plain.
struct Pass {
  const MarkedLines& Marks;
  const char* LineStart = nullptr;
  const char* Mark =
      nullptr;  // the mark's bytes, and the first eight of them as a word with its mask
  std::size_t MarkSize = 0;
  std::uint64_t MarkWord = 0, MarkMask = 0;
  const char* Last = nullptr;  // the last marked line passed, and the one before it
  const char* BeforeLast = nullptr;
  long long Passed = 0;
  std::uint64_t CarryLf = 1;  // the stretch begins at a line start
  std::uint64_t CarryCr = 0;
  // The key bytes of the last marked line whose key was found known; a plain head holds no byte
  // 0, so none matches them at first.
  HeadWords KeyMask{};
  HeadWords LastKey{};
};

inline Pass StartPass(const MarkedLines& marks, const char* from) {
  Pass pass{marks, from, marks.Mark.data(), marks.Mark.size()};
  const std::size_t n = pass.MarkSize < 8 ? pass.MarkSize : 8;
  std::memcpy(&pass.MarkWord, pass.Mark, n);
  std::memset(&pass.MarkMask, 0xff, n);
  pass.KeyMask = KeyMaskOf(marks);
  return pass;
}

// Whether the line begins with the mark: its first eight bytes with one load.
inline bool BeginsWithMark(const Pass& pass, const char* line) {
  std::uint64_t head;
  std::memcpy(&head, line, 8);
  return ((head ^ pass.MarkWord) & pass.MarkMask) == 0 &&
         (pass.MarkSize <= 8 || std::memcmp(line + 8, pass.Mark + 8, pass.MarkSize - 8) == 0);
}

// Whether the `head` bytes (at most 32) of the line at bit `at` of the block are plain: no CR, LF,
// byte 0 or character 26 among them, as the masks of the block and of the next one say.
inline bool HeadIsPlain(const Masks& block, const Masks& next, int at, std::size_t head) {
  const std::uint64_t here = (block.Cr | block.Lf | block.Bad) >> at;
  const std::uint64_t after = at == 0 ? 0 : (next.Cr | next.Lf | next.Bad) << (64 - at);
  return ((here | after) & Below(static_cast<int>(head))) == 0;
}

// Whether a line's key bytes are those of the last known key.
inline bool SameKey(const Pass& pass, const HeadWords& head, HeadWords& key) {
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = head[i] & pass.KeyMask[i];
    differ |= key[i] ^ pass.LastKey[i];
  }
  return differ == 0;
}

inline Stretch Finish(Pass& pass, const char* stop, StopReason why) {
  if (pass.Last == stop) {  // the marked line in hand is not plain after all
    pass.Last = pass.BeforeLast;
    --pass.Passed;
  }
  Stretch result;
  result.Stop = stop;
  result.Why = why;
  result.Passed = pass.Passed;
  if (pass.Passed > 0) std::memcpy(result.LastHead.data(), pass.Last, pass.Marks.Head);
  return result;
}

// Takes the block at `p` with its masks and those of the next block, which a marked line's head
// may reach into. False when the pass stops in it, with the result in `stop`.
inline bool TakeBlock(Pass& pass, const char* p, const Masks& m, const Masks& next, Stretch& stop) {
  // Where LF and "the byte before is CR" differ there is a lone LF, or the byte after a lone CR;
  // a CR that ends the block is judged by the next block's first byte.
  const std::uint64_t afterCr = (m.Cr << 1) | pass.CarryCr;
  const std::uint64_t special = m.Bad | (m.Lf ^ afterCr);
  const std::uint64_t starts = (m.Lf << 1) | pass.CarryLf;
  std::uint64_t marked = starts & m.Mark;
  int limit = 64;
  if (special != 0) {
    limit = LowestBit(special);
    marked &= Below(limit);
  }
  while (marked != 0) {
    const int at = LowestBit(marked);
    marked &= marked - 1;
    const char* line = p + at;
    if (!BeginsWithMark(pass, line)) continue;
    if (!HeadIsPlain(m, next, at, pass.Marks.Head)) {
      stop = Finish(pass, line, StopReason::Marked);
      return false;
    }
    // Marked lines mostly repeat the last one's key: its bytes are compared before it is made.
    HeadWords key;
    if (!SameKey(pass, LoadHead(line), key)) {
      if (!IsKnownKey(pass.Marks, LineKey(pass.Marks, line))) {
        stop = Finish(pass, line, StopReason::Marked);
        return false;
      }
      pass.LastKey = key;
    }
    pass.BeforeLast = pass.Last;
    pass.Last = line;
    ++pass.Passed;
  }
  if (special != 0) {
    // The line that holds the byte; the byte after a lone CR is never a line start.
    const std::uint64_t before = starts & Below(limit + 1);
    const char* line = before != 0 ? p + 63 - __builtin_clzll(before) : pass.LineStart;
    stop = Finish(pass, line, StopReason::Special);
    return false;
  }
  // Only a line that began before the block can have grown near the text limit in it.
  if (starts != 0) {
    pass.LineStart = p + 63 - __builtin_clzll(starts);
  } else if (p + 64 - pass.LineStart > kLongLine) {
    stop = Finish(pass, pass.LineStart, StopReason::Special);
    return false;
  }
  pass.CarryLf = m.Lf >> 63;
  pass.CarryCr = m.Cr >> 63;
  return true;
}

// PassLines: whole blocks while 64 bytes more lie within the stretch, for the next block's masks;
// then it stops at the line in hand, which is plain unless a lone CR ends the last block.
template <class Step>
Stretch PassLinesWith(const char* from, const char* end, const MarkedLines& marks) {
  Pass pass = StartPass(marks, from);
  if (end - from < 128) return Finish(pass, from, StopReason::Edge);
  const char mark = pass.Mark[0];
  Masks masks = Step::Of(from, mark);
  const char* p = from;
  Stretch stop;
  for (; end - p >= 128; p += 64) {
    __builtin_prefetch(p + kAhead);
    const Masks next = Step::Of(p + 64, mark);
    if (!TakeBlock(pass, p, masks, next, stop)) return stop;
    masks = next;
  }
  const bool loneCr = pass.CarryCr != 0 && *p != '\n';
  return Finish(pass, pass.LineStart, loneCr ? StopReason::Special : StopReason::Edge);
}

template <class Step>
const char* FindLineByteWith(const char* p, const char* e) {
  for (; e - p >= 64; p += 64) {
    for (std::uint64_t low = Step::Low(p); low != 0; low &= low - 1) {
      const char* at = p + LowestBit(low);
      if (kEndsText[static_cast<unsigned char>(*at)]) return at;
    }
  }
  return FindInWords(p, e);
}

template <class Step>
bool IsPlainWith(const char* p, std::size_t n) {
  if (n < 64) return WordsArePlain(p, n);
  for (std::size_t i = 0; i + 64 < n; i += 64) {
    if (Step::Low(p + i) != 0) return false;
  }
  return Step::Low(p + n - 64) == 0;  // the last 64, which may overlap those before
}

template <class Step>
void MarkLowBytesWith(const char* p, std::size_t blocks, std::uint64_t* bits) {
  for (std::size_t b = 0; b < blocks; ++b, p += 64) bits[b] = Step::Low(p);
}

// The kernel of that name whose masks Step makes; `runs` says whether this processor runs it.
template <class Step>
constexpr Kernel KernelOf(const char* name, bool (*runs)()) {
  return {name,
          runs,
          &PassLinesWith<Step>,
          &FindLineByteWith<Step>,
          &IsPlainWith<Step>,
          &MarkLowBytesWith<Step>};
}

}  // namespace
}  // namespace toolkit
