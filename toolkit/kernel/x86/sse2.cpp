// The SSE2 kernel: the masks of a block in four loads of 16 bytes. Compiled with -msse2 alone,
// which every x86-64 processor has and an i386 one may lack (RunsSse2 in processor.cpp asks).
#include <emmintrin.h>

#include "toolkit/kernel/kernel_list.h"
#include "toolkit/kernel/kernel_loop.h"

namespace toolkit {
namespace {

// A movemask's bits placed at bit `at` of a block's mask.
std::uint64_t Bits(int movemask, int at) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask)) << at;
}

struct Sse2Step {
  static Masks Of(const char* p, char mark) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128(),
                  end = _mm_set1_epi8(26), first = _mm_set1_epi8(mark);
    Masks m{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const int at = 16 * i;
      m.Cr |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)), at);
      m.Lf |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)), at);
      m.Bad |= Bits(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, end))), at);
      m.Mark |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)), at);
    }
    return m;
  }

  // A byte is 26 or less where the smaller of it and 26 is the byte itself.
  static std::uint64_t Low(const char* p) {
    const __m128i limit = _mm_set1_epi8(26);
    std::uint64_t low = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      low |= Bits(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)), 16 * i);
    }
    return low;
  }
};

}  // namespace

const Kernel kSse2Kernel = KernelOf<Sse2Step>("sse2", &RunsSse2);

}  // namespace toolkit
