// The kernels: every one this processor runs gives the same masks, line ends and passes as the
// others, and the same numbers on big- and little-endian machines (the known answers below).
#include "toolkit/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels.h"

namespace {

// A block of 64 bytes with the low bytes at known places.
std::string Block() {
  std::string block(64, 'x');
  block[0] = '\r';
  block[1] = '\n';
  block[9] = '\0';
  block[26] = 26;
  block[40] = '\t';
  block[63] = '\x01';
  block[62] = '\x1b';  // just above: not low
  return block;
}

TEST(Kernels, MaskBitsStandForTheBlocksBytesInOrder) {
  const std::string block = Block() + Block();
  const std::uint64_t expected = std::uint64_t{1} << 0 | std::uint64_t{1} << 1 |
                                 std::uint64_t{1} << 9 | std::uint64_t{1} << 26 |
                                 std::uint64_t{1} << 40 | std::uint64_t{1} << 63;
  kernels::ForEach([&](const std::string& name) {
    const toolkit::Kernel& kernel = toolkit::KernelInUse();
    std::uint64_t bits[2] = {};
    kernel.MarkLowBytes(block.data(), 2, bits);
    EXPECT_EQ(bits[0], expected) << name;
    EXPECT_EQ(bits[1], expected) << name;
    for (std::size_t from = 0; from < block.size(); ++from) {
      const char* p = block.data() + from;
      const char* found = kernel.FindLineByte(p, block.data() + block.size());
      std::size_t at = from;
      while (at < block.size() && block[at] != '\r' && block[at] != '\n' && block[at] != 0 &&
             block[at] != 26)
        ++at;
      EXPECT_EQ(found - block.data(), static_cast<std::ptrdiff_t>(at)) << name << " from " << from;
      for (std::size_t n = 0; from + n <= block.size(); n += 7) {
        bool plain = true;
        for (std::size_t i = from; i < from + n; ++i)
          plain = plain && static_cast<unsigned char>(block[i]) > 26;
        EXPECT_EQ(kernel.IsPlain(p, n), plain) << name << " " << from << "+" << n;
      }
    }
  });
}

// The kernel that CALLSTAT_KERNEL names is the one in use from the start, when this processor
// runs it; any other name leaves the widest that it runs. CTest runs this test once with each
// name (tests/CMakeLists.txt); run without the variable, it finds the widest in use.
TEST(Kernels, TheOneTheEnvironmentForcesIsInUse) {
  const std::vector<std::string> here = toolkit::KernelsHere();
  const char* forced = std::getenv("CALLSTAT_KERNEL");
  const bool runs = forced != nullptr && std::find(here.begin(), here.end(), forced) != here.end();
  EXPECT_EQ(toolkit::KernelInUse().Name, runs ? std::string(forced) : here.back())
      << (forced != nullptr ? forced : "no CALLSTAT_KERNEL");
}

// A line's key is its key bytes, the first the highest, on every machine: a table of known keys
// written on one machine means the same on another.
TEST(Kernels, KeysAreTheSameOnEveryMachine) {
  toolkit::MarkedLines marks;
  marks.Mark = "-----";
  marks.KeyAt = {16, 17, 18, 19, 20, 21, 23, 24, 25, 26};
  marks.Head = 27;
  const std::string header = "----------  Tue 14 Dec 1993";
  // "14 Dec1993" as digits of base 84: the blank 1, "0" 17, "A" 32, "a" 58.
  std::uint64_t key = 0;
  for (const int digit : {18, 21, 1, 35, 62, 60, 18, 26, 26, 20}) key = key * 84 + digit;
  EXPECT_EQ(toolkit::LineKey(marks, header.data()), key);
  toolkit::AddKnownKey(marks, toolkit::LineKey(marks, header.data()));
  EXPECT_TRUE(toolkit::IsKnownKey(marks, key));
  EXPECT_FALSE(toolkit::IsKnownKey(marks, key + 1));
  // A key byte outside the alphabet gives no key, and the line is never passed over.
  const std::string odd = "----------  Tue 14 Dec 19~3";
  EXPECT_EQ(toolkit::LineKey(marks, odd.data()), 0u);
  toolkit::AddKnownKey(marks, 0);
  EXPECT_FALSE(toolkit::IsKnownKey(marks, 0));
}

}  // namespace
