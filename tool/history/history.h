// The history the launch journal tells: launches per door, per caller and
// per day, with the time spent in the doors, counted from the events of
// ZALTO.LOG. No output form here: zalto report, the page of zalto web and
// the bulletin of zalto bulletin show the same figures.
//
// What counts. Without a window of days, the launches since the last
// reset in the journal, which are the launches the statistics count (the
// whole journal when it holds no reset: it was started on a running board
// and its launches are some of those the statistics count). With a window,
// every launch whose day lies in it, a reset or not: the journal keeps what
// a reset makes the statistics forget. A day is the date part of a launch's
// time, the local time it was written in.
//
// The launches counted are those the journal's accounting counts (a
// launch line a killed run left is none), and an end belongs to its launch
// by the one pairing of ends; time in a door is known for launches that
// have one.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/journalaccounting.h"
#include "common/statistics.h"

// Days as "YYYY-MM-DD", both ends included; an end not given is open, an
// end that is no day of the calendar lets no launch in.
struct DayWindow {
  std::optional<std::string> firstDay;
  std::optional<std::string> lastDay;
};

struct HistoryQuery {
  // None: the launches since the last reset.
  std::optional<DayWindow> window;
  // Only this door's launches, when given.
  std::optional<int> door;
  // Launches of these doors are left out of every figure.
  std::vector<int> excludedDoors;
  // And those of these callers, compared as tool/history/excludedcallers.h
  // says.
  std::vector<std::string> excludedCallers;
  // Days before the window whose launches are counted door by door alone,
  // to set the window's figures against; none when not asked for.
  std::optional<DayWindow> earlierWindow = std::nullopt;
};

// Texts are UTF-8, as the journal holds them.
struct DoorHistory {
  int door = 0;
  std::string name;  // as its latest launch names it
  long long launches = 0;
  // Over the launches that have an end; none when none has.
  std::optional<long long> secondsTotal;
  std::optional<long long> secondsLongest;
  long long callers = 0;        // distinct callers
  std::string lastCaller;       // of the latest launch
  std::string lastTime;         // "2026-12-24T16:07:35+01:00"
  long long launchesEnded = 0;  // the launches whose end was journalled
};

struct CallerHistory {
  std::string caller;
  long long launches = 0;
  long long doors = 0;  // distinct doors played
  std::optional<long long> secondsTotal;
  std::string lastTime;  // of the caller's latest launch
};

struct DayHistory {
  std::string day;  // "2026-12-24"
  long long launches = 0;
  long long callers = 0;  // distinct callers that day
};

// A door's launches in the earlier window of a query.
struct EarlierDoorLaunches {
  int door = 0;
  std::string name;  // as its latest launch of those days names it
  long long launches = 0;
};

struct History {
  // The time of the last reset in the journal; none when it holds none.
  std::optional<std::string> since;
  // The time of the journal's first event, whatever the query; none for a
  // journal without events.
  std::optional<std::string> firstTime;
  long long totalLaunches = 0;
  // The doors launched, in door order.
  std::vector<DoorHistory> doors;
  // Most launches first, ties by name.
  std::vector<CallerHistory> callers;
  // Every day from the window's first to its last; an end of the window
  // not given is the first or last day launched. In day order.
  std::vector<DayHistory> days;
  // The doors launched in the query's earlier window, in door order; empty
  // when the query has none.
  std::vector<EarlierDoorLaunches> earlierDoors;
  // Event lines that could not be read, a torn last line not among them.
  std::size_t unreadLines = 0;
};

// --- In the one scan of the journal ------------------------------------------

// What a scan holds for its queries between the lines: the figures of
// each door, caller and day, never the launches one by one, and each
// launch line not yet decided (at most one for each door and name, as the
// accounting holds them).
struct HistoryScanState;

struct HistoryScan {
  std::unique_ptr<HistoryScanState> state;
  HistoryScan();
  ~HistoryScan();
  HistoryScan(HistoryScan&&) noexcept;
  HistoryScan& operator=(HistoryScan&&) noexcept;
};

// A scan that gathers one history for each query, from one reading.
HistoryScan startHistories(const std::vector<HistoryQuery>& queries);

// Each event of the journal, in the order of the file, after the
// accounting (common/journalaccounting.h accountEvent) has taken it.
void takeHistoryEvent(HistoryScan& scan, const JournalEventView& event, std::size_t line);

// The accounting's verdicts, for startAccounting: a launch line joins the
// figures once it is known to count, and a reset that did not take effect
// is none. Holds `scan` by reference.
AccountingVerdicts historyVerdicts(HistoryScan& scan);

// The histories, once the accounting is finished (every verdict given),
// in the order of the queries. `read` is what the journal's reader left
// out.
std::vector<History> finishHistories(HistoryScan& scan, const JournalScan& read);

// The same for a journal's bytes, accounted against the statistics read
// after them (null when they could not be). Never fails: lines that cannot
// be read are left out and counted.
std::vector<History> historiesOf(std::string_view journal, const std::vector<HistoryQuery>& queries,
                                 const StoredStatistics* statistics);
History historyOf(std::string_view journal, const HistoryQuery& query,
                  const StoredStatistics* statistics);

// The door's row of the history; none when it was not launched.
const DoorHistory* doorHistoryOf(const History& history, int door);
