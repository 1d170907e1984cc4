#include "common/endpairing.h"

namespace {

// A node or a door has at most five digits in the journal.
constexpr long long kNumberRange = 100000;

long long placeOf(const JournalEventView& event) {
  return static_cast<long long>(event.node) * kNumberRange + event.door;
}

}  // namespace

void pairLaunch(EndPairing& pairing, const JournalEventView& launch,
                std::optional<std::size_t> number) {
  pairing.openLaunches[placeOf(launch)] = number;
}

std::optional<std::size_t> pairEnd(EndPairing& pairing, const JournalEventView& end) {
  const auto open = pairing.openLaunches.find(placeOf(end));
  if (open == pairing.openLaunches.end()) return std::nullopt;
  const std::optional<std::size_t> number = open->second;
  pairing.openLaunches.erase(open);
  return number;
}
