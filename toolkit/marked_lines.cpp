#include "toolkit/marked_lines.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "toolkit/platform.h"
#include "toolkit/text.h"

namespace toolkit {
namespace {

// The bytes of one 64-byte block that matter, one bit per byte.
struct Masks {
  std::uint64_t Cr, Lf, Bad, Mark;  // CR; LF; byte 0 or character 26; the mark's first byte
};

// A line this close to the text limit is left to the line rules, which fail it when it is over.
constexpr std::ptrdiff_t kLongLine = kTextLimit - 256;

// How far ahead of the block in hand the kernels ask for the bytes: the processor's own fetching
// ahead stops at every page of a mapped file, whose pages lie anywhere in memory. A request for
// bytes beyond the stretch reads nothing and fails nothing.
constexpr std::ptrdiff_t kAhead = 1024;

// The mark's first bytes, up to eight, as one word and the mask of the bytes it has: a line start
// is tested against the mark with one load.
struct MarkWord {
  std::uint64_t Bytes = 0, Mask = 0;
};

MarkWord WordOf(std::string_view mark) {
  MarkWord word;
  const std::size_t n = std::min<std::size_t>(mark.size(), 8);
  std::memcpy(&word.Bytes, mark.data(), n);
  std::memset(&word.Mask, 0xff, n);
  return word;
}

[[gnu::always_inline]] inline bool BeginsWithMark(const char* line, const MarkWord& word,
                                                  std::string_view mark) {
  std::uint64_t head;
  std::memcpy(&head, line, 8);
  return ((head ^ word.Bytes) & word.Mask) == 0 &&
         (mark.size() <= 8 || std::memcmp(line + 8, mark.data() + 8, mark.size() - 8) == 0);
}

// Written out byte by byte: the kernels take a key for every marked line they pass.
[[gnu::always_inline]] inline std::uint64_t KeyOf(const MarkedLines& marks, const char* head) {
  const auto at = [&marks, head](std::size_t i) -> std::uint64_t {
    return static_cast<unsigned char>(head[marks.KeyAt[i]]);
  };
  return at(0) << 56 | at(1) << 48 | at(2) << 40 | at(3) << 32 | at(4) << 24 | at(5) << 16 |
         at(6) << 8 | at(7);
}

// A line's first 32 bytes, or only the bytes of its key with the others 0, in two halves.
struct HeadBytes {
  __m128i Low, High;
};

// Bytes 0xff at the offsets of the key, 0 elsewhere.
HeadBytes KeyMaskOf(const MarkedLines& marks) {
  alignas(16) std::array<std::uint8_t, 32> mask{};
  for (const std::uint8_t at : marks.KeyAt) {
    if (at < mask.size()) mask[at] = 0xff;
  }
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(mask.data())),
          _mm_load_si128(reinterpret_cast<const __m128i*>(mask.data() + 16))};
}

// One pass over a stretch, block by block: the line in hand and the marked lines passed. A marked
// line is counted when its start is met and taken back when its line turns out not to be plain.
struct Walk {
  const MarkedLines& Marks;
  const char* LineStart;
  MarkWord Word = WordOf(Marks.Mark);
  const char* Last = nullptr;  // the last marked line passed, and the one before it
  const char* BeforeLast = nullptr;
  long long Passed = 0;
  std::uint64_t CarryLf = 1;  // the stretch begins at a line start
  std::uint64_t CarryCr = 0;
  // The key bytes of the last marked line whose key was found known; a plain head holds no byte
  // 0, so none matches them at first.
  HeadBytes KeyMask = KeyMaskOf(Marks);
  HeadBytes LastKey{_mm_setzero_si128(), _mm_setzero_si128()};
};

Stretch Finish(Walk& w, const char* stop, StopReason why) {
  if (w.Last == stop) {  // the marked line in hand is not plain after all
    w.Last = w.BeforeLast;
    --w.Passed;
  }
  Stretch result;
  result.Stop = stop;
  result.Why = why;
  result.Passed = w.Passed;
  if (w.Passed > 0) std::memcpy(result.LastHead.data(), w.Last, w.Marks.Head);
  return result;
}

std::uint64_t Below(int bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The 32 bytes from `line` on, in two loads of 16 bytes, which every kernel can run.
[[gnu::always_inline]] inline HeadBytes LoadHead(const char* line) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16))};
}

// Whether the first `head` bytes (at most 32) of a line are plain: no CR, LF, byte 0 or
// character 26.
[[gnu::always_inline]] inline bool HeadIsPlain(const HeadBytes& bytes, std::size_t head) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128(),
                end = _mm_set1_epi8(26);
  const auto special = [&](__m128i v) {
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    const __m128i bad = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, end));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, bad))));
  };
  return ((special(bytes.Low) | special(bytes.High) << 16) & Below(static_cast<int>(head))) == 0;
}

