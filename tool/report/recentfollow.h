// zalto recent's launches as they are now, and as they come: which of
// them are being played, and the journal followed as it grows.
#pragma once

#include <cstddef>
#include <vector>

#include "tool/base/toolplatform.h"
#include "tool/history/recentlaunches.h"

// Each launch without an end whose door's process still runs, the very
// process its line names (its id and its start), is being played.
void markPlaying(std::vector<RecentLaunch>& launches);

// Where following begins: the launches of the first view and how much of
// the journal it read, whose last line may still have been being written.
struct FollowFrom {
  FollowedStart start;
  std::size_t journalRead = 0;
};

// Shows the first view's launches as a table, the oldest first, then each
// launch and end as it is journalled, a row each, until SIGINT or SIGTERM
// comes, which end it with status 0. The journal is looked at once a
// second, by its size: a journal cut back below what was read, or another
// file put in its place, is followed from its new end. Between looks the
// tool waits for the signals, which are held from the start, so that an
// interrupt at any moment ends it the same way. A journal that cannot be
// opened again to follow it ends it with the failure status 1.
int followJournal(ToolPlatform& platform, FollowFrom from, bool colours);
