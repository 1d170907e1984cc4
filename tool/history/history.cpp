#include "tool/history/history.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "common/journal.h"
#include "common/journalaccounting.h"
#include "tool/history/calendardays.h"
#include "tool/history/callerbits.h"
#include "tool/history/excludedcallers.h"
#include "tool/history/numbertable.h"

namespace {

// The window's days as numbers; an open end as the farthest day there is.
struct DayRange {
  int first = 0;
  int last = kLatestDay;
};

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

// "2026-12-24T16:07:35+01:00" kept without an allocation; the reader
// takes no time of another length.
constexpr std::size_t kTimeLength = 25;

struct TimeText {
  std::array<char, kTimeLength> bytes{};
  std::size_t size = 0;
};

// A time of the reader's length is copied as a block of that length, which
// the compiler makes a few moves; a copy of a length known only as it runs
// is a call.
TimeText timeTextOf(std::string_view time) {
  TimeText text;
  if (time.size() == kTimeLength) {
    std::memcpy(text.bytes.data(), time.data(), kTimeLength);
    text.size = kTimeLength;
    return text;
  }
  text.size = std::min(time.size(), kTimeLength);
  std::copy_n(time.begin(), text.size, text.bytes.begin());
  return text;
}

std::string textOf(const TimeText& time) { return std::string(time.bytes.data(), time.size); }

// A door's figures; its name, last caller and time are its latest counted
// line's, kept with that line's number, since lines join the figures as
// their verdicts come, not in the order of the file.
struct DoorFigures {
  int door = 0;
  std::uint32_t name = 0;  // by its number among the names met
  long long launches = 0;
  std::optional<long long> secondsTotal;
  std::optional<long long> secondsLongest;
  long long callers = 0;
  int lastCaller = 0;
  TimeText lastTime;
  std::size_t lastLine = 0;
  long long launchesEnded = 0;
  // Which callers it had: a board of years and thousands of callers holds
  // a few megabytes.
  CallerBits met;
};

struct CallerFigures {
  long long launches = 0;
  long long doors = 0;  // distinct doors played
  std::optional<long long> secondsTotal;
  TimeText lastTime;
  std::size_t lastLine = 0;
};

struct DayFigures {
  long long launches = 0;
  long long callers = 0;
  CallerBits met;
};

struct EarlierFigures {
  int door = 0;
  std::uint32_t name = 0;
  std::size_t lastLine = 0;
  long long launches = 0;
};

// What a node's door holds open for its end, as the counted events left
// it: nothing, a counted launch the figures keep (by door and caller), a
// counted launch they do not keep, which takes its end all the same, or a
// launch line not yet decided.
enum class OpenKind : std::uint8_t { none, kept, unkept, undecided };

struct OpenLaunch {
  OpenKind kind = OpenKind::none;
  int door = 0;  // a kept one's: its door's place in Collected::doors
  int caller = 0;
  std::uint32_t undecided = 0;  // its place among the undecided launches
};

// Where an undecided launch is held: open at its node's door, under a
// later undecided launch there that came after it, or nowhere (an end or a
// counted launch there came after it).
enum class HolderKind : std::uint8_t { nowhere, place, launch };

// A launch line whose verdict is not in yet, and all that it adds once it
// is counted. An end that came for it meanwhile waits with it; if it is
// left out, that end, or its place at its door, goes back to the launch it
// came after, as when the line is passed over.
struct UndecidedLaunch {
  std::size_t line = 0;
  int door = 0;
  int caller = 0;
  int day = 0;
  TimeText time;
  std::uint32_t name = 0;
  bool kept = false;     // in the query's figures
  bool earlier = false;  // in the earlier window's
  std::optional<long long> endSeconds;
  OpenLaunch below;
  HolderKind holder = HolderKind::nowhere;
  std::uint32_t holderPlace = 0;  // the place's number in Collected::open
  std::uint32_t holderLaunch = 0;
};

// A node or a door has at most five digits in the journal.
constexpr long long kNumberRange = 100000;

long long placeOf(const JournalEventView& event) {
  return static_cast<long long>(event.node) * kNumberRange + event.door;
}

// The figures of one query from the counted events, as the verdicts let
// them in: they grow with the doors, callers and days, not with the lines.
struct Collected {
  long long launches = 0;
  std::vector<int> doorPlaces;  // by door number: its place in `doors` + 1, 0 for none
  std::vector<DoorFigures> doors;
  std::vector<CallerFigures> callers;  // by caller number
  std::map<int, DayFigures> days;
  int lastDayNumber = -1;
  DayFigures* lastDay = nullptr;
  std::vector<int> earlierPlaces;  // as doorPlaces
  std::vector<EarlierFigures> earlier;
  std::vector<UndecidedLaunch> undecided;
  std::vector<std::uint32_t> freeUndecided;
  std::vector<std::vector<std::uint32_t>> undecidedByDoor;  // by door number
  // What each node's door holds open, found by placeOf in `places`.
  NumberTable places;
  std::vector<OpenLaunch> open;
};

struct QueryScan {
  HistoryQuery query;
  DayRange range;
  std::optional<DayRange> earlierRange;
  // By caller number: whether the query leaves the caller out.
  std::vector<bool> excludedCallers;
  Collected collected;
  // Without a window, while a reset is undecided: the figures from before
  // it, as they go on if it had no effect; `collected` starts again.
  std::unique_ptr<Collected> held;
};

// What several queries over one scan share: the callers met, and what no
// query changes.
struct ScanState {
  std::vector<QueryScan> queries;
  std::vector<std::string> callerNames;
  NumberTable callerNumbers;  // by the hash of the name
  // The doors' names met, each with its door; a launch names its door's
  // by a number, found by the hash of the name and the door's number, or
  // as the door's latest name met.
  std::vector<std::string> doorNames;
  std::vector<int> doorsNamed;
  NumberTable doorNameNumbers;
  std::vector<std::uint32_t> latestNames;  // by door number: the latest name's number + 1
  std::optional<std::string> lastReset;
  std::optional<std::pair<std::size_t, std::string>> undecidedReset;
  // A reset decided at its own line, before the scan takes it.
  std::optional<std::pair<std::size_t, bool>> decidedReset;
  // The journal's first counted event: the first end or failed line, or
  // an earlier launch or reset line once its verdict counts it.
  std::optional<std::pair<std::size_t, std::string>> firstCounted;
  std::map<std::size_t, std::string> firstCandidates;
};

// Room for a door's place: apart, as in makeRoomForCaller.
void makeRoomForDoor(std::vector<int>& places, std::size_t door) { places.resize(door + 1); }

// The place of a door's figures among `count` kept: by its number, 0 for
// none yet, else the place + 1; a door met for the first time gets the
// next place.
inline std::size_t placeFor(std::vector<int>& places, std::size_t count, int door) {
  const auto number = static_cast<std::size_t>(door);
  if (number >= places.size()) makeRoomForDoor(places, number);
  if (places[number] == 0) places[number] = static_cast<int>(count + 1);
  return static_cast<std::size_t>(places[number] - 1);
}

DoorFigures& doorFigures(Collected& collected, int door) {
  const std::size_t place = placeFor(collected.doorPlaces, collected.doors.size(), door);
  if (place == collected.doors.size()) collected.doors.emplace_back().door = door;
  return collected.doors[place];
}

EarlierFigures& earlierFigures(Collected& collected, int door) {
  const std::size_t place = placeFor(collected.earlierPlaces, collected.earlier.size(), door);
  if (place == collected.earlier.size()) collected.earlier.emplace_back().door = door;
  return collected.earlier[place];
}

DayFigures& dayFigures(Collected& collected, int day) {
  if (collected.lastDay == nullptr || collected.lastDayNumber != day) {
    collected.lastDay = &collected.days[day];
    collected.lastDayNumber = day;
  }
  return *collected.lastDay;
}

inline CallerFigures& callerFigures(Collected& collected, int caller) {
  const auto place = static_cast<std::size_t>(caller);
  if (place >= collected.callers.size()) collected.callers.resize(place + 1);
  return collected.callers[place];
}

void addSeconds(std::optional<long long>& total, long long seconds) {
  total = total.value_or(0) + seconds;
}

// The end of a kept launch, whose door and caller have their figures.
inline void countEnd(Collected& collected, int doorPlace, int caller, long long seconds) {
  DoorFigures& figures = collected.doors[static_cast<std::size_t>(doorPlace)];
  addSeconds(figures.secondsTotal, seconds);
  figures.secondsLongest = std::max(figures.secondsLongest.value_or(0), seconds);
  ++figures.launchesEnded;
  addSeconds(collected.callers[static_cast<std::size_t>(caller)].secondsTotal, seconds);
}

// The launch in the figures; its door's place among them.
int countLaunch(Collected& collected, const UndecidedLaunch& launch) {
  ++collected.launches;
  DoorFigures& door = doorFigures(collected, launch.door);
  ++door.launches;
  if (launch.line > door.lastLine) {
    door.name = launch.name;
    door.lastCaller = launch.caller;
    door.lastTime = launch.time;
    door.lastLine = launch.line;
  }
  CallerFigures& caller = callerFigures(collected, launch.caller);
  ++caller.launches;
  if (launch.line > caller.lastLine) {
    caller.lastTime = launch.time;
    caller.lastLine = launch.line;
  }
  DayFigures& day = dayFigures(collected, launch.day);
  ++day.launches;
  if (firstMeeting(door.met, launch.caller)) {
    ++door.callers;
    ++caller.doors;
  }
  if (firstMeeting(day.met, launch.caller)) ++day.callers;
  return static_cast<int>(&door - collected.doors.data());
}

void countEarlier(Collected& collected, const UndecidedLaunch& launch) {
  EarlierFigures& door = earlierFigures(collected, launch.door);
  ++door.launches;
  if (launch.line > door.lastLine) {
    door.name = launch.name;
    door.lastLine = launch.line;
  }
}

// What the node's door holds open; nothing when it was never launched.
inline OpenLaunch* openFound(Collected& collected, long long place) {
  const NumberTable& table = collected.places;
  if (table.used == 0) return nullptr;
  const auto key = static_cast<std::uint64_t>(place);
  for (std::size_t slot = firstSlot(table, key); table.numbers[slot] != 0;
       slot = nextSlot(table, slot)) {
    if (table.keys[slot] == key) return &collected.open[table.numbers[slot] - 1];
  }
  return nullptr;
}

// The number of the node's door in Collected::open, which keeps it for
// the rest of the scan.
std::uint32_t openNumber(Collected& collected, long long place) {
  if (OpenLaunch* found = openFound(collected, place)) {
    return static_cast<std::uint32_t>(found - collected.open.data());
  }
  NumberTable& table = collected.places;
  makeRoom(table);
  const auto key = static_cast<std::uint64_t>(place);
  std::size_t slot = firstSlot(table, key);
  while (table.numbers[slot] != 0) slot = nextSlot(table, slot);
  fillSlot(table, slot, key, collected.open.size());
  collected.open.emplace_back();
  return static_cast<std::uint32_t>(collected.open.size() - 1);
}

inline void setHolder(Collected& collected, const OpenLaunch& open, HolderKind holder,
                      std::uint32_t place, std::uint32_t launch) {
  if (open.kind != OpenKind::undecided) return;
  UndecidedLaunch& held = collected.undecided[open.undecided];
  held.holder = holder;
  held.holderPlace = place;
  held.holderLaunch = launch;
}

// An end that belongs to `open`.
inline void giveEnd(Collected& collected, const OpenLaunch& open, long long seconds) {
  if (open.kind == OpenKind::kept) {
    countEnd(collected, open.door, open.caller, seconds);
  } else if (open.kind == OpenKind::undecided) {
    collected.undecided[open.undecided].endSeconds = seconds;
    setHolder(collected, open, HolderKind::nowhere, 0, 0);
  }
}

std::uint32_t newUndecided(Collected& collected) {
  if (!collected.freeUndecided.empty()) {
    const std::uint32_t place = collected.freeUndecided.back();
    collected.freeUndecided.pop_back();
    return place;
  }
  collected.undecided.emplace_back();
  return static_cast<std::uint32_t>(collected.undecided.size() - 1);
}

// What a query makes of a launch line, before its verdict.
struct LaunchPlace {
  bool kept = false;
  bool earlier = false;
};

LaunchPlace launchPlaceOf(const QueryScan& scan, const JournalEventView& event, int caller,
                          int day) {
  LaunchPlace place;
  if (!doorCounts(scan.query, event.door) ||
      scan.excludedCallers[static_cast<std::size_t>(caller)]) {
    return place;
  }
  place.kept = inRange(scan.range, day);
  place.earlier = !place.kept && scan.earlierRange && inRange(*scan.earlierRange, day);
  return place;
}

// The launch line waits for its verdict at its node's door, over what was
// open there.
void holdLaunch(Collected& collected, const JournalEventView& event, std::size_t line, int caller,
                int day, std::uint32_t name, LaunchPlace place) {
  const std::uint32_t number = newUndecided(collected);
  UndecidedLaunch& launch = collected.undecided[number];
  launch.line = line;
  launch.door = event.door;
  launch.caller = caller;
  launch.day = day;
  launch.time = timeTextOf(event.time);
  launch.name = name;
  launch.kept = place.kept;
  launch.earlier = place.earlier;
  launch.endSeconds.reset();
  const std::uint32_t at = openNumber(collected, placeOf(event));
  OpenLaunch& open = collected.open[at];
  launch.below = open;
  setHolder(collected, open, HolderKind::launch, 0, number);
  open = OpenLaunch{OpenKind::undecided, 0, 0, number};
  launch.holder = HolderKind::place;
  launch.holderPlace = at;
  const auto door = static_cast<std::size_t>(event.door);
  if (door >= collected.undecidedByDoor.size()) collected.undecidedByDoor.resize(door + 1);
  collected.undecidedByDoor[door].push_back(number);
}

void takeEnd(Collected& collected, const JournalEventView& event) {
  OpenLaunch* found = openFound(collected, placeOf(event));
  if (found == nullptr) return;
  const OpenLaunch open = *found;
  *found = OpenLaunch{};
  giveEnd(collected, open, event.seconds);
}

// Puts `open` where the undecided launch was held.
void replaceHeld(Collected& collected, const UndecidedLaunch& launch, const OpenLaunch& open) {
  if (launch.holder == HolderKind::place) {
    collected.open[launch.holderPlace] = open;
  } else if (launch.holder == HolderKind::launch) {
    collected.undecided[launch.holderLaunch].below = open;
  }
  setHolder(collected, open, launch.holder, launch.holderPlace, launch.holderLaunch);
}

void settleLaunch(Collected& collected, const LaunchVerdict& verdict) {
  const auto door = static_cast<std::size_t>(verdict.door);
  if (door >= collected.undecidedByDoor.size()) return;
  std::vector<std::uint32_t>& waiting = collected.undecidedByDoor[door];
  const auto found = std::find_if(waiting.begin(), waiting.end(), [&](std::uint32_t number) {
    return collected.undecided[number].line == verdict.line;
  });
  // A line from before a reset the figures started again at.
  if (found == waiting.end()) return;
  const std::uint32_t number = *found;
  *found = waiting.back();
  waiting.pop_back();
  const UndecidedLaunch& launch = collected.undecided[number];
  OpenLaunch self = launch.below;
  if (verdict.counted) {
    self = OpenLaunch{OpenKind::unkept, 0, 0, 0};
    if (launch.kept) {
      self = OpenLaunch{OpenKind::kept, countLaunch(collected, launch), launch.caller, 0};
    }
    if (launch.earlier) countEarlier(collected, launch);
    // What it came after will never get its end.
    setHolder(collected, launch.below, HolderKind::nowhere, 0, 0);
  }
  if (launch.endSeconds) {
    giveEnd(collected, self, *launch.endSeconds);
  } else {
    replaceHeld(collected, launch, self);
  }
  collected.freeUndecided.push_back(number);
}

std::uint32_t doorNameNumber(ScanState& state, int door, std::string_view name) {
  const auto number = static_cast<std::size_t>(door);
  if (number >= state.latestNames.size()) state.latestNames.resize(number + 1);
  const std::uint32_t latest = state.latestNames[number];
  if (latest != 0 && sameName(state.doorNames[latest - 1], name)) return latest - 1;
  NumberTable& table = state.doorNameNumbers;
  makeRoom(table);
  const std::uint64_t key = nameKey(name) + static_cast<std::uint64_t>(door);
  std::size_t slot = firstSlot(table, key);
  for (; table.numbers[slot] != 0; slot = nextSlot(table, slot)) {
    const std::uint32_t met = table.numbers[slot] - 1;
    if (table.keys[slot] == key && state.doorsNamed[met] == door &&
        sameName(state.doorNames[met], name)) {
      state.latestNames[number] = met + 1;
      return met;
    }
  }
  const auto met = static_cast<std::uint32_t>(state.doorNames.size());
  fillSlot(table, slot, key, met);
  state.doorNames.emplace_back(name);
  state.doorsNamed.push_back(door);
  state.latestNames[number] = met + 1;
  return met;
}

int callerNumber(ScanState& state, std::string_view caller) {
  NumberTable& table = state.callerNumbers;
  makeRoom(table);
  const std::uint64_t key = nameKey(caller);
  std::size_t slot = firstSlot(table, key);
  for (; table.numbers[slot] != 0; slot = nextSlot(table, slot)) {
    const std::uint32_t met = table.numbers[slot] - 1;
    if (table.keys[slot] == key && sameName(state.callerNames[met], caller))
      return static_cast<int>(met);
  }
  const int number = static_cast<int>(state.callerNames.size());
  fillSlot(table, slot, key, state.callerNames.size());
  state.callerNames.emplace_back(caller);
  for (QueryScan& scan : state.queries) {
    scan.excludedCallers.push_back(isExcludedCaller(scan.query.excludedCallers, caller));
  }
  return number;
}

void takeLaunchEvent(ScanState& state, const JournalEventView& event, std::size_t line) {
  const int caller = callerNumber(state, event.caller);
  const int day = dayNumber(event.time);
  const std::uint32_t name = doorNameNumber(state, event.door, event.doorName);
  for (QueryScan& scan : state.queries) {
    const LaunchPlace place = launchPlaceOf(scan, event, caller, day);
    holdLaunch(scan.collected, event, line, caller, day, name, place);
    if (scan.held) holdLaunch(*scan.held, event, line, caller, day, name, place);
  }
}

// Apart from the test, which every end makes and which is then made in
// line: a journal's first counted event is met once.
void takeFirstCounted(ScanState& state, std::size_t line, std::string_view time) {
  state.firstCounted = std::make_pair(line, std::string(time));
}

void noteFirstCounted(ScanState& state, std::size_t line, std::string_view time) {
  if (!state.firstCounted || line < state.firstCounted->first) takeFirstCounted(state, line, time);
}

// A reset whose verdict came before it.
void takeDecidedReset(ScanState& state, std::size_t line, std::string_view time) {
  const bool tookEffect = state.decidedReset->second;
  state.decidedReset.reset();
  if (!tookEffect) return;
  noteFirstCounted(state, line, time);
  state.lastReset = std::string(time);
  for (QueryScan& scan : state.queries) {
    // What the statistics count starts again.
    if (!scan.query.window) scan.collected = Collected{};
  }
}

}  // namespace

