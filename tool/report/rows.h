// The rows of zalto report: the statistics per door as the statistics file
// holds them, in the order asked for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/statistics.h"
#include "tool/history/history.h"

// Texts stay code page 437 here; the formats convert them.
struct ReportRow {
  int door = 0;
  Text name;
  float launches = 0;
  Text lastCaller;
  Text lastDate;  // "MM-DD-YYYY" as stored
  // From the journal, when the report reads one: the time in the door of
  // the launches that have an end, in all and the longest, and the
  // distinct callers; none when unknown.
  std::optional<long long> secondsTotal;
  std::optional<long long> secondsLongest;
  std::optional<long long> callers;
};

enum class ReportOrder {
  door,      // door 1 first
  launches,  // most launches first
  name,      // by name, letter case aside
  date,      // latest launch first, dates that are no date last
};

// One row for every record of the file, entry 0 left out.
std::vector<ReportRow> reportRowsOf(const StoredStatistics& stored);

// The rows with the journal's time in the door and callers beside the
// statistics' counts; a door the history has no launch of has no time in
// it and no callers.
std::vector<ReportRow> withJournalFigures(std::vector<ReportRow> rows, const History& history);

// The rows of a report counted from the journal: one for every record of
// the statistics and for every other door the history launched, with the
// launches, the last caller and the date of the history and its name as
// the statistics hold it.
std::vector<ReportRow> journalRowsOf(const StoredStatistics& stored, const History& history);

// A door never launched: no caller and no date are its.
bool neverLaunched(const ReportRow& row);

// Without the rows of the doors given.
std::vector<ReportRow> withoutDoors(std::vector<ReportRow> rows, const std::vector<int>& doors);

// The row of that door alone.
std::vector<ReportRow> rowsOfDoor(std::vector<ReportRow> rows, int door);

// Without the rows of doors never launched.
std::vector<ReportRow> playedRows(std::vector<ReportRow> rows);

// All the launches of the rows, which their shares are of.
double launchesOf(const std::vector<ReportRow>& rows);

// Sorted, ties in door order, and cut to the first `top` rows when given.
// By date, the doors never launched come last.
std::vector<ReportRow> arrangedRows(std::vector<ReportRow> rows, ReportOrder order,
                                    std::optional<std::size_t> top);

// The callers in the order asked for: by launches (for door and
// launches: the history's own order), by name, or by the latest launch
// first; cut to the first `top` when given.
std::vector<CallerHistory> arrangedCallers(std::vector<CallerHistory> callers, ReportOrder order,
                                           std::optional<std::size_t> top);

// The days in day order, or by launches or the latest first; cut to the
// first `top` when given.
std::vector<DayHistory> arrangedDays(std::vector<DayHistory> days, ReportOrder order,
                                     std::optional<std::size_t> top);
