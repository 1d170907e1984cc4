// The table of numbers by keys of 64 bits that the history looks up at
// every line: a caller by its name's hash, a door's name, a node's door.
// The lookups are written where they are made, slot by slot, since each
// compares what its own entries hold; the steps they take are here, in
// line, and only the rare growth is a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Slots found by open addressing, without an allocation or a division. A
// key may stand for several entries (names whose hashes are equal): a
// lookup goes on past those that are not its own.
struct NumberTable {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> numbers;  // the number + 1; 0 in an empty slot
  std::size_t used = 0;
};

constexpr std::size_t kFirstSlots = 64;

// Where a lookup of the key begins, and the slot after a slot; the table
// has a power of two slots.

inline std::size_t firstSlot(const NumberTable& table, std::uint64_t key) {
  constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
  const std::uint64_t mixed = key * kSpread;
  return static_cast<std::size_t>(mixed ^ (mixed >> 32)) & (table.keys.size() - 1);
}

inline std::size_t nextSlot(const NumberTable& table, std::size_t slot) {
  return (slot + 1) & (table.keys.size() - 1);
}

// The table twice as large, its entries in their new slots.
void growTable(NumberTable& table);

// Room for one more entry: a table at most three quarters full. The test
// is made at every lookup, in line; the growth is rare.
inline void makeRoom(NumberTable& table) {
  if ((table.used + 1) * 4 > table.keys.size() * 3) growTable(table);
}

// A name's key in a table: eight bytes at a time, spread by multiplying.
inline std::uint64_t nameKey(std::string_view name) {
  constexpr std::uint64_t kStart = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t kWordSpread = 0xFF51AFD7ED558CCDULL;
  constexpr std::uint64_t kTailSpread = 0xC4CEB9FE1A85EC53ULL;
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::uint64_t key = kStart ^ name.size();
  std::size_t place = 0;
  for (; place + kWord <= name.size(); place += kWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + place, kWord);
    key = (key ^ word) * kWordSpread;
    key ^= key >> 32;
  }
  // The last few bytes one by one: a call to copy them costs more.
  std::uint64_t tail = 0;
  for (std::size_t last = name.size(); last > place; --last) {
    tail = (tail << 8) | static_cast<unsigned char>(name[last - 1]);
  }
  key = (key ^ tail) * kTailSpread;
  return key ^ (key >> 29);
}

// The empty slot a lookup ended at, given the key and its number.
inline void fillSlot(NumberTable& table, std::size_t slot, std::uint64_t key, std::size_t number) {
  table.keys[slot] = key;
  table.numbers[slot] = static_cast<std::uint32_t>(number + 1);
  ++table.used;
}

// Whether two names are the same bytes: eight at a time, the last eight
// of a longer name overlapping the words before them, in line; a call to
// compare costs more than the short names of a journal take.
inline bool sameName(std::string_view a, std::string_view b) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  if (a.size() != b.size()) return false;
  if (a.size() < kWord) {
    for (std::size_t place = 0; place < a.size(); ++place) {
      if (a[place] != b[place]) return false;
    }
    return true;
  }
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  for (std::size_t place = 0; place + kWord < a.size(); place += kWord) {
    std::memcpy(&left, a.data() + place, kWord);
    std::memcpy(&right, b.data() + place, kWord);
    if (left != right) return false;
  }
  std::memcpy(&left, a.data() + a.size() - kWord, kWord);
  std::memcpy(&right, b.data() + b.size() - kWord, kWord);
  return left == right;
}