struct HistoryScanState {
  ScanState scan;
};

HistoryScan::HistoryScan() = default;
HistoryScan::~HistoryScan() = default;
HistoryScan::HistoryScan(HistoryScan&&) noexcept = default;
HistoryScan& HistoryScan::operator=(HistoryScan&&) noexcept = default;

HistoryScan startHistories(const std::vector<HistoryQuery>& queries) {
  HistoryScan scan;
  scan.state = std::make_unique<HistoryScanState>();
  for (const HistoryQuery& query : queries) {
    QueryScan& added = scan.state->scan.queries.emplace_back();
    added.query = query;
    added.range = rangeOf(query.window);
    if (query.earlierWindow) added.earlierRange = rangeOf(query.earlierWindow);
  }
  return scan;
}

void takeHistoryEvent(HistoryScan& history, const JournalEventView& event, std::size_t line) {
  ScanState& state = history.state->scan;
  switch (event.event) {
    case JournalEvent::reset:
      if (state.decidedReset && state.decidedReset->first == line) {
        takeDecidedReset(state, line, event.time);
        return;
      }
      state.undecidedReset = std::make_pair(line, std::string(event.time));
      if (!state.firstCounted) state.firstCandidates.emplace(line, event.time);
      for (QueryScan& scan : state.queries) {
        // What the statistics count starts again at a reset that takes
        // effect; until it is known to, the figures before it are held.
        if (scan.query.window) continue;
        scan.held = std::make_unique<Collected>(std::move(scan.collected));
        scan.collected = Collected{};
      }
      return;
    case JournalEvent::launch:
      if (!state.firstCounted) state.firstCandidates.emplace(line, event.time);
      takeLaunchEvent(state, event, line);
      return;
    case JournalEvent::failed:
      // A launch that counted nothing is none of the history's launches.
      noteFirstCounted(state, line, event.time);
      return;
    case JournalEvent::end:
      noteFirstCounted(state, line, event.time);
      for (QueryScan& scan : state.queries) {
        takeEnd(scan.collected, event);
        if (scan.held) takeEnd(*scan.held, event);
      }
      return;
  }
}

