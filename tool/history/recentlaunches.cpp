#include "tool/history/recentlaunches.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

#include "common/cp437.h"
#include "common/endpairing.h"
#include "common/journalaccounting.h"
#include "common/numbertext.h"
#include "tool/history/excludedcallers.h"

namespace {

// The launches kept while the journal is read: the latest `limit`, each
// known by its place among all the journal's launches.
struct KeptLaunches {
  std::deque<RecentLaunch> kept;
  std::size_t firstKept = 0;  // the place of kept.front()
  // Each launch's place, for its end.
  EndPairing ends;
};

void keepLatest(KeptLaunches& launches, RecentLaunch launch, std::size_t limit) {
  launches.kept.push_back(std::move(launch));
  if (launches.kept.size() > limit) {
    launches.kept.pop_front();
    ++launches.firstKept;
  }
}

RecentLaunch launchOf(const JournalEventView& event) {
  RecentLaunch launch;
  launch.time = event.time;
  launch.node = event.node;
  launch.door = event.door;
  launch.name = event.doorName;
  launch.caller = event.caller;
  launch.process = event.process;
  return launch;
}

// A door whose launch failed still runs, but zalto launch writes no end
// for it: it takes no end.
RecentLaunch failedOf(const JournalEventView& event) {
  RecentLaunch failed;
  failed.time = event.time;
  failed.node = event.node;
  failed.door = event.door;
  failed.event = JournalEvent::failed;
  failed.failure = event.failure;
  failed.location = std::string(event.location);
  return failed;
}

// A launch the filter passes over, or of a caller left out, still takes
// its end, which names no caller.
void takeLaunch(KeptLaunches& launches, const JournalEventView& event, std::size_t limit,
                const RecentFilter& filter, const std::vector<std::string>& excludedCallers) {
  if (!isShown(filter, event) || isExcludedCaller(excludedCallers, event.caller)) {
    pairLaunch(launches.ends, event, std::nullopt);
    return;
  }
  pairLaunch(launches.ends, event, launches.firstKept + launches.kept.size());
  keepLatest(launches, launchOf(event), limit);
}

void takeEnd(KeptLaunches& launches, const JournalEventView& event) {
  const std::optional<std::size_t> place = pairEnd(launches.ends, event);
  // A launch no longer kept is not shown: its end changes nothing.
  if (!place || *place < launches.firstKept) return;
  RecentLaunch& launch = launches.kept[*place - launches.firstKept];
  launch.seconds = event.seconds;
  launch.exitStatus = event.status;
}

KeptLaunches keptLaunchesOf(const JournalScanning& counted, std::size_t limit,
                            const std::vector<int>& excludedDoors,
                            const std::vector<std::string>& excludedCallers,
                            const RecentFilter& filter) {
  KeptLaunches launches;
  counted([&](const JournalEventView& event, std::size_t /*line*/) {
    if (event.event == JournalEvent::reset) return;
    if (std::find(excludedDoors.begin(), excludedDoors.end(), event.door) != excludedDoors.end()) {
      return;
    }
    if (event.event == JournalEvent::launch) {
      takeLaunch(launches, event, limit, filter, excludedCallers);
    } else if (event.event == JournalEvent::failed) {
      if (isShown(filter, event)) keepLatest(launches, failedOf(event), limit);
    } else {
      takeEnd(launches, event);
    }
  });
  return launches;
}

// A launch of the node's door: an earlier one of it that waited for its
// end will never get one.
void followLaunch(RecentFollowing& following, const JournalEventView& event,
                  std::vector<RecentLaunch>& shown) {
  const std::optional<std::size_t> earlier = pairEnd(following.ends, event);
  if (earlier) following.waiting.erase(*earlier);
  if (!isShown(following.filter, event) ||
      isExcludedCaller(following.excludedCallers, event.caller)) {
    pairLaunch(following.ends, event, std::nullopt);
    return;
  }
  const std::size_t number = following.nextNumber++;
  pairLaunch(following.ends, event, number);
  RecentLaunch launch = launchOf(event);
  shown.push_back(launch);
  following.waiting.emplace(number, std::move(launch));
}

void followEnd(RecentFollowing& following, const JournalEventView& event,
               std::vector<RecentLaunch>& shown) {
  const std::optional<std::size_t> number = pairEnd(following.ends, event);
  if (!number) return;
  const auto waiting = following.waiting.find(*number);
  if (waiting == following.waiting.end()) return;
  RecentLaunch launch = std::move(waiting->second);
  following.waiting.erase(waiting);
  launch.seconds = event.seconds;
  launch.exitStatus = event.status;
  shown.push_back(std::move(launch));
}

// The events that count of a journal's bytes, by its accounting against
// the statistics read after it.
JournalScanning countedBytes(std::string_view journal, const StoredStatistics* statistics) {
  return [journal, accounting = accountJournal(journal, statistics)](const NumberedTake& take) {
    return scanCountedJournal(journal, accounting, take);
  };
}

// --- From the end --------------------------------------------------------------

// A node or a door has at most five digits in the journal.
constexpr long long kNumberRange = 100000;

long long placeOf(const JournalEventView& event) {
  return static_cast<long long>(event.node) * kNumberRange + event.door;
}

// The end nearest after the place read, of a node and door that no launch
// counted between. One that a door's last launch line takes is that
// launch's only when the statistics count it: else it passes to the launch
// before, when no other end comes between.
struct EndAfter {
  long long seconds = 0;
  int status = 0;
  std::optional<std::size_t> takenBy;  // the place among the found of a door's last line
};

// The next launch line of a door's number after the place read.
struct NextLaunch {
  std::string name;
  std::optional<float> wholeCount;
};

struct FoundLaunch {
  RecentLaunch launch;
  // Its door's last launch line: the statistics decide it at the end.
  bool last = false;
  std::optional<float> wholeCount;
  // The end that is this launch's when the last line that took it is left out.
  std::optional<EndAfter> endAfterLast;
  bool hidden = false;  // its caller is left out
};

// What a reading from the end collects, the newest first.
struct FromEnd {
  std::map<int, NextLaunch> nextLaunches;
  std::unordered_map<long long, EndAfter> endsAfter;
  std::vector<FoundLaunch> found;
  std::size_t decided = 0;  // the found that count whatever the statistics hold
  bool resetMet = false;
};

void giveEnd(RecentLaunch& launch, const EndAfter& end) {
  launch.seconds = end.seconds;
  launch.exitStatus = end.status;
}

// A launch line; whether it is left out, as far as the lines after it tell.
bool leftOutByNext(FromEnd& collected, const JournalEventView& event,
                   const std::optional<float>& wholeCount, bool& last) {
  const auto next = collected.nextLaunches.find(event.door);
  last = next == collected.nextLaunches.end();
  const bool leftOut = !last && next->second.name == event.doorName && wholeCount &&
                       next->second.wholeCount && *next->second.wholeCount == *wholeCount;
  NextLaunch& now = collected.nextLaunches[event.door];
  now.name.assign(event.doorName);
  now.wholeCount = wholeCount;
  return leftOut;
}

// `hidden`: a launch of a caller left out, or one the filter passes over,
// which takes its end all the same and is not shown.
void takeLaunchFromEnd(FromEnd& collected, const JournalEventView& event, bool excluded,
                       bool hidden) {
  const std::optional<float> wholeCount = plainWholeValue(event.count);
  bool last = false;
  if (leftOutByNext(collected, event, wholeCount, last) || excluded) return;
  FoundLaunch found;
  found.hidden = hidden;
  found.launch.time = event.time;
  found.launch.node = event.node;
  found.launch.door = event.door;
  found.launch.name = event.doorName;
  found.launch.caller = event.caller;
  found.launch.process = event.process;
  found.last = last;
  found.wholeCount = wholeCount;
  const auto end = collected.endsAfter.find(placeOf(event));
  if (end != collected.endsAfter.end()) {
    if (end->second.takenBy) {
      found.endAfterLast = end->second;
    } else {
      giveEnd(found.launch, end->second);
    }
    collected.endsAfter.erase(end);
    // A last line's end passes on if the statistics leave the line out.
    if (last && found.launch.seconds) {
      EndAfter passed{*found.launch.seconds, *found.launch.exitStatus, collected.found.size()};
      collected.endsAfter.emplace(placeOf(event), passed);
    }
  }
  if (!last && !hidden) ++collected.decided;
  collected.found.push_back(std::move(found));
}

// Whether the reading goes on.
bool takeFromEnd(FromEnd& collected, const JournalEventView& event, std::size_t limit,
                 const std::vector<int>& excludedDoors,
                 const std::vector<std::string>& excludedCallers, const RecentFilter& filter) {
  const bool excluded =
      std::find(excludedDoors.begin(), excludedDoors.end(), event.door) != excludedDoors.end();
  switch (event.event) {
    case JournalEvent::reset:
      collected.resetMet = true;
      return false;
    case JournalEvent::launch:
      takeLaunchFromEnd(collected, event, excluded,
                        isExcludedCaller(excludedCallers, event.caller) || !isShown(filter, event));
      break;
    case JournalEvent::failed:
      if (excluded || !isShown(filter, event)) return true;
      collected.found.emplace_back();
      collected.found.back().launch = failedOf(event);
      ++collected.decided;
      break;
    case JournalEvent::end:
      if (!excluded)
        collected.endsAfter[placeOf(event)] = EndAfter{event.seconds, event.status, {}};
      return true;
  }
  return collected.decided < limit;
}

// A door's last launch line that the statistics, read after the journal,
// count lower: a run killed before its count took its place.
bool leftOutByStatistics(const FoundLaunch& found, const StoredStatistics* statistics) {
  if (!found.last || !found.wholeCount || statistics == nullptr) return false;
  const auto door = static_cast<std::size_t>(found.launch.door);
  if (door == 0 || door >= statistics->size()) return false;
  const StoredRecord& record = (*statistics)[door];
  return utf8FromCp437(record.storedName) == found.launch.name &&
         record.useCount < *found.wholeCount;
}

}  // namespace

