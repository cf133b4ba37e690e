// The AVX2 kernel: the masks of a block in two loads of 32 bytes. Compiled with -mavx2 alone.
#include <immintrin.h>

#include "toolkit/kernel/kernel_list.h"
#include "toolkit/kernel/kernel_loop.h"

namespace toolkit {
namespace {

std::uint64_t Bits(int movemask, int at) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask)) << at;
}

struct Avx2Step {
  static Masks Of(const char* p, char mark) {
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

  // A byte is 26 or less where the smaller of it and 26 is the byte itself.
  static std::uint64_t Low(const char* p) {
    const __m256i limit = _mm256_set1_epi8(26);
    std::uint64_t low = 0;
    for (int i = 0; i < 2; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      low |= Bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, limit), v)), 32 * i);
    }
    return low;
  }
};

}  // namespace

const Kernel kAvx2Kernel = KernelOf<Avx2Step>("avx2", &RunsAvx2);

}  // namespace toolkit
