#include "tool/history/history.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "common/endpairing.h"
#include "common/journal.h"
#include "common/journalaccounting.h"

namespace {

// "YYYY-MM-DD": the places of its digits and its marks.
constexpr std::string_view kDayPattern = "0000-00-00";
constexpr int kYearPlace = 10000;
constexpr int kMonthPlace = 100;
constexpr long long kNoSeconds = -1;
constexpr int kLastYear = 9999;
// Later than any day "YYYY-MM-DD" names.
constexpr int kLatestDay = 99991231;

// The window's days as numbers; an open end as the farthest day there is.
struct DayRange {
  int first = 0;
  int last = kLatestDay;
};

// A launch that counts. Its texts are parts of the journal's bytes; the
// caller is known by its number among the callers met.
struct CountedLaunch {
  int day = 0;  // 20261224
  int door = 0;
  int caller = 0;
  long long seconds = kNoSeconds;
  std::string_view time;
  std::string_view doorName;
};

// What one reading of the journal collects.
struct Collected {
  std::vector<CountedLaunch> launches;
  std::vector<std::string_view> callerNames;
  std::unordered_map<std::string_view, int> callerNumbers;
  // Each launch's place among the counted launches, none when it does not
  // count, for its end.
  EndPairing ends;
  std::optional<std::string_view> lastReset;
  DayRange range;
};

// The day of a time or a day text, as a number that sorts as days do. The
// journal's reader has checked that its places hold digits.
int dayNumber(std::string_view text) {
  int number = 0;
  for (const std::size_t place : {0, 1, 2, 3, 5, 6, 8, 9})
    number = number * 10 + (text[place] - '0');
  return number;
}

std::chrono::year_month_day calendarDayOf(int number) {
  return std::chrono::year_month_day{
      std::chrono::year{number / kYearPlace},
      std::chrono::month{static_cast<unsigned>(number / kMonthPlace % kMonthPlace)},
      std::chrono::day{static_cast<unsigned>(number % kMonthPlace)}};
}

int numberOf(const std::chrono::year_month_day& day) {
  return static_cast<int>(day.year()) * kYearPlace +
         static_cast<int>(static_cast<unsigned>(day.month())) * kMonthPlace +
         static_cast<int>(static_cast<unsigned>(day.day()));
}

std::string dayText(int number) {
  std::string text(kDayPattern);
  for (const std::size_t place : {9, 8, 6, 5, 3, 2, 1, 0}) {
    text[place] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return text;
}

int nextDay(int number) {
  const std::chrono::sys_days day{calendarDayOf(number)};
  return numberOf(std::chrono::year_month_day{day + std::chrono::days{1}});
}

// An end of the window that is no day of the calendar lets no launch in.
DayRange rangeOf(const HistoryQuery& query) {
  DayRange range;
  if (!query.window) return range;
  const DayWindow& window = *query.window;
  if (window.firstDay) {
    range.first = isCalendarDay(*window.firstDay) ? dayNumber(*window.firstDay) : kLatestDay + 1;
  }
  if (window.lastDay) range.last = isCalendarDay(*window.lastDay) ? dayNumber(*window.lastDay) : -1;
  return range;
}

bool counts(const HistoryQuery& query, const DayRange& range, int day, int door) {
  if (query.door && *query.door != door) return false;
  if (std::find(query.excludedDoors.begin(), query.excludedDoors.end(), door) !=
      query.excludedDoors.end()) {
    return false;
  }
  return day >= range.first && day <= range.last;
}

int callerNumber(Collected& collected, std::string_view caller) {
  const auto [found, added] =
      collected.callerNumbers.try_emplace(caller, static_cast<int>(collected.callerNames.size()));
  if (added) collected.callerNames.push_back(caller);
  return found->second;
}

void takeEvent(Collected& collected, const HistoryQuery& query, const JournalEventView& event) {
  switch (event.event) {
    case JournalEvent::reset:
      collected.lastReset = event.time;
      // What the statistics count starts again here.
      if (!query.window) {
        collected.launches.clear();
        collected.ends.openLaunches.clear();
      }
      return;
    case JournalEvent::launch: {
      const int day = dayNumber(event.time);
      if (!counts(query, collected.range, day, event.door)) {
        pairLaunch(collected.ends, event, std::nullopt);
        return;
      }
      pairLaunch(collected.ends, event, collected.launches.size());
      collected.launches.push_back(CountedLaunch{day, event.door,
                                                 callerNumber(collected, event.caller), kNoSeconds,
                                                 event.time, event.doorName});
      return;
    }
    case JournalEvent::failed:
      // A launch that counted nothing is none of the history's launches.
      return;
    case JournalEvent::end:
      if (const std::optional<std::size_t> launch = pairEnd(collected.ends, event)) {
        collected.launches[*launch].seconds = event.seconds;
      }
      return;
  }
}

void addSeconds(std::optional<long long>& total, long long seconds) {
  if (seconds == kNoSeconds) return;
  total = total.value_or(0) + seconds;
}

// Two numbers as one, which sorts by the first, then the second.
std::uint64_t pairKey(int first, int second) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32) |
         static_cast<std::uint32_t>(second);
}

int firstOf(std::uint64_t key) { return static_cast<int>(key >> 32); }

