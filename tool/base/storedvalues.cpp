/*
 * Reads the statistics file within its bounds and turns stored counts and dates into the text that
 * is shown. A value that does not fit the expected form gives none, or for a count its plain
 * floating-point text, rather than an error; only an oversized file throws.
 */
#include "tool/base/storedvalues.h"

#include <fmt/format.h>

#include <cmath>

#include "tool/base/systemfiles.h"

namespace {

// Whole counts below this fit a long long and are shown by their digits.
constexpr float kLargestWholeCount = 9e18f;

constexpr std::size_t kDateLength = 10;  // "MM-DD-YYYY"
constexpr int kLastMonth = 12;
constexpr int kLastDay = 31;

bool digitsAt(const Text& text, std::size_t start, std::size_t count) {
  for (std::size_t k = start; k < start + count; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  return true;
}

}  // namespace

StoredStatistics readBoundedStatistics(Files& files) {
  refuseOversizedFile(files, kStatisticsFileName);
  // The number of records is known only after reading, so this second bound follows the check of
  // the file's size.
  StoredStatistics stored = readStoredStatistics(files);
  if (stored.size() > kStoredRecordLimit) {
    throw OversizedFile{kStatisticsFileName,
                        fmt::format("more than {} records, more than the largest board has doors",
                                    kStoredRecordLimit - 1)};
  }
  return stored;
}

std::optional<long long> wholeCountOf(float count) {
  // The range is checked before the cast, since converting a float beyond long long is undefined;
  // 2.5, infinity and NaN give none.
  if (std::isfinite(count) && std::fabs(count) < kLargestWholeCount && std::floor(count) == count) {
    return static_cast<long long>(count);
  }
  return std::nullopt;
}

std::string countText(float count) {
  const std::optional<long long> whole = wholeCountOf(count);
  return whole ? fmt::format("{}", *whole) : fmt::format("{}", count);
}

std::optional<std::string> isoDateOf(const Text& date) {
  // The length comes first, so that every index below lies within the text.
  if (date.size() != kDateLength || date[2] != '-' || date[5] != '-') return std::nullopt;
  if (!digitsAt(date, 0, 2) || !digitsAt(date, 3, 2) || !digitsAt(date, 6, 4)) {
    return std::nullopt;
  }
  // Both parts are two digits by now, so stoi cannot throw.
  const int month = std::stoi(date.substr(0, 2));
  const int day = std::stoi(date.substr(3, 2));
  if (month < 1 || month > kLastMonth || day < 1 || day > kLastDay) return std::nullopt;
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}
