#include "tool/base/lettercase.h"

#include <algorithm>

std::string lowerCase(std::string word) {
  // By hand, not std::tolower: the outcome never depends on a locale.
  std::transform(word.begin(), word.end(), word.begin(), [](char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  });
  return word;
}