// Whether two lines' key bytes, masked, are the same.
[[gnu::always_inline]] inline bool SameKey(const HeadBytes& a, const HeadBytes& b) {
  const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(a.Low, b.Low), _mm_cmpeq_epi8(a.High, b.High));
  return _mm_movemask_epi8(same) == 0xffff;
}

// Takes the block at `p` with the masks of its bytes. False when the pass stops in it, with the
// result in `stop`.
[[gnu::always_inline]] inline bool Block(Walk& w, const char* p, const Masks& m, Stretch& stop) {
  // Where LF and "the byte before is CR" differ there is a lone LF, or the byte after a lone CR;
  // a CR that ends the block is judged by the next block's first byte.
  const std::uint64_t afterCr = (m.Cr << 1) | w.CarryCr;
  const std::uint64_t special = m.Bad | (m.Lf ^ afterCr);
  const std::uint64_t starts = (m.Lf << 1) | w.CarryLf;
  std::uint64_t marked = starts & m.Mark;
  int limit = 64;
  if (special != 0) {
    limit = __builtin_ctzll(special);
    marked &= Below(limit);
  }
  while (marked != 0) {
    const int at = __builtin_ctzll(marked);
    marked &= marked - 1;
    const char* line = p + at;
    if (!BeginsWithMark(line, w.Word, w.Marks.Mark)) continue;
    const HeadBytes head = LoadHead(line);
    if (!HeadIsPlain(head, w.Marks.Head)) {
      stop = Finish(w, line, StopReason::Marked);
      return false;
    }
    // Marked lines mostly repeat the last one's key: its bytes are compared before it is made.
    const HeadBytes key = {_mm_and_si128(head.Low, w.KeyMask.Low),
                           _mm_and_si128(head.High, w.KeyMask.High)};
    if (!SameKey(key, w.LastKey)) {
      if (!IsKnownKey(w.Marks, KeyOf(w.Marks, line))) {
        stop = Finish(w, line, StopReason::Marked);
        return false;
      }
      w.LastKey = key;
    }
    w.BeforeLast = w.Last;
    w.Last = line;
    ++w.Passed;
  }
  if (special != 0) {
    // The line that holds the byte; the byte after a lone CR is never a line start.
    const std::uint64_t before = starts & Below(limit + 1);
    const char* line = before != 0 ? p + 63 - __builtin_clzll(before) : w.LineStart;
    stop = Finish(w, line, StopReason::Special);
    return false;
  }
  // Only a line that began before the block can have grown near the text limit in it.
  if (starts != 0) {
    w.LineStart = p + 63 - __builtin_clzll(starts);
  } else if (p + 64 - w.LineStart > kLongLine) {
    stop = Finish(w, w.LineStart, StopReason::Special);
    return false;
  }
  w.CarryLf = m.Lf >> 63;
  w.CarryCr = m.Cr >> 63;
  return true;
}

// Where a kernel stops when the blocks it walks are done, `next` being the byte behind them: at
// the line in hand, which is plain unless a lone CR ends the last block.
Stretch AtEdge(Walk& w, const char* next) {
  const bool loneCr = w.CarryCr != 0 && *next != '\n';
  return Finish(w, w.LineStart, loneCr ? StopReason::Special : StopReason::Edge);
}

// A movemask's bits placed at bit `at` of a block's mask.
std::uint64_t Bits(int movemask, int at) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask)) << at;
}

// Each kernel walks whole blocks while 64 bytes more lie within the stretch: a marked line's head
// may reach into them.
Masks MasksSse2(const char* p, char mark) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128(),
                end = _mm_set1_epi8(26), first = _mm_set1_epi8(mark);
  Masks m{0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const int at = 16 * i;
    m.Cr |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)), at);
    m.Lf |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)), at);
    m.Bad |=
        Bits(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, end))), at);
    m.Mark |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)), at);
  }
  return m;
}

Stretch PassSse2(const char* from, const char* end, const MarkedLines& marks) {
  Walk w{marks, from};
  Stretch stop;
  const char mark = marks.Mark[0];
  if (end - from < 128) return Finish(w, w.LineStart, StopReason::Edge);
  const char* p = from;
  for (; end - p >= 128; p += 64) {
    __builtin_prefetch(p + kAhead);
    if (!Block(w, p, MasksSse2(p, mark), stop)) return stop;
  }
  return AtEdge(w, p);
}

[[gnu::target("avx2")]] inline Masks MasksAvx2(const char* p, char mark) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'),
                zero = _mm256_setzero_si256(), end = _mm256_set1_epi8(26),
                first = _mm256_set1_epi8(mark);
  Masks m{0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const int at = 32 * i;
    m.Cr |= Bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)), at);
    m.Lf |= Bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)), at);
    m.Bad |= Bits(_mm256_movemask_epi8(
                      _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, end))),
                  at);
    m.Mark |= Bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, first)), at);
  }
  return m;
}

