/*
 * Looks for the launches backwards from the journal's end, and reads the journal again from its
 * start when that search gives no answer. Both ways apply the same limit, exclusions and filter,
 * and `read` carries the outcome of the last reading made.
 */
#include "tool/report/latestlaunches.h"

#include <optional>
#include <utility>

#include "tool/base/journalfile.h"

std::vector<RecentLaunch> latestLaunchesOfJournal(ToolPlatform& platform, std::size_t limit,
                                                  const std::vector<int>& excludedDoors,
                                                  const std::vector<std::string>& excludedCallers,
                                                  RunOutcome& read, const RecentFilter& filter) {
  // Lives outside the callback, which hands out a pointer to it that must outlast the callback's
  // return.
  std::optional<StoredStatistics> afterJournal;
  std::optional<std::vector<RecentLaunch>> latest = recentLaunchesFromEnd(
      [&](const BackwardTake& take) { read = readJournalFileFromEnd(platform, take); },
      [&]() -> const StoredStatistics* {
        if (read.status != 0) return nullptr;
        afterJournal = statisticsAfterJournal(platform);
        return afterJournal ? &*afterJournal : nullptr;
      },
      limit, excludedDoors, excludedCallers, filter);
  // Tested before `latest`, so that a failed reading ends here instead of starting the second one.
  if (read.status != 0) return {};
  if (latest) return std::move(*latest);
  JournalFile journal;
  read = readJournalFile(platform, journal);
  if (read.status != 0) return {};
  return recentLaunches(countedJournalFile(platform, journal), limit, excludedDoors,
                        excludedCallers, filter);
}
