/*
 * Turns finished report rows for doors, callers or days into one string of output. The public
 * functions at the end pick the builder for the format asked, and the builders share the helpers
 * above them. The context tells what was counted: tables state it in their first line and JSON in
 * its leading fields, while CSV holds a header and rows alone. Rows are written in the order
 * given, so sorting and filtering must be done before. A missing figure is a dash in tables, empty
 * in CSV and null in JSON.
 */
#include "tool/report/formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/journal.h"
#include "common/statistics.h"
#include "tool/base/journaltime.h"
#include "tool/base/jsonvalues.h"
#include "tool/base/storedvalues.h"
#include "tool/report/csvcells.h"
#include "tool/report/textbar.h"
#include "tool/report/texttable.h"

namespace {

constexpr const char* kCsvLineEnd = "\r\n";
// The names here must stay in the order in which doorCsv fills its fields, since nothing else ties
// a column to its heading.
constexpr const char* kCsvHeader = "door,name,launches,last_caller,last_date,last_date_iso";
// Begins with a comma because doorCsv appends it straight to kCsvHeader.
constexpr const char* kCsvJournalHeader = ",seconds_total,seconds_longest,callers";
constexpr const char* kCsvCallerHeader = "caller,launches,doors,seconds_total,last_time";
constexpr const char* kCsvDayHeader = "day,launches,callers";
constexpr int kJsonIndent = 2;
// Stands for a figure that is not known, which keeps it apart from a real zero such as "0 min".
constexpr const char* kUnknown = "-";
constexpr long long kSecondsPerMinute = 60;
constexpr long long kMinutesPerHour = 60;
constexpr std::size_t kBarWidth = 20;
constexpr double kPercent = 100;
// "2026-12-24", the date a journal's time begins with.
constexpr std::size_t kDateLength = 10;
// "2026-12-24": the year, then the month and the day.
constexpr std::size_t kYearLength = 4;
constexpr std::size_t kMonthStart = 5;
constexpr std::size_t kMonthAndDayLength = 5;

// --- What every form shares ------------------------------------------------------

// A day of the journal, "2026-12-24", in a table's cell: "12-24-2026" in
// the stored form.
std::string dayCell(const std::string& day, const ReportContext& context) {
  // The length test also protects the slicing, as substr throws when it starts past the end.
  // "2026-12-24" gives "12-24" from position 5 and "2026" from position 0; a text of any other
  // length goes out unchanged.
  if (context.dates != DateFormat::us || day.size() != kDateLength) return day;
  return day.substr(kMonthStart, kMonthAndDayLength) + "-" + day.substr(0, kYearLength);
}

// A time of the journal in a table's cell, "2026-12-24 16:07", its day
// as dayCell writes it.
std::string timeCell(const std::string& time, const ReportContext& context) {
  std::string shown = shownJournalTime(time);
  // Too short to hold a day, and the second substr below would throw on it. Otherwise the first
  // ten characters are the day and the rest, the blank and the clock time, is kept as it is.
  if (shown.size() < kDateLength) return shown;
  return dayCell(shown.substr(0, kDateLength), context) + shown.substr(kDateLength);
}

}  // namespace

// Counts whole minutes and drops the rest: 59 seconds show as "0 min", and 3725 seconds are 62
// minutes, shown as "1 h 02 min". It stands outside the unnamed namespace so that other sources
// can call it too.
std::string tableDurationText(const std::optional<long long>& seconds) {
  if (!seconds) return kUnknown;
  const long long minutes = *seconds / kSecondsPerMinute;
  if (minutes < kMinutesPerHour) return fmt::format("{} min", minutes);
  return fmt::format("{} h {:02} min", minutes / kMinutesPerHour, minutes % kMinutesPerHour);
}

