// The one hash table: its hash is the same on every machine, and a key put in is found again
// through collisions, the wrap round the table's end and every growth.
#include "toolkit/text/hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using toolkit::HashTable;

// The numbers stand for the texts at those places in `keys`.
struct Keys {
  std::vector<std::string> Texts;
  std::vector<std::uint64_t> Hashes;
  HashTable Table;
};

std::size_t Slot(const Keys& keys, const std::string& text, std::uint64_t hash) {
  return toolkit::FindSlot(keys.Table, hash,
                           [&keys, &text](std::size_t n) { return keys.Texts[n] == text; });
}

void Put(Keys& keys, const std::string& text, std::uint64_t hash) {
  toolkit::Reserve(keys.Table, keys.Texts.size() + 1);
  toolkit::PutInSlot(keys.Table, Slot(keys, text, hash), hash, keys.Texts.size());
  keys.Texts.push_back(text);
  keys.Hashes.push_back(hash);
}

// The number of the text, -1 when it was never put in.
long long Find(const Keys& keys, const std::string& text, std::uint64_t hash) {
  if (keys.Table.Slots.empty()) return -1;
  return static_cast<long long>(keys.Table.Slots[Slot(keys, text, hash)].Number) - 1;
}

TEST(HashBytes, IsTheSameOnEveryMachine) {
  // Fixed figures: a machine that read the words in its own byte order would give others.
  EXPECT_EQ(toolkit::HashBytes(""), 0u);
  EXPECT_EQ(toolkit::HashBytes("Ann Example"), 0xae10c18abca37ef8u);
  EXPECT_EQ(toolkit::HashBytes("Ann Example                                     "),
            0x0fddb2c62f0db486u);
  // A number is hashed as its eight bytes, the lowest first.
  EXPECT_EQ(toolkit::HashWord(0x0807060504030201u), toolkit::HashBytes("\1\2\3\4\5\6\7\10"));
  EXPECT_NE(toolkit::HashBytes("a"), toolkit::HashBytes(std::string("a\0", 2)));
}

TEST(HashTable, FindsEveryKeyThroughCollisionsWrapAndGrowth) {
  Keys keys;
  // Every tag places its key in the last slot of 64, 128, ...: each probe collides with all the
  // keys before it and wraps round the end; the table grows from 64 slots to 1024 meanwhile.
  for (int i = 0; i < 600; ++i) {
    const std::string text = "key " + std::to_string(i);
    const std::uint64_t hash = i % 2 == 0 ? 0xffffffffu : toolkit::HashBytes(text);
    EXPECT_EQ(Find(keys, text, hash), -1) << text;
    Put(keys, text, hash);
  }
  EXPECT_EQ(keys.Table.Slots.size(), 1024u);
  for (std::size_t i = 0; i < keys.Texts.size(); ++i)
    EXPECT_EQ(Find(keys, keys.Texts[i], keys.Hashes[i]), static_cast<long long>(i));
  EXPECT_EQ(Find(keys, "key 600", 0xffffffffu), -1);
}

TEST(HashTable, GrowsBeforeItIsMoreThanFourFifthsFull) {
  const struct {
    std::size_t keys, slots;
  } cases[] = {{0, 64}, {51, 64}, {52, 128}, {102, 128}, {103, 256}, {100000, 131072}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::SlotsFor(c.keys), c.slots) << c.keys;
  HashTable table;
  toolkit::Reserve(table, 52);
  toolkit::Reserve(table, 10);  // a table large enough stays as it is
  EXPECT_EQ(table.Slots.size(), 128u);
}

}  // namespace
