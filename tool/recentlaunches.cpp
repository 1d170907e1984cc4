#include "tool/recentlaunches.h"

#include <map>

std::vector<RecentLaunch> recentLaunches(const JournalReading& journal, std::size_t limit) {
  std::vector<RecentLaunch> launches;
  // Per node, the launch that has no end yet.
  std::map<int, std::size_t> openLaunches;
  for (const JournalEntry& entry : journal.entries) {
    if (entry.event == JournalEvent::launch) {
      openLaunches[entry.node] = launches.size();
      launches.push_back(
          RecentLaunch{entry.time, entry.node, entry.door, entry.doorName, entry.caller, {}, {}});
    } else if (entry.event == JournalEvent::end) {
      const auto open = openLaunches.find(entry.node);
      if (open == openLaunches.end()) continue;
      launches[open->second].seconds = entry.seconds;
      launches[open->second].exitStatus = entry.status;
      openLaunches.erase(open);
    }
  }
  std::vector<RecentLaunch> newestFirst(launches.rbegin(), launches.rend());
  if (newestFirst.size() > limit) newestFirst.resize(limit);
  return newestFirst;
}
