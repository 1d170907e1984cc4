// The journal's latest launches as zalto recent and the page of zalto web
// read them from ZALTO.LOG: from its end, and from its start when a reset
// comes before them (tool/history/recentlaunches.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tool/base/toolplatform.h"
#include "tool/history/recentlaunches.h"

// At most `limit`, the newest first, those of the doors and callers left
// out left out, and only those the filter shows. `read` is the outcome of
// the reading; none is given when it failed (OversizedFile is thrown as
// readFileBytes throws it).
std::vector<RecentLaunch> latestLaunchesOfJournal(ToolPlatform& platform, std::size_t limit,
                                                  const std::vector<int>& excludedDoors,
                                                  const std::vector<std::string>& excludedCallers,
                                                  RunOutcome& read,
                                                  const RecentFilter& filter = {});
