#include "tool/base/journaltime.h"

#include <cstddef>

namespace {

// "2026-12-24T16:07:35+01:00": the date, and the hour and minute.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kClockStart = 11;
constexpr std::size_t kClockLength = 5;

}  // namespace

std::string shownJournalTime(const std::string& time) {
  if (time.size() < kClockStart + kClockLength) return time;
  return time.substr(0, kDateLength) + " " + time.substr(kClockStart, kClockLength);
}