namespace {

// Each text begins with a comma because it follows the journal's file name in sourceLine. A window
// of one day names that day once, and a window open at both ends adds nothing.
std::string windowText(const DayWindow& window) {
  if (window.firstDay && window.lastDay) {
    if (*window.firstDay == *window.lastDay) return ", " + *window.firstDay;
    return ", " + *window.firstDay + " to " + *window.lastDay;
  }
  if (window.firstDay) return ", from " + *window.firstDay + " on";
  if (window.lastDay) return ", up to " + *window.lastDay;
  return "";
}

// The line above a table that says what its figures count.
std::string sourceLine(const ReportContext& context) {
  const std::string sinceReset =
      context.since ? ", since the reset at " + shownJournalTime(*context.since) : "";
  if (context.source == ReportSource::statistics) {
    return fmt::format("Launches counted in {}{}\n", kStatisticsFileName, sinceReset);
  }
  std::string counted;
  // A window takes the place of the reset as the bound that is named, so a reset time in the
  // context is left out of the line when there is a window.
  if (context.window) {
    counted = windowText(*context.window);
  } else {
    counted = context.since ? sinceReset : ", the whole journal (it holds no reset)";
  }
  return fmt::format("Launches in the journal {}{}\n", kJournalFileName, counted);
}

// The share of all launches, none when there is no share to tell.
std::optional<double> shareOf(double launches, const ReportContext& context) {
  // Written as !(total > 0) so that a total that is no number is turned away along with zero and
  // negative ones. What passes can be divided: 5 launches of 20 give 0.25.
  if (!std::isfinite(launches) || launches < 0 || !(context.totalLaunches > 0)) return std::nullopt;
  return launches / context.totalLaunches;
}

std::string percentText(const std::optional<double>& share) {
  if (!share) return "";
  // Each share is rounded by itself, so a column need not add up to 100.0%: three doors with a
  // third each show 33.3% three times.
  return fmt::format("{:.1f}%", *share * kPercent);
}

// A bar as long, beside the longest of the table, as the share is beside
// the largest share.
std::string tableBar(const std::optional<double>& share, double largestShare,
                     const ReportContext& context) {
  // A share of 0.25 beside a largest of 0.5 hands barText 0.5, half the bar's width. With a
  // largest share of zero there is nothing to divide by, and the cell stays empty.
  if (!share || !(largestShare > 0)) return "";
  return barText(*share / largestShare, kBarWidth, context.blockBars);
}

nlohmann::ordered_json textOrNull(const std::optional<std::string>& text) {
  // Two returns let each value turn into JSON by itself; in a single conditional expression
  // nullptr would be taken for a std::string.
  if (text) return *text;
  return nullptr;
}

// A whole count is a JSON integer, any other a JSON number.
nlohmann::ordered_json jsonCount(double count) {
  // The bound of 9e18 lies just below the largest long long, about 9.22e18, so the cast cannot
  // overflow. 5.0 is written as 5 and 2.5 stays 2.5; a count that is infinite or no number stays a
  // double, which the library writes as null.
  if (std::isfinite(count) && std::fabs(count) < 9e18 && std::floor(count) == count) {
    return static_cast<long long>(count);
  }
  return count;
}

nlohmann::ordered_json jsonHead(const ReportContext& context) {
  const bool statistics = context.source == ReportSource::statistics;
  // An ordered_json keeps its fields in the order they were added, so these come first and the
  // list the caller adds follows them. Without a window both days are null; with one that is open
  // at an end, only that end is.
  nlohmann::ordered_json head = {
      {"source", statistics ? "statistics" : "journal"},
      {"since", textOrNull(context.since)},
      {"first_day", textOrNull(context.window ? context.window->firstDay : std::nullopt)},
      {"last_day", textOrNull(context.window ? context.window->lastDay : std::nullopt)},
      {"total_launches", jsonCount(context.totalLaunches)},
  };
  return head;
}

// A journal edited by hand may hold bytes that are no UTF-8; they are
// shown as U+FFFD rather than ending the output.
std::string jsonDump(const nlohmann::ordered_json& report) {
  return withControlsEscaped(report.dump(kJsonIndent, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace)) +
         "\n";
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // The comma depends on the position and not on the content, so an empty field keeps its
    // column: "1", "" and "3" become 1,,3.
    if (k > 0) line += ',';
    line += csvField(fields[k]);
  }
  return line + kCsvLineEnd;
}

std::string numberCell(const std::optional<long long>& number) {
  return number ? std::to_string(*number) : "";
}

// --- Doors: table ------------------------------------------------------------------

std::vector<TableColumn> doorColumns(const ReportContext& context) {
  // The columns must match the cells of doorCells in number and order. Both test journalFigures,
  // so a column added under that condition here needs its cell there. The last column, without a
  // heading, holds the bar.
  std::vector<TableColumn> columns = {
      {"Door", true}, {"Name", false}, {"Launches", true}, {"Last caller", false}, {"Date", false}};
  if (context.journalFigures) {
    columns.insert(columns.end(), {{"In door", true}, {"Longest", true}, {"Callers", true}});
  }
  columns.insert(columns.end(), {{"Share", true}, {"", false}});
  return columns;
}

