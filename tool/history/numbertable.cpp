/*
 * Moves a table's entries into a larger one, placing each anew because a key's first slot depends
 * on the slot count.
 */
#include "tool/history/numbertable.h"

#include <algorithm>
#include <utility>

void growTable(NumberTable& table) {
  NumberTable grown;
  // No slots become 64, then 128: the slot masks need a power of two.
  const std::size_t slots = std::max(kFirstSlots, table.keys.size() * 2);
  grown.keys.resize(slots);
  grown.numbers.resize(slots);
  grown.used = table.used;
  for (std::size_t k = 0; k < table.keys.size(); ++k) {
    if (table.numbers[k] == 0) continue;
    // Entries with equal keys are not merged; each takes its own empty slot.
    std::size_t slot = firstSlot(grown, table.keys[k]);
    while (grown.numbers[slot] != 0) slot = nextSlot(grown, slot);
    grown.keys[slot] = table.keys[k];
    grown.numbers[slot] = table.numbers[k];
  }
  table = std::move(grown);
}
