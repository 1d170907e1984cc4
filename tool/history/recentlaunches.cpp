#include "tool/history/recentlaunches.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "common/endpairing.h"
#include "common/journalaccounting.h"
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

void takeLaunch(KeptLaunches& launches, const JournalEventView& event, std::size_t limit) {
  pairLaunch(launches.ends, event, launches.firstKept + launches.kept.size());
  RecentLaunch launch;
  launch.time = event.time;
  launch.node = event.node;
  launch.door = event.door;
  launch.name = event.doorName;
  launch.caller = event.caller;
  keepLatest(launches, std::move(launch), limit);
}

// A door whose launch failed still runs, but zalto launch writes no end
// for it: it takes no end.
void takeFailed(KeptLaunches& launches, const JournalEventView& event, std::size_t limit) {
  RecentLaunch failed;
  failed.time = event.time;
  failed.node = event.node;
  failed.door = event.door;
  failed.event = JournalEvent::failed;
  failed.failure = event.failure;
  failed.location = std::string(event.location);
  keepLatest(launches, std::move(failed), limit);
}

void takeEnd(KeptLaunches& launches, const JournalEventView& event) {
  const std::optional<std::size_t> place = pairEnd(launches.ends, event);
  // A launch no longer kept is not shown: its end changes nothing.
  if (!place || *place < launches.firstKept) return;
  RecentLaunch& launch = launches.kept[*place - launches.firstKept];
  launch.seconds = event.seconds;
  launch.exitStatus = event.status;
}

}  // namespace

std::vector<RecentLaunch> recentLaunches(std::string_view journal, std::size_t limit,
                                         const StoredStatistics* statistics,
                                         const std::vector<int>& excludedDoors,
                                         const std::vector<std::string>& excludedCallers) {
  const JournalAccounting accounting = accountJournal(journal, statistics);
  return recentLaunches(
      [&](const NumberedTake& take) { return scanCountedJournal(journal, accounting, take); },
      limit, excludedDoors, excludedCallers);
}

std::vector<RecentLaunch> recentLaunches(const JournalScanning& counted, std::size_t limit,
                                         const std::vector<int>& excludedDoors,
                                         const std::vector<std::string>& excludedCallers) {
  KeptLaunches launches;
  counted([&](const JournalEventView& event, std::size_t /*line*/) {
    if (event.event == JournalEvent::reset) return;
    if (std::find(excludedDoors.begin(), excludedDoors.end(), event.door) != excludedDoors.end()) {
      return;
    }
    if (event.event == JournalEvent::launch && isExcludedCaller(excludedCallers, event.caller)) {
      // Its end, which names no caller, must find it and go with it.
      pairLaunch(launches.ends, event, std::nullopt);
    } else if (event.event == JournalEvent::launch) {
      takeLaunch(launches, event, limit);
    } else if (event.event == JournalEvent::failed) {
      takeFailed(launches, event, limit);
    } else {
      takeEnd(launches, event);
    }
  });
  return std::vector<RecentLaunch>(launches.kept.rbegin(), launches.kept.rend());
}
