#include "tool/reportrows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/textconv.h"
#include "tool/systemfiles.h"

namespace {

// Whole counts below this fit a long long and are shown by their digits.
constexpr float kLargestWholeCount = 9e18f;

constexpr std::size_t kDateLength = 10;
constexpr int kLastMonth = 12;
constexpr int kLastDay = 31;

bool digitsAt(const Text& text, std::size_t start, std::size_t count) {
  for (std::size_t k = start; k < start + count; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  return true;
}

// The date as a number that sorts as the dates do; -1 for no date.
long dateKey(const Text& date) {
  const std::optional<std::string> iso = isoDateOf(date);
  if (!iso) return -1;
  return std::stol(iso->substr(0, 4) + iso->substr(5, 2) + iso->substr(8, 2));
}

bool comesFirst(const ReportRow& a, const ReportRow& b, ReportOrder order) {
  switch (order) {
    case ReportOrder::door:
      return a.door < b.door;
    case ReportOrder::launches:
      return a.launches > b.launches;
    case ReportOrder::name:
      return upperCased(a.name) < upperCased(b.name);
    case ReportOrder::date:
      return dateKey(a.lastDate) > dateKey(b.lastDate);
  }
  return false;
}

}  // namespace

StoredStatistics readBoundedStatistics() {
  refuseOversizedFile(kStatisticsFileName);
  StoredStatistics stored = readStoredStatistics();
  if (stored.size() > kStoredRecordLimit) {
    throw OversizedFile{kStatisticsFileName,
                        fmt::format("more than {} records, more than the largest board has doors",
                                    kStoredRecordLimit - 1)};
  }
  return stored;
}

std::vector<ReportRow> reportRowsOf(const StoredStatistics& stored) {
  std::vector<ReportRow> rows;
  for (std::size_t k = 1; k < stored.size(); ++k) {
    const StoredRecord& record = stored[k];
    rows.push_back(ReportRow{static_cast<int>(k), record.storedName, record.useCount,
                             record.lastUser, record.lastDate});
  }
  return rows;
}

std::vector<ReportRow> arrangedRows(std::vector<ReportRow> rows, ReportOrder order,
                                    std::optional<std::size_t> top) {
  // The rows come in door order, so a stable sort leaves ties in it.
  std::stable_sort(rows.begin(), rows.end(), [order](const ReportRow& a, const ReportRow& b) {
    return comesFirst(a, b, order);
  });
  if (top && *top < rows.size()) rows.resize(*top);
  return rows;
}

std::optional<long long> wholeCountOf(float count) {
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
  if (date.size() != kDateLength || date[2] != '-' || date[5] != '-') return std::nullopt;
  if (!digitsAt(date, 0, 2) || !digitsAt(date, 3, 2) || !digitsAt(date, 6, 4)) {
    return std::nullopt;
  }
  const int month = std::stoi(date.substr(0, 2));
  const int day = std::stoi(date.substr(3, 2));
  if (month < 1 || month > kLastMonth || day < 1 || day > kLastDay) return std::nullopt;
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}
