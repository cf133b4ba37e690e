// The portable kernel: the masks of a block made eight bytes at a time in 64-bit words, with no
// vector instructions, so that any compiler builds it and every machine runs it. And "none",
// which passes no line in bulk and searches for line ends as this kernel does.
#include "toolkit/kernel/kernel_list.h"
#include "toolkit/kernel/kernel_loop.h"

namespace toolkit {
namespace {

struct PortableStep {
  // The bytes of 26 or less first, a few in a block of text (its line ends), then which of them
  // is which.
  static Masks Of(const char* p, char) {
    Masks m{0, 0, 0, 0};
    for (std::uint64_t low = Low(p); low != 0; low &= low - 1) {
      const int at = LowestBit(low);
      const std::uint64_t bit = std::uint64_t{1} << at;
      const unsigned char c = static_cast<unsigned char>(p[at]);
      m.Cr |= c == '\r' ? bit : 0;
      m.Lf |= c == '\n' ? bit : 0;
      m.Bad |= c == 0 || c == 26 ? bit : 0;
    }
    // Every byte may begin the mark: the loop tests each line start against the mark itself,
    // which costs less than a fourth mask here.
    m.Mark = ~std::uint64_t{0};
    return m;
  }

  static std::uint64_t Low(const char* p) {
    std::uint64_t low = 0;
    for (int i = 0; i < 8; ++i) low |= GatherHighBits(LowBytes(LittleWord(p + 8 * i))) << (8 * i);
    return low;
  }
};

Stretch PassNothing(const char* from, const char*, const MarkedLines&) {
  Stretch none;
  none.Stop = from;
  return none;
}

}  // namespace

const Kernel kPortableKernel = KernelOf<PortableStep>("portable", &RunsEverywhere);

const Kernel kNoBulkKernel = {"none",
                              &RunsEverywhere,
                              &PassNothing,
                              kPortableKernel.FindLineByte,
                              kPortableKernel.IsPlain,
                              kPortableKernel.MarkLowBytes};

}  // namespace toolkit
