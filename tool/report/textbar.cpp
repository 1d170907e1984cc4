#include "tool/report/textbar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
constexpr const char* kPlainCell = "#";
constexpr const char* kFullBlock = "\u2588";
// The left one to seven eighths of a cell.
constexpr const char* kPartBlocks[] = {"\u258F", "\u258E", "\u258D", "\u258C",
                                       "\u258B", "\u258A", "\u2589"};
constexpr long kEighths = 8;

std::string foldedCodeSet(const char* locale) {
  std::string folded;
  for (const char* byte = locale; *byte != '\0'; ++byte) {
    if (*byte == '-') continue;
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*byte))));
  }
  return folded;
}

}  // namespace

bool localeIsUtf8() {
  for (const char* variable : kLocaleVariables) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    return foldedCodeSet(value).find("utf8") != std::string::npos;
  }
  return false;
}

std::string barText(double share, std::size_t width, bool blocks) {
  if (!(share > 0)) return "";
  const double clamped = std::min(share, 1.0);
  std::string bar;
  if (!blocks) {
    const auto cells = std::max(1L, std::lround(clamped * static_cast<double>(width)));
    for (long cell = 0; cell < cells; ++cell) bar += kPlainCell;
    return bar;
  }
  const long eighths = std::max(1L, std::lround(clamped * static_cast<double>(width) * kEighths));
  for (long cell = 0; cell < eighths / kEighths; ++cell) bar += kFullBlock;
  if (eighths % kEighths != 0) bar += kPartBlocks[eighths % kEighths - 1];
  return bar;
}
