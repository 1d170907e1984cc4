/*
 * Turns an operator's word into a first and last node, or nullopt when it is neither a count nor a
 * range.
 */
#include "tool/base/noderange.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kRangeMark = '-';
constexpr std::size_t kLongestNumber = 2;

std::optional<int> nodeNumberOf(const std::string& digits) {
  // Two digits at most keep the number within 0 to 99, so std::stoi cannot overflow.
  if (digits.empty() || digits.size() > kLongestNumber) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](unsigned char byte) { return std::isdigit(byte) != 0; })) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

}  // namespace

std::optional<NodeRange> nodeRangeOf(const std::string& word) {
  const std::size_t mark = word.find(kRangeMark);
  if (mark == std::string::npos) {
    const std::optional<int> last = nodeNumberOf(word);
    if (!last || *last < 1) return std::nullopt;
    return NodeRange{1, *last};
  }
  // Split at the first mark: "-3" fails on its empty left half, "1--2" on the right half "-2".
  const std::optional<int> first = nodeNumberOf(word.substr(0, mark));
  const std::optional<int> last = nodeNumberOf(word.substr(mark + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return NodeRange{*first, *last};
}
