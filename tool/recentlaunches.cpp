#include "tool/recentlaunches.h"

#include <algorithm>
#include <deque>
#include <map>

namespace {

// The launches kept while the journal is read: the latest `limit`, each
// known by its place among all the journal's launches.
struct KeptLaunches {
  std::deque<RecentLaunch> kept;
  std::size_t firstKept = 0;  // the place of kept.front()
  // Per node, the place of the launch that has no end yet.
  std::map<int, std::size_t> openLaunches;
};

void takeLaunch(KeptLaunches& launches, const JournalEventView& event, std::size_t limit) {
  launches.openLaunches[event.node] = launches.firstKept + launches.kept.size();
  launches.kept.push_back(RecentLaunch{std::string(event.time),
                                       event.node,
                                       event.door,
                                       std::string(event.doorName),
                                       std::string(event.caller),
                                       {},
                                       {}});
  if (launches.kept.size() > limit) {
    launches.kept.pop_front();
    ++launches.firstKept;
  }
}

void takeEnd(KeptLaunches& launches, const JournalEventView& event) {
  const auto open = launches.openLaunches.find(event.node);
  if (open == launches.openLaunches.end()) return;
  // A launch no longer kept is not shown: its end changes nothing.
  if (open->second >= launches.firstKept) {
    RecentLaunch& launch = launches.kept[open->second - launches.firstKept];
    launch.seconds = event.seconds;
    launch.exitStatus = event.status;
  }
  launches.openLaunches.erase(open);
}

}  // namespace

std::vector<RecentLaunch> recentLaunches(std::string_view journal, std::size_t limit,
                                         const std::vector<int>& excludedDoors) {
  KeptLaunches launches;
  scanJournal(journal, [&](const JournalEventView& event) {
    if (event.event == JournalEvent::reset) return;
    if (std::find(excludedDoors.begin(), excludedDoors.end(), event.door) != excludedDoors.end()) {
      return;
    }
    if (event.event == JournalEvent::launch) {
      takeLaunch(launches, event, limit);
    } else {
      takeEnd(launches, event);
    }
  });
  return std::vector<RecentLaunch>(launches.kept.rbegin(), launches.kept.rend());
}
