#include "tool/web/figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "common/cp437.h"
#include "common/journal.h"
#include "tool/base/storedvalues.h"
#include "tool/history/calendardays.h"
#include "tool/history/history.h"
#include "tool/history/recentlaunches.h"
#include "tool/report/rows.h"

namespace {

constexpr std::size_t kDayLength = 10;  // "2026-12-24" of an ISO time

bool isExcluded(const WebRequest& request, int door) {
  return std::find(request.excludedDoors.begin(), request.excludedDoors.end(), door) !=
         request.excludedDoors.end();
}

// A count the programs hold as a float, as a whole number of launches: a
// count edited into something else shows as what it is nearest to.
long long launchesOf(float count) {
  if (const std::optional<long long> whole = wholeCountOf(count)) return std::max(0LL, *whole);
  if (!std::isfinite(count) || count < 0) return 0;
  return wholeCountOf(std::round(count)).value_or(0);
}

PageDoor pageDoorOf(const ReportRow& row) {
  PageDoor door;
  door.door = row.door;
  door.name = utf8FromCp437(row.name);
  door.launches = launchesOf(row.launches);
  // A door nobody launched holds the maker's notice as its caller and a
  // date that says nothing yet.
  if (door.launches > 0) {
    door.lastCaller = utf8FromCp437(row.lastCaller);
    door.lastDate = isoDateOf(row.lastDate).value_or(utf8FromCp437(row.lastDate));
  }
  return door;
}

// The top doors: as ZALTO.STA counts them, or while callers are left out,
// the same launches counted from the journal without theirs.
std::vector<PageDoor> pageDoorsOf(const StoredStatistics& stored,
                                  const std::vector<History>* histories,
                                  const WebRequest& request) {
  std::vector<ReportRow> rows;
  if (histories != nullptr && !request.excludedCallers.empty()) {
    rows = journalRowsOf(stored, histories->at(1));
  } else {
    rows = reportRowsOf(stored);
  }
  std::vector<PageDoor> doors;
  for (const ReportRow& row : arrangedRows(std::move(rows), ReportOrder::launches, std::nullopt)) {
    if (!isExcluded(request, row.door)) doors.push_back(pageDoorOf(row));
  }
  return doors;
}

// Without the journal: each door's last launch, the latest first.
std::vector<PagePlay> lastLaunchesOf(const StoredStatistics& stored, const WebRequest& request) {
  std::vector<PagePlay> plays;
  for (const ReportRow& row : arrangedRows(reportRowsOf(stored), ReportOrder::date, std::nullopt)) {
    const std::optional<std::string> day = isoDateOf(row.lastDate);
    if (!day || isExcluded(request, row.door) || launchesOf(row.launches) == 0) continue;
    plays.push_back(PagePlay{*day, 0, row.door, utf8FromCp437(row.name),
                             utf8FromCp437(row.lastCaller), std::nullopt});
    if (plays.size() == kPagePlaysShown) break;
  }
  return plays;
}

std::vector<PagePlay> journalPlaysOf(const LatestLaunches& latest) {
  std::vector<PagePlay> plays;
  for (const RecentLaunch& launch : latest(kPagePlaysShown)) {
    plays.push_back(PagePlay{launch.time, launch.node, launch.door, launch.name, launch.caller,
                             launch.seconds});
  }
  return plays;
}

// Every door played in the window or in as many days before it, the
// window's name of a door first, most launches first, then by number.
std::vector<PageWindowDoor> windowDoorsOf(const History& history) {
  std::map<int, PageWindowDoor> doors;
  for (const EarlierDoorLaunches& earlier : history.earlierDoors) {
    PageWindowDoor& door = doors[earlier.door];
    door.door = earlier.door;
    door.name = earlier.name;
    door.earlierLaunches = earlier.launches;
  }
  for (const DoorHistory& played : history.doors) {
    PageWindowDoor& door = doors[played.door];
    door.door = played.door;
    door.name = played.name;
    door.launches = played.launches;
    door.players = played.callers;
  }
  std::vector<PageWindowDoor> rows;
  rows.reserve(doors.size());
  for (auto& entry : doors) rows.push_back(std::move(entry.second));
  std::stable_sort(rows.begin(), rows.end(), [](const PageWindowDoor& a, const PageWindowDoor& b) {
    return a.launches > b.launches;
  });
  return rows;
}

// How much of the window and of the days before it the history covers:
// it covers a day from the day of its first event on.
void addCoverage(WebPage& page) {
  if (page.journalBegins.empty()) {
    page.daysCovered = page.days;
    return;
  }
  page.daysCovered = std::count_if(page.daily.begin(), page.daily.end(), [&](const PageDay& day) {
    return day.date >= page.journalBegins;
  });
  page.earlierKnown = page.journalBegins <= dayAfter(page.windowStart, -page.days);
}

void addHistory(WebPage& page, const History& history, const LatestLaunches& latest) {
  page.lastReset = history.since;
  page.unreadJournalLines = history.unreadLines;
  for (const DayHistory& day : history.days) page.daily.push_back(PageDay{day.day, day.launches});
  for (const CallerHistory& caller : history.callers) {
    page.callers.push_back(PageCaller{caller.caller, caller.launches, caller.secondsTotal});
  }
  for (const DoorHistory& door : history.doors) {
    if (!door.secondsTotal) continue;
    page.doorTimes.push_back(PageDoorTime{door.door, door.name, door.launches, door.launchesEnded,
                                          *door.secondsTotal, door.secondsLongest.value_or(0)});
  }
  std::stable_sort(
      page.doorTimes.begin(), page.doorTimes.end(),
      [](const PageDoorTime& a, const PageDoorTime& b) { return a.secondsTotal > b.secondsTotal; });
  page.windowDoors = windowDoorsOf(history);
  page.players = static_cast<long long>(history.callers.size());
  if (history.firstTime) page.journalBegins = history.firstTime->substr(0, kDayLength);
  addCoverage(page);
  page.plays = journalPlaysOf(latest);
}

// The page without a caller's name: the figures keep their counts.
void leaveOutNames(WebPage& page) {
  page.names = false;
  for (PageDoor& door : page.doors) door.lastCaller.clear();
  for (PagePlay& play : page.plays) play.caller.clear();
  page.callers.clear();
}

// The window's last day, today, and its first.
std::pair<std::string, std::string> windowDaysOf(const WebRequest& request) {
  const std::string last = isoTimeText(request.now).substr(0, kDayLength);
  return {dayAfter(last, 1 - request.days), last};
}

}  // namespace

