#include "tool/history/history.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

#include "common/endpairing.h"
#include "common/journal.h"
#include "common/journalaccounting.h"
#include "tool/history/excludedcallers.h"

namespace {

// "YYYY-MM-DD": the places of its digits and its marks.
constexpr std::string_view kDayPattern = "0000-00-00";
constexpr int kYearPlace = 10000;
constexpr int kMonthPlace = 100;
constexpr int kLastYear = 9999;
// Later than any day "YYYY-MM-DD" names.
constexpr int kLatestDay = 99991231;

// The window's days as numbers; an open end as the farthest day there is.
struct DayRange {
  int first = 0;
  int last = kLatestDay;
};

// Two numbers as one, which sorts by the first, then the second.
std::uint64_t pairKey(int first, int second) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32) |
         static_cast<std::uint32_t>(second);
}

int firstOf(std::uint64_t key) { return static_cast<int>(key >> 32); }
int secondOf(std::uint64_t key) { return static_cast<int>(key & 0xFFFFFFFFU); }

// Callers are looked up by the scan's views of their names.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// A caller's figures, by its number among the callers met.
struct CallerFigures {
  long long launches = 0;
  long long doors = 0;  // distinct doors played
  std::optional<long long> secondsTotal;
  std::string lastTime;
};

// What one reading of the journal collects: the figures of the launches
// that count as they come, each kept by door, caller and day and never
// one by one, so that it grows with those and not with the journal.
struct Collected {
  long long launches = 0;
  std::map<int, DoorHistory> doors;
  std::vector<std::string> callerNames;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> callerNumbers;
  std::vector<CallerFigures> callers;
  std::map<int, DayHistory> days;
  // Which callers each door had, and each day, by the callers' numbers: a
  // bit a caller, so that a board of years and thousands of callers holds
  // a few megabytes.
  std::map<int, std::vector<bool>> doorCallers;
  std::map<int, std::vector<bool>> dayCallers;
  // Each counted launch's door and caller as pairKey(door, caller), none
  // when it does not count, for its end.
  EndPairing ends;
  std::optional<std::string> lastReset;
  std::optional<std::string> firstTime;
  DayRange range;
  // The earlier window's days, and its launches by door.
  std::optional<DayRange> earlierRange;
  std::map<int, EarlierDoorLaunches> earlierDoors;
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
DayRange rangeOf(const std::optional<DayWindow>& given) {
  DayRange range;
  if (!given) return range;
  const DayWindow& window = *given;
  if (window.firstDay) {
    range.first = isCalendarDay(*window.firstDay) ? dayNumber(*window.firstDay) : kLatestDay + 1;
  }
  if (window.lastDay) range.last = isCalendarDay(*window.lastDay) ? dayNumber(*window.lastDay) : -1;
  return range;
}

bool doorCounts(const HistoryQuery& query, int door) {
  if (query.door && *query.door != door) return false;
  return std::find(query.excludedDoors.begin(), query.excludedDoors.end(), door) ==
         query.excludedDoors.end();
}

bool inRange(const DayRange& range, int day) { return day >= range.first && day <= range.last; }

// A launch outside the window that the earlier window counts.
void countEarlier(Collected& collected, const HistoryQuery& query, int day,
                  const JournalEventView& event) {
  if (!collected.earlierRange || !inRange(*collected.earlierRange, day) ||
      !doorCounts(query, event.door) || isExcludedCaller(query.excludedCallers, event.caller)) {
    return;
  }
  EarlierDoorLaunches& door = collected.earlierDoors[event.door];
  door.door = event.door;
  door.name = event.doorName;
  ++door.launches;
}

int callerNumber(Collected& collected, std::string_view caller) {
  const auto found = collected.callerNumbers.find(caller);
  if (found != collected.callerNumbers.end()) return found->second;
  const int number = static_cast<int>(collected.callerNames.size());
  collected.callerNames.emplace_back(caller);
  collected.callerNumbers.emplace(std::string(caller), number);
  collected.callers.emplace_back();
  return number;
}

// What the statistics count starts again at a reset.
void startAgain(Collected& collected) {
  collected.launches = 0;
  collected.doors.clear();
  for (CallerFigures& caller : collected.callers) caller = CallerFigures{};
  collected.days.clear();
  collected.doorCallers.clear();
  collected.dayCallers.clear();
  collected.ends.openLaunches.clear();
}

// Whether the caller is met for the first time among those of `met`.
bool firstMeeting(std::vector<bool>& met, int caller) {
  const auto place = static_cast<std::size_t>(caller);
  if (place >= met.size()) met.resize(place + 1);
  if (met[place]) return false;
  met[place] = true;
  return true;
}

void countLaunch(Collected& collected, const JournalEventView& event, int day) {
  const int caller = callerNumber(collected, event.caller);
  pairLaunch(collected.ends, event, pairKey(event.door, caller));
  ++collected.launches;
  DoorHistory& door = collected.doors[event.door];
  door.door = event.door;
  door.name = event.doorName;
  ++door.launches;
  door.lastCaller = event.caller;
  door.lastTime = event.time;
  CallerFigures& figures = collected.callers[static_cast<std::size_t>(caller)];
  ++figures.launches;
  figures.lastTime = event.time;
  ++collected.days[day].launches;
  if (firstMeeting(collected.doorCallers[event.door], caller)) {
    ++door.callers;
    ++figures.doors;
  }
  if (firstMeeting(collected.dayCallers[day], caller)) ++collected.days[day].callers;
}

void addSeconds(std::optional<long long>& total, long long seconds) {
  total = total.value_or(0) + seconds;
}

void countEnd(Collected& collected, std::uint64_t launch, long long seconds) {
  DoorHistory& door = collected.doors[firstOf(launch)];
  addSeconds(door.secondsTotal, seconds);
  door.secondsLongest = std::max(door.secondsLongest.value_or(0), seconds);
  ++door.launchesEnded;
  addSeconds(collected.callers[static_cast<std::size_t>(secondOf(launch))].secondsTotal, seconds);
}

void takeEvent(Collected& collected, const HistoryQuery& query, const JournalEventView& event) {
  if (!collected.firstTime) collected.firstTime = std::string(event.time);
  switch (event.event) {
    case JournalEvent::reset:
      collected.lastReset = std::string(event.time);
      if (!query.window) startAgain(collected);
      return;
    case JournalEvent::launch: {
      const int day = dayNumber(event.time);
      if (doorCounts(query, event.door) && inRange(collected.range, day) &&
          !isExcludedCaller(query.excludedCallers, event.caller)) {
        countLaunch(collected, event, day);
      } else {
        countEarlier(collected, query, day, event);
        pairLaunch(collected.ends, event, std::nullopt);
      }
      return;
    }
    case JournalEvent::failed:
      // A launch that counted nothing is none of the history's launches.
      return;
    case JournalEvent::end:
      if (const std::optional<std::size_t> launch = pairEnd(collected.ends, event)) {
        countEnd(collected, *launch, event.seconds);
      }
      return;
  }
}

std::vector<DoorHistory> doorsOf(Collected& collected) {
  std::vector<DoorHistory> rows;
  rows.reserve(collected.doors.size());
  for (auto& entry : collected.doors) rows.push_back(std::move(entry.second));
  return rows;
}

std::vector<CallerHistory> callersOf(Collected& collected) {
  std::vector<CallerHistory> callers(collected.callerNames.size());
  for (std::size_t k = 0; k < callers.size(); ++k) {
    CallerFigures& figures = collected.callers[k];
    callers[k].caller = std::move(collected.callerNames[k]);
    callers[k].launches = figures.launches;
    callers[k].secondsTotal = figures.secondsTotal;
    callers[k].lastTime = std::move(figures.lastTime);
    callers[k].doors = figures.doors;
  }
  // A caller met only in launches that do not count is no row.
  std::erase_if(callers, [](const CallerHistory& caller) { return caller.launches == 0; });
  std::sort(callers.begin(), callers.end(), [](const CallerHistory& a, const CallerHistory& b) {
    return a.launches != b.launches ? a.launches > b.launches : a.caller < b.caller;
  });
  return callers;
}

std::vector<DayHistory> daysOf(Collected& collected, const HistoryQuery& query) {
  const std::map<int, DayHistory>& launched = collected.days;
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

History historyOf(const JournalScanning& counted, const HistoryQuery& query) {
  Collected collected;
  collected.range = rangeOf(query.window);
  if (query.earlierWindow) collected.earlierRange = rangeOf(query.earlierWindow);
  const JournalScan scan = counted([&](const JournalEventView& event, std::size_t /*line*/) {
    takeEvent(collected, query, event);
  });
  History history;
  history.since = std::move(collected.lastReset);
  history.firstTime = std::move(collected.firstTime);
  history.totalLaunches = collected.launches;
  history.doors = doorsOf(collected);
  history.callers = callersOf(collected);
  history.days = daysOf(collected, query);
  for (auto& entry : collected.earlierDoors)
    history.earlierDoors.push_back(std::move(entry.second));
  history.unreadLines = scan.unreadLines.size();
  return history;
}

History historyOf(std::string_view journal, const HistoryQuery& query,
                  const StoredStatistics* statistics) {
  const JournalAccounting accounting = accountJournal(journal, statistics);
  return historyOf(
      [&](const NumberedTake& take) { return scanCountedJournal(journal, accounting, take); },
      query);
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