[[gnu::target("avx2")]] Stretch PassAvx2(const char* from, const char* end,
                                         const MarkedLines& marks) {
  Walk w{marks, from};
  Stretch stop;
  const char mark = marks.Mark[0];
  if (end - from < 128) return Finish(w, w.LineStart, StopReason::Edge);
  const char* p = from;
  for (; end - p >= 128; p += 64) {
    __builtin_prefetch(p + kAhead);
    if (!Block(w, p, MasksAvx2(p, mark), stop)) return stop;
  }
  return AtEdge(w, p);
}

[[gnu::target("avx512f,avx512bw")]] inline Masks MasksAvx512(const char* p, char mark) {
  const __m512i v = _mm512_loadu_si512(p);
  return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')),
          _mm512_cmpeq_epi8_mask(v, _mm512_setzero_si512()) |
              _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(26)),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(mark))};
}

[[gnu::target("avx512f,avx512bw")]] Stretch PassAvx512(const char* from, const char* end,
                                                       const MarkedLines& marks) {
  Walk w{marks, from};
  Stretch stop;
  const char mark = marks.Mark[0];
  if (end - from < 128) return Finish(w, w.LineStart, StopReason::Edge);
  const char* p = from;
  for (; end - p >= 128; p += 64) {
    __builtin_prefetch(p + kAhead);
    if (!Block(w, p, MasksAvx512(p, mark), stop)) return stop;
  }
  return AtEdge(w, p);
}

enum class Kernel { None, Sse2, Avx2, Avx512 };

constexpr std::array<const char*, 4> kKernelNames = {"none", "sse2", "avx2", "avx512"};

bool CanRun(Kernel kernel) {
  // Wider registers need a stack aligned for them, which not every platform's compiler keeps.
  switch (kernel) {
    case Kernel::None:
    case Kernel::Sse2:
      return true;
    case Kernel::Avx2:
      return platform::WideVectorsSafe() && __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
      return platform::WideVectorsSafe() && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw");
  }
  return false;
}

// The kernel in use: the one CALLSTAT_KERNEL names, else the widest this processor runs.
Kernel& Chosen() {
  static Kernel chosen = [] {
    __builtin_cpu_init();
    const char* wanted = std::getenv("CALLSTAT_KERNEL");
    for (std::size_t i = 0; wanted != nullptr && i < kKernelNames.size(); ++i) {
      if (std::strcmp(wanted, kKernelNames[i]) == 0 && CanRun(static_cast<Kernel>(i)))
        return static_cast<Kernel>(i);
    }
    for (Kernel k : {Kernel::Avx512, Kernel::Avx2}) {
      if (CanRun(k)) return k;
    }
    return Kernel::Sse2;
  }();
  return chosen;
}

std::size_t KeySlot(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> 32) & (slots - 1);
}

}  // namespace

std::uint64_t LineKey(const MarkedLines& marks, const char* head) {
  return KeyOf(marks, head);
}

bool IsKnownKey(const MarkedLines& marks, std::uint64_t key) {
  if (marks.Known.empty() || key == 0) return false;
  for (std::size_t slot = KeySlot(key, marks.Known.size());;
       slot = (slot + 1) & (marks.Known.size() - 1)) {
    if (marks.Known[slot] == key) return true;
    if (marks.Known[slot] == 0) return false;
  }
}

void AddKnownKey(MarkedLines& marks, std::uint64_t key) {
  if (key == 0 || IsKnownKey(marks, key)) return;
  if (2 * (marks.KnownCount + 1) > marks.Known.size()) {
    // Room for twice as many keys as are known, so that a probe stays short.
    std::vector<std::uint64_t> old = std::move(marks.Known);
    marks.Known.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
    marks.KnownCount = 0;
    for (std::uint64_t k : old) {
      if (k != 0) AddKnownKey(marks, k);
    }
  }
  std::size_t slot = KeySlot(key, marks.Known.size());
  while (marks.Known[slot] != 0) slot = (slot + 1) & (marks.Known.size() - 1);
  marks.Known[slot] = key;
  ++marks.KnownCount;
}

Stretch PassLines(const char* from, const char* end, const MarkedLines& marks) {
  switch (Chosen()) {
    case Kernel::None:
      break;
    case Kernel::Sse2:
      return PassSse2(from, end, marks);
    case Kernel::Avx2:
      return PassAvx2(from, end, marks);
    case Kernel::Avx512:
      return PassAvx512(from, end, marks);
  }
  Stretch none;
  none.Stop = from;
  return none;
}

bool UseKernel(std::string_view name) {
  for (std::size_t i = 0; i < kKernelNames.size(); ++i) {
    if (name == kKernelNames[i] && CanRun(static_cast<Kernel>(i))) {
      Chosen() = static_cast<Kernel>(i);
      return true;
    }
  }
  return false;
}

const char* KernelInUse() {
  return kKernelNames[static_cast<std::size_t>(Chosen())];
}

}  // namespace toolkit
