// The NEON kernel (arm64, where NEON is always there): the masks of a block in four loads of 16
// bytes. NEON has no instruction that gathers the high bits of a compare as x86's movemask does:
// each compare's bytes are weighted by their place in a group of eight and added up pairwise,
// three times, which leaves the eight bits of each group in one byte, in the order of the bytes.
#include <arm_neon.h>

#include "toolkit/kernel/kernel_list.h"
#include "toolkit/kernel/kernel_loop.h"

namespace toolkit {
namespace {

// The 64 compares of a block, four vectors of bytes 0 or 0xff, as its mask: bit i for byte i.
std::uint64_t Bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16_t weight = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t ab = vpaddq_u8(vandq_u8(a, weight), vandq_u8(b, weight));
  const uint8x16_t cd = vpaddq_u8(vandq_u8(c, weight), vandq_u8(d, weight));
  const uint8x16_t abcd = vpaddq_u8(ab, cd);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

struct NeonStep {
  static Masks Of(const char* p, char mark) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    const uint8x16_t v0 = vld1q_u8(bytes), v1 = vld1q_u8(bytes + 16), v2 = vld1q_u8(bytes + 32),
                     v3 = vld1q_u8(bytes + 48);
    const auto equal = [&](std::uint8_t c) {
      const uint8x16_t x = vdupq_n_u8(c);
      return Bits(vceqq_u8(v0, x), vceqq_u8(v1, x), vceqq_u8(v2, x), vceqq_u8(v3, x));
    };
    const uint8x16_t zero = vdupq_n_u8(0), end = vdupq_n_u8(26);
    const auto bad = [&](uint8x16_t v) { return vorrq_u8(vceqq_u8(v, zero), vceqq_u8(v, end)); };
    return {equal('\r'), equal('\n'), Bits(bad(v0), bad(v1), bad(v2), bad(v3)),
            equal(static_cast<std::uint8_t>(mark))};
  }

  static std::uint64_t Low(const char* p) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    const uint8x16_t limit = vdupq_n_u8(26);
    return Bits(vcleq_u8(vld1q_u8(bytes), limit), vcleq_u8(vld1q_u8(bytes + 16), limit),
                vcleq_u8(vld1q_u8(bytes + 32), limit), vcleq_u8(vld1q_u8(bytes + 48), limit));
  }
};

}  // namespace

const Kernel kNeonKernel = KernelOf<NeonStep>("neon", &RunsEverywhere);

}  // namespace toolkit
