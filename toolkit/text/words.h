// Bytes read as whole numbers the same way on every processor: the first byte is the lowest, as
// a little-endian processor loads them, so that the hashes, keys and bit masks made of them are
// the same on big- and little-endian machines. Always inlined: the kernel files, each compiled for
// an instruction set of its own, must leave no copy that another file's caller could be linked to.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toolkit {

// The eight bytes from p, p[0] the lowest.
[[gnu::always_inline]] inline std::uint64_t LittleWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The first n bytes from p (n below 8), p[0] the lowest, the missing high bytes 0.
[[gnu::always_inline]] inline std::uint64_t LittleWordPart(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

}  // namespace toolkit
