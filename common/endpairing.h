// Which launch of the journal an end belongs to, the one rule every view
// that shows time in a door pairs by: the latest earlier launch of the
// same node and door, while it has no end yet. A node runs one door at a
// time, so an end never belongs to a launch of another door, nor to one
// that a later launch of the same door on the node came after; a failed
// launch is none (zalto launch writes no end for it). Each view names its
// launches by numbers of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "common/journal.h"

struct EndPairing {
  // Per node and door, the latest launch, or none once it has its end;
  // a launch the view does not keep has no number.
  std::unordered_map<long long, std::optional<std::size_t>> openLaunches;
};

// The launch, by the view's number for it (none: one the view does not
// keep, which takes its end all the same).
void pairLaunch(EndPairing& pairing, const JournalEventView& launch,
                std::optional<std::size_t> number);

// The view's number for the launch the end belongs to; none when it
// belongs to none, or to one the view does not keep.
std::optional<std::size_t> pairEnd(EndPairing& pairing, const JournalEventView& end);
