#include "tool/history/excludedcallers.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char foldedLetter(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool sameCaller(std::string_view name, std::string_view caller) {
  return std::equal(name.begin(), name.end(), caller.begin(), caller.end(),
                    [](char a, char b) { return foldedLetter(a) == foldedLetter(b); });
}

}  // namespace

bool isExcludedCaller(const std::vector<std::string>& excluded, std::string_view caller) {
  const std::string_view shown = trimmed(caller);
  return std::any_of(excluded.begin(), excluded.end(),
                     [&](const std::string& name) { return sameCaller(trimmed(name), shown); });
}
