#include "tool/history/callerbits.h"

#include <algorithm>

void makeRoomForCaller(CallerBits& met, std::size_t word) {
  constexpr std::size_t kFirstWords = 4;
  met.resize(std::max({word + 1, met.size() * 2, kFirstWords}));
}