bool isShown(const RecentFilter& filter, const JournalEventView& launch) {
  if (filter.door && launch.door != *filter.door) return false;
  if (filter.node && launch.node != *filter.node) return false;
  if (!filter.caller) return true;
  return launch.event == JournalEvent::launch && launch.caller == *filter.caller;
}

std::optional<std::vector<RecentLaunch>> recentLaunchesFromEnd(
    const std::function<void(const BackwardTake&)>& scanFromEnd,
    const std::function<const StoredStatistics*()>& statisticsAfter, std::size_t limit,
    const std::vector<int>& excludedDoors, const std::vector<std::string>& excludedCallers,
    const RecentFilter& filter) {
  FromEnd collected;
  if (limit > 0) {
    scanFromEnd([&](const JournalEventView& event) {
      return takeFromEnd(collected, event, limit, excludedDoors, excludedCallers, filter);
    });
  }
  if (collected.resetMet && collected.decided < limit) return std::nullopt;
  const StoredStatistics* statistics = statisticsAfter();
  std::vector<bool> leftOut(collected.found.size());
  for (std::size_t k = 0; k < collected.found.size(); ++k) {
    leftOut[k] = leftOutByStatistics(collected.found[k], statistics);
  }
  std::vector<RecentLaunch> shown;
  for (std::size_t k = 0; k < collected.found.size() && shown.size() < limit; ++k) {
    FoundLaunch& found = collected.found[k];
    if (leftOut[k] || found.hidden) continue;
    if (found.endAfterLast && leftOut[*found.endAfterLast->takenBy]) {
      giveEnd(found.launch, *found.endAfterLast);
    }
    shown.push_back(std::move(found.launch));
  }
  return shown;
}

