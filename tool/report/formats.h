// The forms of zalto report: the doors, and from the journal the callers
// and the days. Texts are converted from code page 437 to UTF-8; counts
// are the numbers the programs hold, or those the journal tells.
//
// CSV (RFC 4180, CR LF line ends), one header line, then one line a door:
//   door,name,launches,last_caller,last_date,last_date_iso
// and, counted from the journal, three more columns after those:
//   seconds_total,seconds_longest,callers
// JSON, one object:
//   {"source": "statistics", "since": "2026-12-23T08:00:00+01:00",
//    "first_day": null, "last_day": null, "total_launches": 17,
//    "doors": [{"door": 1, "name": "Chess", "launches": 5,
//               "last_caller": "ANN LEE", "last_date": "03-30-1995",
//               "last_date_iso": "1995-03-30", "seconds_total": 1234,
//               "seconds_longest": 600, "callers": 2}, ...]}
// last_date is the text as stored; last_date_iso is the same date as
// YYYY-MM-DD, empty in CSV and null in JSON when the text is no date; in
// JSON, last_caller, last_date and last_date_iso are null for a door never
// launched. A CSV text that begins with =, +, -, @, TAB or CR has a "'"
// put before it, so that a spreadsheet does not run it as a formula; the
// table and JSON keep every text as it is.
// The callers: caller,launches,doors,seconds_total,last_time and
// {"callers": [{"caller": ..., "launches": ..., "doors": ...,
// "seconds_total": ..., "last_time": ...}]}; the days: day,launches,callers
// and {"days": [{"day": "2026-12-24", "launches": 3, "callers": 2}]}, each
// JSON object with the same source, since, first_day, last_day and
// total_launches.
// Fields may be added in later versions; none is renamed or removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/history/history.h"
#include "tool/report/rows.h"

enum class ReportFormat { table, csv, json };

// What a report lists: doors, callers or days.
enum class ReportView { doors, callers, days };

// How a table writes its dates: 2026-12-24, or 12-24-2026 as ZALTO.STA
// stores them.
enum class DateFormat { iso, us };

// Where the figures come from, which the report says.
enum class ReportSource { statistics, journal };

struct ReportContext {
  ReportSource source = ReportSource::statistics;
  // The rows carry the journal's time in the door and callers.
  bool journalFigures = false;
  // The time of the last reset in the journal; none when it holds none.
  std::optional<std::string> since;
  // The days counted, for a report from the journal.
  std::optional<DayWindow> window;
  // What the shares are of.
  double totalLaunches = 0;
  // Bars of block characters, else of "#".
  bool blockBars = false;
  // The dates of the table's columns; none for each view's own: the
  // doors' as ZALTO.STA stores them, the callers' and the days' ISO. CSV
  // and JSON keep theirs.
  std::optional<DateFormat> dates;
};

std::string reportText(const std::vector<ReportRow>& rows, const ReportContext& context,
                       ReportFormat format, bool colours);
std::string callerReportText(const std::vector<CallerHistory>& callers,
                             const ReportContext& context, ReportFormat format, bool colours);
std::string dayReportText(const std::vector<DayHistory>& days, const ReportContext& context,
                          ReportFormat format, bool colours);

// A time in the doors as the tables write it: "12 min", "3 h 05 min"; "-"
// when unknown.
std::string tableDurationText(const std::optional<long long>& seconds);

// The shapes above, for the help of zalto report.
extern const char* const kReportShapes;