namespace {

void takeCountedCandidate(ScanState& state, std::size_t line, bool counted) {
  const auto found = state.firstCandidates.find(line);
  if (found == state.firstCandidates.end()) return;
  if (counted) noteFirstCounted(state, line, found->second);
  state.firstCandidates.erase(found);
}

void takeLaunchVerdict(ScanState& state, const LaunchVerdict& verdict) {
  if (!state.firstCandidates.empty()) takeCountedCandidate(state, verdict.line, verdict.counted);
  for (QueryScan& scan : state.queries) {
    settleLaunch(scan.collected, verdict);
    if (scan.held) settleLaunch(*scan.held, verdict);
  }
}

void takeResetVerdict(ScanState& state, std::size_t line, bool tookEffect) {
  if (!state.undecidedReset || state.undecidedReset->first != line) {
    state.decidedReset = std::make_pair(line, tookEffect);
    return;
  }
  if (!state.firstCandidates.empty()) takeCountedCandidate(state, line, tookEffect);
  if (tookEffect && state.undecidedReset && state.undecidedReset->first == line) {
    state.lastReset = std::move(state.undecidedReset->second);
  }
  state.undecidedReset.reset();
  for (QueryScan& scan : state.queries) {
    if (!scan.held) continue;
    if (!tookEffect) scan.collected = std::move(*scan.held);
    scan.held.reset();
  }
}

std::vector<DoorHistory> doorsOf(const ScanState& state, Collected& collected) {
  std::vector<DoorHistory> rows;
  rows.reserve(collected.doors.size());
  for (const int place : collected.doorPlaces) {
    if (place == 0) continue;
    DoorFigures& figures = collected.doors[static_cast<std::size_t>(place - 1)];
    DoorHistory& row = rows.emplace_back();
    row.door = figures.door;
    row.name = state.doorNames[figures.name];
    row.launches = figures.launches;
    row.secondsTotal = figures.secondsTotal;
    row.secondsLongest = figures.secondsLongest;
    row.callers = figures.callers;
    if (figures.launches > 0) {
      row.lastCaller = state.callerNames[static_cast<std::size_t>(figures.lastCaller)];
    }
    row.lastTime = textOf(figures.lastTime);
    row.launchesEnded = figures.launchesEnded;
  }
  return rows;
}

std::vector<CallerHistory> callersOf(const ScanState& state, const Collected& collected) {
  std::vector<CallerHistory> callers;
  for (std::size_t k = 0; k < collected.callers.size(); ++k) {
    const CallerFigures& figures = collected.callers[k];
    // A caller met only in launches that do not count is no row.
    if (figures.launches == 0) continue;
    CallerHistory& row = callers.emplace_back();
    row.caller = state.callerNames[k];
    row.launches = figures.launches;
    row.secondsTotal = figures.secondsTotal;
    row.lastTime = textOf(figures.lastTime);
    row.doors = figures.doors;
  }
  std::sort(callers.begin(), callers.end(), [](const CallerHistory& a, const CallerHistory& b) {
    return a.launches != b.launches ? a.launches > b.launches : a.caller < b.caller;
  });
  return callers;
}

std::vector<DayHistory> daysOf(const Collected& collected, const QueryScan& scan) {
  const std::map<int, DayFigures>& launched = collected.days;
  const std::optional<DayWindow>& window = scan.query.window;
  std::optional<int> first;
  std::optional<int> last;
  if (window && window->firstDay) first = scan.range.first;
  if (window && window->lastDay) last = scan.range.last;
  if (!launched.empty()) {
    if (!first) first = launched.begin()->first;
    if (!last) last = launched.rbegin()->first;
  }
  std::vector<DayHistory> days;
  if (!first || !last) return days;
  for (int day = *first; day <= *last;) {
    DayHistory row;
    const auto found = launched.find(day);
    if (found != launched.end()) {
      row.launches = found->second.launches;
      row.callers = found->second.callers;
    }
    row.day = dayText(day);
    days.push_back(std::move(row));
    // A window's end on no day of the calendar ends the days too.
    const int next = nextDay(day);
    if (next <= day) break;
    day = next;
  }
  return days;
}

std::vector<EarlierDoorLaunches> earlierDoorsOf(const ScanState& state, Collected& collected) {
  std::vector<EarlierDoorLaunches> rows;
  for (const int place : collected.earlierPlaces) {
    if (place == 0) continue;
    EarlierFigures& figures = collected.earlier[static_cast<std::size_t>(place - 1)];
    rows.push_back(
        EarlierDoorLaunches{figures.door, state.doorNames[figures.name], figures.launches});
  }
  return rows;
}

}  // namespace