std::vector<HistoryQuery> pageQueriesOf(const WebRequest& request) {
  const auto [first, last] = windowDaysOf(request);
  HistoryQuery query;
  query.window = DayWindow{first, last};
  query.earlierWindow = DayWindow{dayAfter(first, -request.days), dayAfter(first, -1)};
  query.excludedDoors = request.excludedDoors;
  query.excludedCallers = request.excludedCallers;
  std::vector<HistoryQuery> queries{query};
  if (!request.excludedCallers.empty()) {
    queries.push_back(
        HistoryQuery{std::nullopt, std::nullopt, request.excludedDoors, request.excludedCallers});
  }
  return queries;
}

WebPage webPageOf(const StoredStatistics& stored, const std::vector<History>* histories,
                  const LatestLaunches* latest, const WebRequest& request) {
  WebPage page;
  page.title = request.title.empty() ? kDefaultPageTitle : request.title;
  page.madeAt = isoTimeText(request.now);
  page.days = request.days;
  std::tie(page.windowStart, page.windowEnd) = windowDaysOf(request);
  page.doors = pageDoorsOf(stored, histories, request);
  page.journal = histories != nullptr && latest != nullptr;
  if (page.journal) {
    addHistory(page, histories->front(), *latest);
  } else {
    page.plays = lastLaunchesOf(stored, request);
  }
  if (!request.names) leaveOutNames(page);
  return page;
}

WebPage webPageOf(const StoredStatistics& stored, const std::optional<std::string>& journal,
                  const WebRequest& request, const StoredStatistics* afterJournal) {
  if (!journal) return webPageOf(stored, nullptr, nullptr, request);
  const std::vector<History> histories =
      historiesOf(*journal, pageQueriesOf(request), afterJournal);
  const LatestLaunches latest = [&](std::size_t limit) {
    return recentLaunches(*journal, limit, afterJournal, request.excludedDoors,
                          request.excludedCallers);
  };
  return webPageOf(stored, &histories, &latest, request);
}
