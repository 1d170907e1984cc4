// The nodes a board has, as the operator names them to zalto check:
// "4" for nodes 1 to 4, "0-3" or "2-2" for a range.
#pragma once

#include <optional>
#include <string>

struct NodeRange {
  int first = 1;
  int last = 1;
};

// The host's node field has two characters: nodes 0 to 99.
constexpr int kLastNodeNumber = 99;

// None for anything else than N (1 to 99) or A-B (0 <= A <= B <= 99).
std::optional<NodeRange> nodeRangeOf(const std::string& word);