// The date of a door's last launch as stored, or in ISO when asked; a
// text that is no date as it is.
std::string doorDateCell(const Text& date, const ReportContext& context) {
  if (context.dates == DateFormat::iso) {
    if (const std::optional<std::string> iso = isoDateOf(date)) return *iso;
  }
  return utf8FromCp437(date);
}

// The cells of a row as the screen shows them: code page 437 as UTF-8. A
// door never launched has no caller and no date.
std::vector<std::string> doorCells(const ReportRow& row, const ReportContext& context,
                                   double largestShare) {
  const bool launched = !neverLaunched(row);
  std::vector<std::string> cells = {std::to_string(row.door), utf8FromCp437(row.name),
                                    countText(row.launches),
                                    launched ? utf8FromCp437(row.lastCaller) : "",
                                    launched ? doorDateCell(row.lastDate, context) : ""};
  if (context.journalFigures) {
    cells.push_back(tableDurationText(row.secondsTotal));
    cells.push_back(tableDurationText(row.secondsLongest));
    cells.push_back(row.callers ? std::to_string(*row.callers) : kUnknown);
  }
  // The percentage measures the door against all launches, the bar against the largest door: with
  // 5 launches of 20 and a largest door of 10, the cells are "25.0%" and a bar of half the width.
  const std::optional<double> share = shareOf(row.launches, context);
  cells.push_back(percentText(share));
  cells.push_back(tableBar(share, largestShare, context));
  return cells;
}

std::string doorTable(const std::vector<ReportRow>& rows, const ReportContext& context,
                      bool colours) {
  // The largest share has to be known before the first row is built, hence two passes over the
  // rows. A row without a share counts as 0 here and so cannot raise it.
  double largestShare = 0;
  for (const ReportRow& row : rows) {
    largestShare = std::max(largestShare, shareOf(row.launches, context).value_or(0));
  }
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const ReportRow& row : rows) cells.push_back(doorCells(row, context, largestShare));
  return sourceLine(context) + textTable(doorColumns(context), cells, colours);
}

// --- Doors: CSV ------------------------------------------------------------------

// The file's TAB and CR reach the CSV as their code page 437 glyphs, so no
// text of it begins with them, but textCell's rule holds for every text
// cell.

// A count is a number the tool writes, never a formula; only a count that
// is no number at all is a text.
std::string countCell(float count) {
  // A count of -3 thus stays -3, where textCell would make it '-3 and the spreadsheet would no
  // longer add it up.
  const std::string text = countText(count);
  return std::isfinite(count) ? text : textCell(text);
}

// The columns of the statistics keep their place; the journal's follow
// them, in a report counted from the journal.
std::string doorCsv(const std::vector<ReportRow>& rows, const ReportContext& context) {
  // The extra columns hang on the source alone, not on journalFigures as in the table, so a script
  // can tell the CSV's shape from where the launches were counted. The same flag rules the header
  // and each row, which keeps them equally wide.
  const bool journal = context.source == ReportSource::journal;
  std::string text = std::string(kCsvHeader) + (journal ? kCsvJournalHeader : "") + kCsvLineEnd;
  for (const ReportRow& row : rows) {
    // The door and the count are numbers the tool writes, a negative count
    // included, and stay numbers; every text from the file is guarded.
    std::vector<std::string> fields = {
        std::to_string(row.door),
        textCell(utf8FromCp437(row.name)),
        countCell(row.launches),
        textCell(utf8FromCp437(row.lastCaller)),
        textCell(utf8FromCp437(row.lastDate)),
        isoDateOf(row.lastDate).value_or(""),
    };
    if (journal) {
      fields.insert(fields.end(), {numberCell(row.secondsTotal), numberCell(row.secondsLongest),
                                   numberCell(row.callers)});
    }
    text += csvLine(fields);
  }
  return text;
}

// --- Doors: JSON -----------------------------------------------------------------

nlohmann::ordered_json storedTextOrNull(const Text& text, bool launched) {
  if (!launched) return nullptr;
  return utf8FromCp437(text);
}