void sortDistinct(std::vector<std::uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

std::vector<DoorHistory> doorsOf(const Collected& collected) {
  std::map<int, DoorHistory> doors;
  std::vector<std::uint64_t> doorCallers;
  doorCallers.reserve(collected.launches.size());
  for (const CountedLaunch& launch : collected.launches) {
    DoorHistory& door = doors[launch.door];
    door.door = launch.door;
    door.name = launch.doorName;
    ++door.launches;
    addSeconds(door.secondsTotal, launch.seconds);
    if (launch.seconds != kNoSeconds) {
      door.secondsLongest = std::max(door.secondsLongest.value_or(0), launch.seconds);
    }
    door.lastCaller = collected.callerNames[static_cast<std::size_t>(launch.caller)];
    door.lastTime = launch.time;
    doorCallers.push_back(pairKey(launch.door, launch.caller));
  }
  sortDistinct(doorCallers);
  for (const std::uint64_t key : doorCallers) ++doors[firstOf(key)].callers;
  std::vector<DoorHistory> rows;
  rows.reserve(doors.size());
  for (auto& entry : doors) rows.push_back(std::move(entry.second));
  return rows;
}

std::vector<CallerHistory> callersOf(const Collected& collected) {
  std::vector<CallerHistory> callers(collected.callerNames.size());
  std::vector<std::uint64_t> callerDoors;
  callerDoors.reserve(collected.launches.size());
  for (const CountedLaunch& launch : collected.launches) {
    CallerHistory& caller = callers[static_cast<std::size_t>(launch.caller)];
    ++caller.launches;
    addSeconds(caller.secondsTotal, launch.seconds);
    caller.lastTime = launch.time;
    callerDoors.push_back(pairKey(launch.caller, launch.door));
  }
  sortDistinct(callerDoors);
  for (const std::uint64_t key : callerDoors)
    ++callers[static_cast<std::size_t>(firstOf(key))].doors;
  for (std::size_t k = 0; k < callers.size(); ++k) callers[k].caller = collected.callerNames[k];
  // A caller met only in launches that do not count is no row.
  std::erase_if(callers, [](const CallerHistory& caller) { return caller.launches == 0; });
  std::sort(callers.begin(), callers.end(), [](const CallerHistory& a, const CallerHistory& b) {
    return a.launches != b.launches ? a.launches > b.launches : a.caller < b.caller;
  });
  return callers;
}

std::vector<DayHistory> daysOf(const Collected& collected, const HistoryQuery& query) {
  std::map<int, DayHistory> launched;
  std::vector<std::uint64_t> dayCallers;
  dayCallers.reserve(collected.launches.size());
  for (const CountedLaunch& launch : collected.launches) {
    ++launched[launch.day].launches;
    dayCallers.push_back(pairKey(launch.day, launch.caller));
  }
  sortDistinct(dayCallers);
  for (const std::uint64_t key : dayCallers) ++launched[firstOf(key)].callers;
  const std::optional<DayWindow> window = query.window;
  std::optional<int> first;
  std::optional<int> last;
  if (window && window->firstDay) first = collected.range.first;
  if (window && window->lastDay) last = collected.range.last;
  if (!launched.empty()) {
    if (!first) first = launched.begin()->first;
    if (!last) last = launched.rbegin()->first;
  }
  std::vector<DayHistory> days;
  if (!first || !last) return days;
  for (int day = *first; day <= *last;) {
    const auto found = launched.find(day);
    DayHistory row = found == launched.end() ? DayHistory{} : found->second;
    row.day = dayText(day);
    days.push_back(std::move(row));
    // A window's end on no day of the calendar ends the days too.
    const int next = nextDay(day);
    if (next <= day) break;
    day = next;
  }
  return days;
}

}  // namespace

History historyOf(std::string_view journal, const HistoryQuery& query,
                  const StoredStatistics* statistics) {
  Collected collected;
  collected.range = rangeOf(query);
  History history;
  const JournalScan scan = scanCountedJournal(
      journal, statistics, [&](const JournalEventView& event, std::size_t /*line*/) {
        if (!history.firstTime) history.firstTime = std::string(event.time);
        takeEvent(collected, query, event);
      });
  if (collected.lastReset) history.since = std::string(*collected.lastReset);
  history.totalLaunches = static_cast<long long>(collected.launches.size());
  history.doors = doorsOf(collected);
  history.callers = callersOf(collected);
  history.days = daysOf(collected, query);
  history.unreadLines = scan.unreadLines.size();
  return history;
}

const DoorHistory* doorHistoryOf(const History& history, int door) {
  const auto found =
      std::lower_bound(history.doors.begin(), history.doors.end(), door,
                       [](const DoorHistory& row, int number) { return row.door < number; });
  if (found == history.doors.end() || found->door != door) return nullptr;
  return &*found;
}

bool isCalendarDay(std::string_view text) {
  if (text.size() != kDayPattern.size()) return false;
  for (std::size_t place = 0; place < text.size(); ++place) {
    const bool digit = text[place] >= '0' && text[place] <= '9';
    if (kDayPattern[place] == '0' ? !digit : text[place] != kDayPattern[place]) return false;
  }
  return calendarDayOf(dayNumber(text)).ok();
}

std::string dayAfter(const std::string& day, int count) {
  if (!isCalendarDay(day)) return "";
  const std::chrono::sys_days start{calendarDayOf(dayNumber(day))};
  const std::chrono::year_month_day after{start + std::chrono::days{count}};
  if (after.year() < std::chrono::year{0} || after.year() > std::chrono::year{kLastYear}) return "";
  return dayText(numberOf(after));
}
