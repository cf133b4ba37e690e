// The AVX-512 kernel: the masks of a block in one load of 64 bytes, each mask made by one compare.
// Compiled with -mavx512f -mavx512bw alone.
#include <immintrin.h>

#include "toolkit/kernel/kernel_list.h"
#include "toolkit/kernel/kernel_loop.h"

namespace toolkit {
namespace {

struct Avx512Step {
  static Masks Of(const char* p, char mark) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')),
            _mm512_cmpeq_epi8_mask(v, _mm512_setzero_si512()) |
                _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(26)),
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(mark))};
  }

  static std::uint64_t Low(const char* p) {
    return _mm512_cmple_epu8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8(26));
  }
};

}  // namespace

const Kernel kAvx512Kernel = KernelOf<Avx512Step>("avx512", &RunsAvx512);

}  // namespace toolkit