std::string doorJson(const std::vector<ReportRow>& rows, const ReportContext& context) {
  // Starting from array() makes a report without rows say [] where a plain value would say null.
  nlohmann::ordered_json doors = nlohmann::ordered_json::array();
  for (const ReportRow& row : rows) {
    const bool launched = !neverLaunched(row);
    const std::optional<std::string> iso = isoDateOf(row.lastDate);
    // Each inner pair begins with a string, which is how the library knows to build an object and
    // not an array. The keys are the same for both sources; figures that are missing become null,
    // so a reader need not test whether a key exists.
    doors.push_back({
        {"door", row.door},
        {"name", utf8FromCp437(row.name)},
        {"launches", jsonCount(row.launches)},
        {"last_caller", storedTextOrNull(row.lastCaller, launched)},
        {"last_date", storedTextOrNull(row.lastDate, launched)},
        {"last_date_iso", launched ? textOrNull(iso) : nullptr},
        {"seconds_total", numberOrNull(row.secondsTotal)},
        {"seconds_longest", numberOrNull(row.secondsLongest)},
        {"callers", numberOrNull(row.callers)},
    });
  }
  nlohmann::ordered_json report = jsonHead(context);
  report["doors"] = doors;
  return jsonDump(report);
}

// --- Callers ---------------------------------------------------------------------

const std::vector<TableColumn> kCallerColumns = {{"Caller", false},
                                                 {"Launches", true},
                                                 {"Doors", true},
                                                 {"In doors", true},
                                                 {"Last launch", false}};

std::string callerTable(const std::vector<CallerHistory>& callers, const ReportContext& context,
                        bool colours) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(callers.size());
  for (const CallerHistory& caller : callers) {
    // Callers are read as UTF-8 here, unlike the door rows, whose texts are converted from code
    // page 437.
    cells.push_back({visibleText(caller.caller, TextCode::utf8), std::to_string(caller.launches),
                     std::to_string(caller.doors), tableDurationText(caller.secondsTotal),
                     timeCell(caller.lastTime, context)});
  }
  return sourceLine(context) + textTable(kCallerColumns, cells, colours);
}

// Takes no context, as the CSV has no place for the reset or the window; who needs those must ask
// for JSON. The last time is written in full, where the table passes it through timeCell.
std::string callerCsv(const std::vector<CallerHistory>& callers) {
  std::string text = std::string(kCsvCallerHeader) + kCsvLineEnd;
  for (const CallerHistory& caller : callers) {
    text += csvLine({textCell(visibleText(caller.caller, TextCode::utf8)),
                     std::to_string(caller.launches), std::to_string(caller.doors),
                     numberCell(caller.secondsTotal), caller.lastTime});
  }
  return text;
}

std::string callerJson(const std::vector<CallerHistory>& callers, const ReportContext& context) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CallerHistory& caller : callers) {
    list.push_back({
        {"caller", caller.caller},
        {"launches", caller.launches},
        {"doors", caller.doors},
        {"seconds_total", numberOrNull(caller.secondsTotal)},
        {"last_time", caller.lastTime},
    });
  }
  nlohmann::ordered_json report = jsonHead(context);
  report["callers"] = list;
  return jsonDump(report);
}

// --- Days ------------------------------------------------------------------------

const std::vector<TableColumn> kDayColumns = {
    {"Day", false}, {"Launches", true}, {"Callers", true}, {"", false}};

std::string dayTable(const std::vector<DayHistory>& days, const ReportContext& context,
                     bool colours) {
  // Bars are measured against the busiest day and not against all launches, so that day fills the
  // whole width. If it has 8 launches, a day with 4 gets a share of 0.5.
  long long most = 0;
  for (const DayHistory& day : days) most = std::max(most, day.launches);
  std::vector<std::vector<std::string>> cells;
  cells.reserve(days.size());
  for (const DayHistory& day : days) {
    const double share =
        most > 0 ? static_cast<double>(day.launches) / static_cast<double>(most) : 0;
    cells.push_back({dayCell(day.day, context), std::to_string(day.launches),
                     std::to_string(day.callers), barText(share, kBarWidth, context.blockBars)});
  }
  return sourceLine(context) + textTable(kDayColumns, cells, colours);
}

// The day keeps its year-first form whatever date form the context asks for, so the lines sort by
// date as plain text; only the table goes through dayCell.
std::string dayCsv(const std::vector<DayHistory>& days) {
  std::string text = std::string(kCsvDayHeader) + kCsvLineEnd;
  for (const DayHistory& day : days) {
    text += csvLine({day.day, std::to_string(day.launches), std::to_string(day.callers)});
  }
  return text;
}

