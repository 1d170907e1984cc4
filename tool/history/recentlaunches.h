// zalto recent: the latest launches of the journal, each with its end when
// zalto launch saw the door end, and the launches zalto launch could not
// count, each with its failure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/journal.h"
#include "common/journalaccounting.h"
#include "common/statistics.h"

constexpr std::size_t kRecentLaunchesShown = 20;

// One launch, its texts UTF-8 as the journal holds them: a counted one
// (JournalEvent::launch) or one that counted nothing (failed), which has
// no name, no caller and no end.
struct RecentLaunch {
  std::string time;  // "2026-12-24T16:07:35+01:00"
  int node = 0;
  int door = 0;
  std::string name;
  std::string caller;
  // From the launch's end; none while it has none.
  std::optional<long long> seconds;
  std::optional<int> exitStatus;
  JournalEvent event = JournalEvent::launch;
  // A failed launch's failure number and location ("0001:0005").
  std::optional<int> failure;
  std::optional<std::string> location;
};

// The last `limit` launches of the journal's bytes, the newest first,
// those of `excludedDoors` and of the callers `excludedCallers` names
// (tool/history/excludedcallers.h) left out with their ends, and those the
// journal's accounting against the statistics read after it (null when
// they could not be) leaves out. The journal is read in the order of its
// lines, which is the order of the launches whatever the clock said; an
// end belongs to its launch by the one pairing of ends; a failed launch
// takes no end. Only the launches shown are kept while it is read, so that
// a long journal costs its scans alone.
std::vector<RecentLaunch> recentLaunches(std::string_view journal, std::size_t limit,
                                         const StoredStatistics* statistics,
                                         const std::vector<int>& excludedDoors = {},
                                         const std::vector<std::string>& excludedCallers = {});

// The same of the events that count of a journal, as a scan hands them on.
std::vector<RecentLaunch> recentLaunches(const JournalScanning& counted, std::size_t limit,
                                         const std::vector<int>& excludedDoors = {},
                                         const std::vector<std::string>& excludedCallers = {});

// The same read from the journal's end, so that it costs what the lines
// after the launches shown cost, whatever the journal's length:
// `scanFromEnd` hands its take the journal's events from the last one
// (common/journal.h scanJournalFromEnd), and `statisticsAfter` gives the
// statistics once it is done (null when they cannot be read). The launches
// left out are those the accounting of the whole journal leaves out: a
// launch line is decided by the next launch line of its door's number, met
// first from the end, and a door's last line by the statistics. None when
// a reset comes before the launches to show are all found: a line before
// a reset is decided by the lines before the reset too, and the journal is
// then read from its start. A door that no launch of the latest ones
// launches since, or a filter that leaves out most, makes it read further.
std::optional<std::vector<RecentLaunch>> recentLaunchesFromEnd(
    const std::function<void(const BackwardTake&)>& scanFromEnd,
    const std::function<const StoredStatistics*()>& statisticsAfter, std::size_t limit,
    const std::vector<int>& excludedDoors = {},
    const std::vector<std::string>& excludedCallers = {});
