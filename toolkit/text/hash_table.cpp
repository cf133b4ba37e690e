// The growth of the one hash table; the probes are in the header, inlined where they are used.
#include "toolkit/text/hash_table.h"

#include <utility>

namespace toolkit {

std::size_t SlotsFor(std::size_t keys) {
  std::size_t slots = 64;
  while (4 * slots < 5 * keys) slots *= 2;
  return slots;
}

void Reserve(HashTable& table, std::size_t keys) {
  const std::size_t slots = SlotsFor(keys);
  if (slots <= table.Slots.size()) return;
  const std::vector<HashSlot> old = std::exchange(table.Slots, std::vector<HashSlot>(slots));
  const std::size_t mask = slots - 1;
  for (const HashSlot& kept : old) {
    if (kept.Number == 0) continue;
    std::size_t slot = kept.Tag & mask;
    while (table.Slots[slot].Number != 0) slot = (slot + 1) & mask;
    table.Slots[slot] = kept;
  }
}

}  // namespace toolkit