std::string dayJson(const std::vector<DayHistory>& days, const ReportContext& context) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DayHistory& day : days) {
    list.push_back({{"day", day.day}, {"launches", day.launches}, {"callers", day.callers}});
  }
  nlohmann::ordered_json report = jsonHead(context);
  report["days"] = list;
  return jsonDump(report);
}

}  // namespace

// This text repeats the CSV headers and the JSON keys by hand, so a change to either must be made
// here as well. Its closing promise binds the builders above: a new field may be added, but an
// existing one must keep its name. That each day of the window appears depends on the rows handed
// in, since dayCsv and dayJson add none.
const char* const kReportShapes =
    "CSV (RFC 4180, CR LF line ends): a header line, then one line a door:\n"
    "  door,name,launches,last_caller,last_date,last_date_iso\n"
    "counted from the journal (--since, --until, --days), three more after those:\n"
    "  seconds_total,seconds_longest,callers\n"
    "JSON: one object, {\"source\": \"statistics\", \"since\": ..., \"first_day\": null,\n"
    "  \"last_day\": null, \"total_launches\": 17, \"doors\": [...]}, each door an object\n"
    "  {\"door\": 1, \"name\": \"Chess\", \"launches\": 5, \"last_caller\": \"ANN LEE\",\n"
    "   \"last_date\": \"03-30-1995\", \"last_date_iso\": \"1995-03-30\",\n"
    "   \"seconds_total\": 1234, \"seconds_longest\": 600, \"callers\": 2}\n"
    "--by caller: caller,launches,doors,seconds_total,last_time; in JSON \"callers\":\n"
    "  [{\"caller\": \"ANN LEE\", \"launches\": 3, \"doors\": 2, \"seconds_total\": 1234,\n"
    "    \"last_time\": \"2026-12-24T16:07:35+01:00\"}]\n"
    "--by day: day,launches,callers; in JSON \"days\": [{\"day\": \"2026-12-24\",\n"
    "  \"launches\": 3, \"callers\": 2}], every day of the window\n"
    "Texts are UTF-8. source is statistics (launches as ZALTO.STA counts them) or\n"
    "journal (as ZALTO.LOG tells them); since is the time of the journal's last reset,\n"
    "first_day and last_day the window counted. last_date is the date as stored\n"
    "(MM-DD-YYYY), last_date_iso the same as YYYY-MM-DD, empty (CSV) or null (JSON)\n"
    "when the stored text is no date; last_caller, last_date and last_date_iso are\n"
    "null (JSON) for a door never launched. seconds_total and seconds_longest, the\n"
    "time in the door of launches whose end the journal has, and callers, the\n"
    "distinct callers, come from the journal: empty (CSV) or null (JSON) when it\n"
    "cannot tell. In CSV, a text that begins with =, +, -, @, TAB or CR has a ' put\n"
    "before it, so that a spreadsheet does not run it as a formula. Later versions\n"
    "may add fields but never rename or remove one.";

// The colours reach the table only; CSV and JSON are the same with or without them. The switch has
// no default, so a compiler can warn when a new format is not handled, and the empty text after it
// answers a value outside the enumeration.
std::string reportText(const std::vector<ReportRow>& rows, const ReportContext& context,
                       ReportFormat format, bool colours) {
  switch (format) {
    case ReportFormat::table:
      return doorTable(rows, context, colours);
    case ReportFormat::csv:
      return doorCsv(rows, context);
    case ReportFormat::json:
      return doorJson(rows, context);
  }
  return "";
}

// Works as reportText does, but the CSV branch needs no context because its columns do not depend
// on the source.
std::string callerReportText(const std::vector<CallerHistory>& callers,
                             const ReportContext& context, ReportFormat format, bool colours) {
  switch (format) {
    case ReportFormat::table:
      return callerTable(callers, context, colours);
    case ReportFormat::csv:
      return callerCsv(callers);
    case ReportFormat::json:
      return callerJson(callers, context);
  }
  return "";
}

// The days' bars come from the rows themselves, so context.totalLaunches shows up only in the JSON
// head and not in the table.
std::string dayReportText(const std::vector<DayHistory>& days, const ReportContext& context,
                          ReportFormat format, bool colours) {
  switch (format) {
    case ReportFormat::table:
      return dayTable(days, context, colours);
    case ReportFormat::csv:
      return dayCsv(days);
    case ReportFormat::json:
      return dayJson(days, context);
  }
  return "";
}
