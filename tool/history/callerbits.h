// The callers a door or a day had, as a set of the callers' numbers among
// those a scan met: a bit a caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which callers a door or a day had, a bit a caller by the callers'
// numbers, in words of 64: a bit found by a shift and a mask, where a
// vector of bools hides the same work behind its iterators.
using CallerBits = std::vector<std::uint64_t>;
constexpr std::size_t kBitsPerWord = 64;

// Room for a caller's word in `met`: apart from the test of the bit, which
// every launch makes twice and which is then made in line.
void makeRoomForCaller(CallerBits& met, std::size_t word);

// Whether the caller is met for the first time among those of `met`.
inline bool firstMeeting(CallerBits& met, int caller) {
  const auto place = static_cast<std::size_t>(caller);
  const std::size_t word = place / kBitsPerWord;
  if (word >= met.size()) makeRoomForCaller(met, word);
  const std::uint64_t bit = std::uint64_t{1} << (place % kBitsPerWord);
  if ((met[word] & bit) != 0) return false;
  met[word] |= bit;
  return true;
}