AccountingVerdicts historyVerdicts(HistoryScan& history) {
  ScanState& state = history.state->scan;
  return AccountingVerdicts{
      [&state](const LaunchVerdict& verdict) { takeLaunchVerdict(state, verdict); },
      [&state](std::size_t line, bool tookEffect) { takeResetVerdict(state, line, tookEffect); }};
}

std::vector<History> finishHistories(HistoryScan& history, const JournalScan& read) {
  ScanState& state = history.state->scan;
  std::vector<History> histories;
  for (QueryScan& scan : state.queries) {
    Collected& collected = scan.collected;
    History& result = histories.emplace_back();
    result.since = state.lastReset;
    if (state.firstCounted) result.firstTime = state.firstCounted->second;
    result.totalLaunches = collected.launches;
    result.doors = doorsOf(state, collected);
    result.callers = callersOf(state, collected);
    result.days = daysOf(collected, scan);
    result.earlierDoors = earlierDoorsOf(state, collected);
    result.unreadLines = read.unreadLines.size();
  }
  return histories;
}

std::vector<History> historiesOf(std::string_view journal, const std::vector<HistoryQuery>& queries,
                                 const StoredStatistics* statistics) {
  HistoryScan history = startHistories(queries);
  JournalAccountant accountant = startAccounting(historyVerdicts(history));
  JournalScan read =
      scanNumberedJournal(journal, [&](const JournalEventView& event, std::size_t line) {
        accountEvent(accountant, event, line);
        takeHistoryEvent(history, event, line);
      });
  const JournalAccounting accounting = finishAccounting(accountant, std::move(read), statistics);
  return finishHistories(history, accounting.scan);
}

History historyOf(std::string_view journal, const HistoryQuery& query,
                  const StoredStatistics* statistics) {
  return std::move(historiesOf(journal, {query}, statistics).front());
}

const DoorHistory* doorHistoryOf(const History& history, int door) {
  const auto found =
      std::lower_bound(history.doors.begin(), history.doors.end(), door,
                       [](const DoorHistory& row, int number) { return row.door < number; });
  if (found == history.doors.end() || found->door != door) return nullptr;
  return &*found;
}