std::vector<RecentLaunch> recentLaunches(std::string_view journal, std::size_t limit,
                                         const StoredStatistics* statistics,
                                         const std::vector<int>& excludedDoors,
                                         const std::vector<std::string>& excludedCallers,
                                         const RecentFilter& filter) {
  return recentLaunches(countedBytes(journal, statistics), limit, excludedDoors, excludedCallers,
                        filter);
}

std::vector<RecentLaunch> recentLaunches(const JournalScanning& counted, std::size_t limit,
                                         const std::vector<int>& excludedDoors,
                                         const std::vector<std::string>& excludedCallers,
                                         const RecentFilter& filter) {
  const KeptLaunches launches =
      keptLaunchesOf(counted, limit, excludedDoors, excludedCallers, filter);
  return std::vector<RecentLaunch>(launches.kept.rbegin(), launches.kept.rend());
}

FollowedStart startFollowing(std::string_view journal, std::size_t limit,
                             const StoredStatistics* statistics, const RecentFilter& filter,
                             const std::vector<std::string>& excludedCallers) {
  return startFollowing(countedBytes(journal, statistics), limit, filter, excludedCallers);
}

FollowedStart startFollowing(const JournalScanning& counted, std::size_t limit,
                             const RecentFilter& filter,
                             const std::vector<std::string>& excludedCallers) {
  KeptLaunches launches = keptLaunchesOf(counted, limit, {}, excludedCallers, filter);
  FollowedStart start;
  start.following.filter = filter;
  start.following.excludedCallers = excludedCallers;
  start.following.nextNumber = launches.firstKept + launches.kept.size();
  // The launches kept that wait for their end: those the pairing still
  // holds open.
  for (const auto& [place, number] : launches.ends.openLaunches) {
    if (number && *number >= launches.firstKept) {
      start.following.waiting.emplace(*number, launches.kept[*number - launches.firstKept]);
    }
  }
  start.following.ends = std::move(launches.ends);
  start.launches.assign(launches.kept.begin(), launches.kept.end());
  return start;
}

std::vector<RecentLaunch> followedLaunches(RecentFollowing& following, std::string_view lines) {
  std::vector<RecentLaunch> shown;
  scanJournal(lines, [&](const JournalEventView& event) {
    if (event.event == JournalEvent::launch) {
      followLaunch(following, event, shown);
    } else if (event.event == JournalEvent::failed) {
      if (isShown(following.filter, event)) shown.push_back(failedOf(event));
    } else if (event.event == JournalEvent::end) {
      followEnd(following, event, shown);
    }
  });
  return shown;
}
