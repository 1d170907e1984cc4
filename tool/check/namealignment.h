// Which door names of one list stand in another: the records of ZALTO.STA
// against the doors of ZALTOM.CFG, as the fewest names removed and
// inserted that turn the one list into the other. A launch keeps a record
// by its position alone; the alignment tells the operator which edit of
// the list moved the records it does not keep.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/textconv.h"

enum class NameStep { same, removed, inserted };

// One step from the first list to the second, with 1-based positions: a
// name in both (both positions), one of the first list alone (`first`), or
// one of the second alone (`second`); the position a step has not is 0.
struct AlignedName {
  NameStep step = NameStep::same;
  std::size_t first = 0;
  std::size_t second = 0;
};

// The steps in list order, names compared byte for byte; none when the
// lists differ by more than `mostSteps` removed and inserted names, where
// the work would grow with their product.
std::optional<std::vector<AlignedName>> alignedNames(const std::vector<Text>& first,
                                                     const std::vector<Text>& second,
                                                     std::size_t mostSteps);
