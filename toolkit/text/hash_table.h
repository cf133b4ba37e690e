// The one hash table of the run: the old dates that the kernel passes over, the callers' names and
// the roster's name fields are all found through it.
//
// A table holds numbers, each standing for a key its user keeps elsewhere (a line, an entry), by
// open addressing over a power of two of slots. A slot holds the low 32 bits of its key's hash,
// its tag, and the number plus one, 0 in a free slot. A key's probe begins at the slot that its tag
// places it in and goes on one slot at a time, round the end, to the slot of its key or to a free
// one; a slot whose tag differs is passed over without a look at its key. A slot is never freed.
// The table is never more than 4/5 full, so that a probe mostly ends within a cache line or two,
// and it grows by doubling, each slot put again where its tag places it, no key hashed again.
// The hash is made of the key's bytes read as little-endian words (words.h), the same on every
// machine. Always inlined, as words.h is, so that no kernel file leaves a copy of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/text/words.h"

namespace toolkit {

// A slot: which key stands there, and the part of its hash that spares most comparisons.
struct HashSlot {
  std::uint32_t Tag = 0;     // the low 32 bits of the key's hash
  std::uint32_t Number = 0;  // the number that stands for the key, plus one; 0 is free
};

// The slots; their user keeps the count of the keys it put in.
struct HashTable {
  std::vector<HashSlot> Slots;  // empty, or a power of two of them
};

namespace hashing {

inline constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;

[[gnu::always_inline]] inline std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  return (std::rotl(hash, 23) ^ word) * kOdd;
}

// The high bits folded down, so that the low bits, which place a slot, depend on all.
[[gnu::always_inline]] inline std::uint64_t Finish(std::uint64_t hash) {
  hash ^= hash >> 32;
  hash *= 0xd6e8feb86659fd93;
  return hash ^ hash >> 32;
}

}  // namespace hashing

// The hash of a text, eight bytes at a time, the same on every machine.
[[gnu::always_inline]] inline std::uint64_t HashBytes(std::string_view bytes) {
  std::uint64_t hash = bytes.size() * hashing::kOdd;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) hash = hashing::Mix(hash, LittleWord(bytes.data() + at));
  if (at < bytes.size())
    hash = hashing::Mix(hash, LittleWordPart(bytes.data() + at, bytes.size() - at));
  return hashing::Finish(hash);
}

// The hash of a key that is a number: that of its eight bytes, the lowest first.
[[gnu::always_inline]] inline std::uint64_t HashWord(std::uint64_t word) {
  return hashing::Finish(hashing::Mix(8 * hashing::kOdd, word));
}

// The part of a hash that a slot keeps.
[[gnu::always_inline]] inline std::uint32_t TagOf(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash);
}

// The slot where the probe of a key with this hash begins; the table must have slots.
[[gnu::always_inline]] inline std::size_t HomeSlot(const HashTable& table, std::uint64_t hash) {
  return TagOf(hash) & (table.Slots.size() - 1);
}

// The slot that holds the key with this hash, or the free slot where its probe ends; `same(n)`
// says whether number n (without the one added) stands for the key. The table must have slots.
template <class Same>
[[gnu::always_inline]] inline std::size_t FindSlot(const HashTable& table, std::uint64_t hash,
                                                   const Same& same) {
  const std::size_t mask = table.Slots.size() - 1;
  const std::uint32_t tag = TagOf(hash);
  for (std::size_t slot = tag & mask;; slot = (slot + 1) & mask) {
    const HashSlot& at = table.Slots[slot];
    if (at.Number == 0 || (at.Tag == tag && same(at.Number - 1))) return slot;
  }
}

// Puts a key's number into the free slot that FindSlot gave for its hash. Room for it is made
// (Reserve) before that probe, as a table that grows moves its slots.
inline void PutInSlot(HashTable& table, std::size_t slot, std::uint64_t hash, std::size_t number) {
  table.Slots[slot] = {TagOf(hash), static_cast<std::uint32_t>(number + 1)};
}

// The slots for `keys` keys: a power of two, at least 64, of which they fill at most 4/5.
std::size_t SlotsFor(std::size_t keys);

// Grows the table to SlotsFor(keys) slots when it has fewer, each slot put where its tag places
// it; a table large enough is left as it is.
void Reserve(HashTable& table, std::size_t keys);

}  // namespace toolkit
