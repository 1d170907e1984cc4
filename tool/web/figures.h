// The figures of zalto web's page, from the statistics ZALTO.STA holds and
// the history the journal tells (tool/history/history.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/journalaccounting.h"
#include "common/statistics.h"
#include "platform/platform.h"
#include "tool/history/history.h"
#include "tool/history/recentlaunches.h"
#include "tool/web/page.h"

struct WebRequest {
  std::string title;
  int days = 30;  // the window of the journal's figures, today its last day
  std::vector<int> excludedDoors;
  LocalTime now;
  // Callers in no figure and no list (tool/history/excludedcallers.h);
  // the page leaves them out only with the journal.
  std::vector<std::string> excludedCallers;
  // Whether the page names callers: recent plays, top callers and each
  // door's last caller. Without, no caller's name is in the page at all.
  bool names = true;
};

constexpr const char* kDefaultPageTitle = "Door statistics";

// `stored` as readBoundedStatistics gives it; `journal` the bytes of
// ZALTO.LOG, none when the board has no journal; `afterJournal` the
// statistics read after the journal, which its launches are accounted
// against (null when they could not be read). The doors left out are in no
// figure, nor are the callers left out: while some are, the top doors are
// counted from the journal's launches since its last reset, the launches
// ZALTO.STA counts, since ZALTO.STA itself counts every caller's and names
// each door's last caller.
WebPage webPageOf(const StoredStatistics& stored, const std::optional<std::string>& journal,
                  const WebRequest& request, const StoredStatistics* afterJournal);

// The latest launches the page shows, at most `limit`, those of the doors
// and callers the request leaves out left out, as
// tool/history/recentlaunches.h gives them.
using LatestLaunches = std::function<std::vector<RecentLaunch>(std::size_t limit)>;

// What the page's figures count, gathered in one reading of the journal
// (tool/history/history.h startHistories): the window's days, beside as
// many days before them; then, while callers are left out, the launches
// since the last reset, for the top doors.
std::vector<HistoryQuery> pageQueriesOf(const WebRequest& request);

// The same with the histories of pageQueriesOf's queries, in their order,
// and the journal's latest launches; both null when the board has no
// journal.
WebPage webPageOf(const StoredStatistics& stored, const std::vector<History>* histories,
                  const LatestLaunches* latest, const WebRequest& request);
