// zalto recent: the latest launches of the journal, each with its end when
// zalto launch saw the door end, and the launches zalto launch could not
// count, each with its failure; those of a door, a caller or a node; and
// the launches and ends journalled after them, as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/endpairing.h"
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
  // The door's process, when zalto launch started it, and whether it
  // still runs: the door is being played (asked of the system by the
  // command that shows the launch, never by the reading).
  DoorProcess process;
  bool playing = false;
};

// Which launches zalto recent shows: those of one door, one caller, one
// node, or of every one of those given. The caller is compared as the
// journal holds the name, byte for byte, letter case and all, as the
// callers of zalto report are told apart. A failed launch has no caller.
struct RecentFilter {
  std::optional<int> door;
  std::optional<std::string> caller;
  std::optional<int> node;
};

// Whether the launch, counted or failed, is one the filter shows.
bool isShown(const RecentFilter& filter, const JournalEventView& launch);

// The last `limit` launches of the journal's bytes, the newest first,
// those of `excludedDoors` and of the callers `excludedCallers` names
// (tool/history/excludedcallers.h) left out with their ends, and those the
// journal's accounting against the statistics read after it (null when
// they could not be) leaves out. The journal is read in the order of its
// lines, which is the order of the launches whatever the clock said; an
// end belongs to its launch by the one pairing of ends; a failed launch
// takes no end. Only the launches shown are kept while it is read, so that
// a long journal costs its scans alone. Only the launches the filter shows
// are kept; the others still take their ends, so that an end never goes
// to an earlier launch of the node's door.
std::vector<RecentLaunch> recentLaunches(std::string_view journal, std::size_t limit,
                                         const StoredStatistics* statistics,
                                         const std::vector<int>& excludedDoors = {},
                                         const std::vector<std::string>& excludedCallers = {},
                                         const RecentFilter& filter = {});

// The same of the events that count of a journal, as a scan hands them on.
std::vector<RecentLaunch> recentLaunches(const JournalScanning& counted, std::size_t limit,
                                         const std::vector<int>& excludedDoors = {},
                                         const std::vector<std::string>& excludedCallers = {},
                                         const RecentFilter& filter = {});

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
    const std::vector<std::string>& excludedCallers = {}, const RecentFilter& filter = {});

// --- Following the journal as it grows -------------------------------------------

// What zalto recent --follow holds between the journal's readings: which
// launch each end belongs to, by the pairing of ends, and the launches
// shown that may still get one. A later launch of a node's door ends the
// earlier's wait, so that it holds a launch for each node's door at most.
struct RecentFollowing {
  RecentFilter filter;
  std::vector<std::string> excludedCallers;
  EndPairing ends;
  std::unordered_map<std::size_t, RecentLaunch> waiting;  // by the view's number
  std::size_t nextNumber = 0;
};

struct FollowedStart {
  std::vector<RecentLaunch> launches;  // the oldest first
  RecentFollowing following;
};

// The last `limit` launches the filter shows, as recentLaunches finds
// them but the oldest first, and what following the lines after them needs.
FollowedStart startFollowing(const JournalScanning& counted, std::size_t limit,
                             const RecentFilter& filter,
                             const std::vector<std::string>& excludedCallers = {});
// The same of a journal's bytes and the statistics read after them.
FollowedStart startFollowing(std::string_view journal, std::size_t limit,
                             const StoredStatistics* statistics, const RecentFilter& filter,
                             const std::vector<std::string>& excludedCallers = {});

// The launches that whole journal lines written after those read show, as
// they come: each launch the filter shows, of a caller not left out, as it
// is journalled (the statistics' accounting, which a line just written
// cannot yet be held to, aside), and a launch shown before again when its
// end comes, with that end.
std::vector<RecentLaunch> followedLaunches(RecentFollowing& following, std::string_view lines);
