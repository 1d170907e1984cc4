#include "tool/base/suggestions.h"

#include <algorithm>
#include <cstddef>

#include "tool/base/lettercase.h"

namespace {

// Edits from one word to the other: a letter put in, taken out, changed, or
// two neighbours swapped (the optimal string alignment distance).
std::size_t editDistance(const std::string& from, const std::string& to) {
  const std::size_t rows = from.size() + 1;
  const std::size_t columns = to.size() + 1;
  std::vector<std::size_t> table(rows * columns);
  auto at = [&](std::size_t row, std::size_t column) -> std::size_t& {
    return table[row * columns + column];
  };
  for (std::size_t row = 0; row < rows; ++row) at(row, 0) = row;
  for (std::size_t column = 0; column < columns; ++column) at(0, column) = column;
  for (std::size_t row = 1; row < rows; ++row) {
    for (std::size_t column = 1; column < columns; ++column) {
      const std::size_t change = from[row - 1] == to[column - 1] ? 0 : 1;
      std::size_t best = std::min(
          {at(row - 1, column) + 1, at(row, column - 1) + 1, at(row - 1, column - 1) + change});
      if (row > 1 && column > 1 && from[row - 1] == to[column - 2] &&
          from[row - 2] == to[column - 1]) {
        best = std::min(best, at(row - 2, column - 2) + 1);
      }
      at(row, column) = best;
    }
  }
  return at(rows - 1, columns - 1);
}

// A short word is near only with one edit, so that "ab" does not suggest
// every two-letter word; a longer one may take a third of its letters.
std::size_t largestNearDistance(const std::string& word) {
  return std::max<std::size_t>(1, std::min<std::size_t>(3, word.size() / 3));
}

// Options are compared without their leading dashes.
std::string withoutDashes(const std::string& word) {
  const std::size_t start = word.find_first_not_of('-');
  return start == std::string::npos ? "" : word.substr(start);
}

}  // namespace

std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& candidates) {
  const std::string given = lowerCase(withoutDashes(word));
  if (given.empty()) return {};
  std::vector<std::string> begun;
  for (const std::string& candidate : candidates) {
    if (lowerCase(withoutDashes(candidate)).starts_with(given)) begun.push_back(candidate);
  }
  if (!begun.empty()) return begun;
  std::size_t best = largestNearDistance(given) + 1;
  std::vector<std::string> nearest;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = editDistance(given, lowerCase(withoutDashes(candidate)));
    if (distance < best) {
      best = distance;
      nearest.clear();
    }
    if (distance == best) nearest.push_back(candidate);
  }
  return nearest;
}

std::string listOfWords(const std::vector<std::string>& words, const char* quote,
                        const char* last) {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) text += k + 1 == words.size() ? last : ", ";
    text += quote + words[k] + quote;
  }
  return text;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::vector<std::string> nearest = nearestWords(word, candidates);
  if (nearest.empty()) return "";
  return "did you mean " + listOfWords(nearest, "'") + "?";
}
