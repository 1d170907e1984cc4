#include "tool/report/command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "common/failures.h"
#include "common/journal.h"
#include "tool/base/commandreads.h"
#include "tool/base/errorline.h"
#include "tool/base/journalfile.h"
#include "tool/base/lettercase.h"
#include "tool/base/optionchecks.h"
#include "tool/base/pager.h"
#include "tool/base/statisticsfolder.h"
#include "tool/base/suggestions.h"
#include "tool/base/systemfiles.h"
#include "tool/history/calendardays.h"
#include "tool/history/daywords.h"
#include "tool/history/history.h"
#include "tool/history/recentlaunches.h"
#include "tool/report/formats.h"
#include "tool/report/latestlaunches.h"
#include "tool/report/recentfollow.h"
#include "tool/report/recentformats.h"
#include "tool/report/rows.h"
#include "tool/report/textbar.h"

namespace {

constexpr const char* kReportHelp =
    "Show the statistics per door from ZALTO.STA: number, name, launches, last\n"
    "caller, the date of the last launch and each door's share of all launches;\n"
    "with the journal ZALTO.LOG, the time in each door and its callers since the\n"
    "last reset too. --since, --until and --days count the launches of those days\n"
    "from the journal instead; --by caller and --by day list callers or days.";
constexpr const char* kRecentHelp =
    "Show the latest launches from the journal ZALTO.LOG, the newest first: time,\n"
    "node, door, name, caller and, for launches by zalto launch, the time in the door\n"
    "(\"playing\" while the door runs) and the exit status. --door, --caller and\n"
    "--node show only the launches that match every one given. --follow shows them\n"
    "the oldest first, then each launch and end as it is journalled, until Ctrl-C.";

const std::map<std::string, ReportOrder> kOrders = {{"door", ReportOrder::door},
                                                    {"launches", ReportOrder::launches},
                                                    {"name", ReportOrder::name},
                                                    {"date", ReportOrder::date}};
const std::map<std::string, ReportFormat> kFormats = {
    {"table", ReportFormat::table}, {"csv", ReportFormat::csv}, {"json", ReportFormat::json}};
const std::map<std::string, DateFormat> kDateFormats = {{"iso", DateFormat::iso},
                                                        {"us", DateFormat::us}};
const std::map<std::string, ReportView> kViews = {
    {"door", ReportView::doors}, {"caller", ReportView::callers}, {"day", ReportView::days}};

// The options of report: the words as the command line gives them, and
// what they become once the parse took them all.
struct ReportOptions {
  std::string orderWord;  // none given: door order
  std::string formatWord = "table";
  std::string viewWord = "door";
  std::string doorWord;
  std::string daysWord;
  std::string dateFormatWord;
  std::vector<std::string> excludedWords;
  std::optional<std::size_t> top;
  // As given: "2026-12-24" or a day counted back, "yesterday"
  // (tool/history/daywords.h); today is the clock's at the run.
  std::optional<std::string> sinceDay;
  std::optional<std::string> untilDay;
  bool hideUnplayed = false;
  ReportOrder order = ReportOrder::door;
  ReportFormat format = ReportFormat::table;
  ReportView view = ReportView::doors;  // what it lists
  std::optional<int> door;
  std::optional<int> lastDays;  // today and the days before it
  std::vector<int> excludedDoors;
  std::vector<std::string> excludedCallers;  // beside those of ZALTO.BRD
  std::optional<DateFormat> dateFormat;      // the table's dates, none for each view's own
};

// A day of the calendar or one counted back from today
// (tool/history/daywords.h), kept as given: today is the clock's at the
// run.
CLI::Validator dayWordCheck() { return CLI::Validator(dayWordRefusal, ""); }

// The views of the journal: by what, which days, which doors.
void addReportHistory(CLI::App& report, ReportOptions& own) {
  report
      .add_option("--by", own.viewWord,
                  "List doors (door, the default), callers (caller: most launches first) or "
                  "days (day), from the journal")
      ->type_name("WHAT")
      ->check(choiceCheck(wordsOf(kViews)));
  report
      .add_option("--door", own.doorWord, "Only door N's launches: with --by caller, its callers")
      ->type_name("N")
      ->check(hostNumberCheck(kLastDoor));
  CLI::Option* since = report
                           .add_option("--since", own.sinceDay,
                                       "Count from the journal from this day on: YYYY-MM-DD, "
                                       "today, yesterday, 'N days ago', 'N weeks ago'")
                           ->type_name("DAY")
                           ->check(dayWordCheck());
  CLI::Option* until =
      report
          .add_option("--until", own.untilDay, "Count from the journal up to this day, as --since")
          ->type_name("DAY")
          ->check(dayWordCheck());
  report
      .add_option("--days", own.daysWord, "Count from the journal the last N days, today included")
      ->type_name("N")
      ->check(hostNumberCheck(kMostDays, kDaysNumber))
      ->excludes(since)
      ->excludes(until);
  report
      .add_option("--exclude", own.excludedWords,
                  "Leave these doors out of the report and its totals: N[,N...]")
      ->type_name("N,...")
      ->delimiter(',')
      ->check(hostNumberCheck(kLastDoor));
  addExcludeCaller(report, own.excludedCallers);
  report.add_flag("--hide-unplayed", own.hideUnplayed, "Leave out the doors never launched");
}

void addReportOptions(CLI::App& report, std::any& options) {
  auto& own = options.emplace<ReportOptions>();
  report
      .add_option("--sort", own.orderWord,
                  "Order: door (door 1 first), launches (most first), name, date (latest "
                  "first); --by caller takes launches, name and date, --by day launches and "
                  "date")
      ->type_name("KEY")
      ->check(choiceCheck(wordsOf(kOrders)));
  report.add_option("--top", own.top, "Only the first N doors (callers, days) of that order")
      ->type_name("N")
      ->check(countCheck(1));
  report.add_option("--format", own.formatWord, "table (for the terminal), csv or json")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kFormats)));
  report
      .add_option("--date-format", own.dateFormatWord,
                  "The table's dates: iso (2026-12-24) or us (12-24-2026); the doors' are us "
                  "unless given, every other iso")
      ->type_name("FORM")
      ->check(choiceCheck(wordsOf(kDateFormats)));
  addReportHistory(report, own);
  report.footer(kReportShapes);
}

// The keys of --sort each view of report orders by; the doors take every
// one. The callers come by launches unless sorted otherwise, and the days
// in day order.
std::vector<std::string> sortKeysOf(ReportView view) {
  switch (view) {
    case ReportView::callers:
      return {"date", "launches", "name"};
    case ReportView::days:
      return {"date", "launches"};
    case ReportView::doors:
      break;
  }
  return wordsOf(kOrders);
}

// A key the view does not have would be passed over without a word.
void refuseSortKeyOfAnotherView(const ReportOptions& own) {
  if (own.orderWord.empty()) return;
  const std::vector<std::string> keys = sortKeysOf(own.view);
  if (std::find(keys.begin(), keys.end(), lowerCase(own.orderWord)) != keys.end()) return;
  throw UsageRefusal{fmt::format("--sort must be {} with --by {}, not '{}'", listOfWords(keys),
                                 lowerCase(own.viewWord), own.orderWord)};
}

// The words as their values, and what no one option can check alone.
void finishReportOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<ReportOptions&>(options);
  own.view = valueOf(kViews, own.viewWord);
  refuseSortKeyOfAnotherView(own);
  if (!own.dateFormatWord.empty()) {
    // CSV and JSON give every date in fixed fields, which no option moves.
    if (lowerCase(own.formatWord) != "table") {
      throw UsageRefusal{fmt::format(
          "--date-format is for the table; --format {} writes its dates in fixed fields",
          lowerCase(own.formatWord))};
    }
    own.dateFormat = valueOf(kDateFormats, own.dateFormatWord);
  }
  if (!own.doorWord.empty()) own.door = hostNumber(own.doorWord, kLastDoor);
  if (!own.daysWord.empty()) own.lastDays = hostNumber(own.daysWord, kMostDays);
  for (const std::string& door : own.excludedWords) {
    own.excludedDoors.push_back(*hostNumber(door, kLastDoor));
  }
  // Days counted back are compared once the run knows today.
  if (own.sinceDay && own.untilDay && isCalendarDay(*own.sinceDay) &&
      isCalendarDay(*own.untilDay)) {
    const std::string backwards =
        backwardsWindowRefusal(*own.sinceDay, *own.sinceDay, *own.untilDay, *own.untilDay);
    if (!backwards.empty()) throw UsageRefusal{backwards};
  }
  if (!own.orderWord.empty()) own.order = valueOf(kOrders, own.orderWord);
  own.format = valueOf(kFormats, own.formatWord);
}

// Whether the report counts from the journal rather than the statistics.
bool countsFromJournal(const ReportOptions& own) {
  return own.sinceDay || own.untilDay || own.lastDays || own.view != ReportView::doors;
}

// The journal for a report, read and accounted; none when there is none.
// When the report counts from it, a journal that cannot be read ends the
// report; else the report goes on without its figures.
struct ReportJournal {
  std::optional<JournalFile> file;
  bool unreadable = false;
};

// `missingText` says what a journal that is needed and missing keeps
// from being done.
ReportJournal reportJournal(ToolPlatform& platform, bool needed, const char* missingText,
                            const JournalViewing& viewing) {
  ReportJournal journal;
  JournalFile file;
  RunOutcome read;
  try {
    read = readJournalFile(platform, file, viewing);
  } catch (const OversizedFile& oversized) {
    if (needed) throw;
    writeError(oversized.name + ": " + oversized.text + "; the report goes on without it");
    return journal;
  }
  if (read.status == 0) {
    journal.file = std::move(file);
    return journal;
  }
  const bool missing = read.status == static_cast<int>(Failure::fileNotFound);
  if (!needed && missing) return journal;
  std::string text = unreadableText(kJournalFileName, read.status);
  if (missing) text += std::string(": ") + missingText;
  if (!needed) text += "; the report goes on without it";
  writeError(text);
  journal.unreadable = needed;
  return journal;
}

// Today by the local date of the platform's clock, "2026-12-24".
std::string todayOf(ToolPlatform& platform) {
  const CalendarDate date = platform.clock.localTime().date;
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// The days the report counts, from the options and today.
std::optional<DayWindow> reportWindow(ToolPlatform& platform, const ReportOptions& own) {
  if (own.lastDays) {
    const std::string today = todayOf(platform);
    return DayWindow{dayAfter(today, 1 - *own.lastDays), today};
  }
  if (!own.sinceDay && !own.untilDay) return std::nullopt;
  const std::string today = todayOf(platform);
  DayWindow window;
  if (own.sinceDay) window.firstDay = dayOfWord(*own.sinceDay, today);
  if (own.untilDay) window.lastDay = dayOfWord(*own.untilDay, today);
  return window;
}

// A window of days counted back that runs backwards; the command line
// refused one of two days of the calendar already. "" when there is none.
std::string backwardsWindowText(const ReportOptions& own, const std::optional<DayWindow>& window) {
  if (!own.sinceDay || !own.untilDay || !window) return "";
  return backwardsWindowRefusal(*own.sinceDay, *window->firstDay, *own.untilDay, *window->lastDay);
}

std::vector<ReportRow> reportDoorRows(const StoredStatistics& stored, const History& history,
                                      const ReportContext& context, const ReportOptions& own) {
  std::vector<ReportRow> rows;
  if (context.source == ReportSource::journal) {
    rows = journalRowsOf(stored, history);
  } else {
    rows = reportRowsOf(stored);
    if (context.journalFigures) rows = withJournalFigures(std::move(rows), history);
  }
  rows = withoutDoors(std::move(rows), own.excludedDoors);
  if (own.door) rows = rowsOfDoor(std::move(rows), *own.door);
  return rows;
}

// The report of the history or the statistics as the options ask for it.
std::string reportOutput(const StoredStatistics& stored, const History& history,
                         ReportContext& context, const ReportOptions& own, bool colours) {
  if (own.view == ReportView::callers) {
    return callerReportText(arrangedCallers(history.callers, own.order, own.top), context,
                            own.format, colours);
  }
  if (own.view == ReportView::days) {
    return dayReportText(arrangedDays(history.days, own.order, own.top), context, own.format,
                         colours);
  }
  std::vector<ReportRow> rows = reportDoorRows(stored, history, context, own);
  if (context.source == ReportSource::statistics) context.totalLaunches = launchesOf(rows);
  if (own.hideUnplayed) rows = playedRows(std::move(rows));
  return reportText(arrangedRows(std::move(rows), own.order, own.top), context, own.format,
                    colours);
}

int runReport(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const ReportOptions&>(options);
  ToolPlatform& platform = run.platform;
  const std::optional<DayWindow> window = reportWindow(platform, own);
  const std::string backwards = backwardsWindowText(own, window);
  if (!backwards.empty()) {
    writeError(backwards);
    return kUsageStatus;
  }
  const std::optional<StoredStatistics> shown = shownStatistics(platform);
  if (!shown) return kFailedStatus;
  const StoredStatistics& stored = *shown;
  const std::string unknownDoor = unknownDoorText(stored, own.door, own.excludedDoors);
  if (!unknownDoor.empty()) {
    writeError(unknownDoor);
    return kUsageStatus;
  }
  const std::vector<std::string> excludedCallers = excludedCallersOf(platform, own.excludedCallers);
  // ZALTO.STA counts every caller's launches: leaving some out is counting
  // from the journal.
  const bool fromJournal = countsFromJournal(own) || !excludedCallers.empty();
  // The history is gathered in the one reading of the journal.
  HistoryScan scan =
      startHistories({HistoryQuery{window, own.door, own.excludedDoors, excludedCallers}});
  const JournalViewing viewing{[&scan](const JournalEventView& event, std::size_t line) {
                                 takeHistoryEvent(scan, event, line);
                               },
                               historyVerdicts(scan)};
  const ReportJournal journal =
      reportJournal(platform, fromJournal,
                    excludedCallers.empty() ? kNoJournalText : kNoJournalToLeaveOutText, viewing);
  if (journal.unreadable) return kFailedStatus;
  ReportContext context;
  context.source = fromJournal ? ReportSource::journal : ReportSource::statistics;
  context.journalFigures = journal.file.has_value();
  context.window = window;
  context.blockBars = localeIsUtf8();
  context.dates = own.dateFormat;
  History history;
  if (journal.file)
    history = std::move(finishHistories(scan, journal.file->accounting.scan).front());
  if (history.unreadLines > 0) {
    writeError(fmt::format("{}: {} lines cannot be read and are left out; zalto check tells more",
                           kJournalFileName, history.unreadLines));
  }
  context.since = history.since;
  context.totalLaunches = static_cast<double>(history.totalLaunches);
  const bool colours = coloursWanted(run.common.colours, STDOUT_FILENO);
  writeLongOutput(reportOutput(stored, history, context, own, colours), run.common.pager);
  return 0;
}

struct RecentOptions {
  std::size_t limit = kRecentLaunchesShown;
  std::vector<std::string> excludedCallers;  // beside those of ZALTO.BRD
  std::string formatWord = "table";
  std::string doorWord;
  std::string nodeWord;
  RecentFilter filter;
  ReportFormat format = ReportFormat::table;
  bool follow = false;
};

// A caller's name as given; an empty one names nobody.
CLI::Validator callerCheck() {
  return CLI::Validator(
      [](const std::string& name) -> std::string {
        return name.empty() ? "must name a caller" : "";
      },
      "");
}

void addRecentOptions(CLI::App& recent, std::any& options) {
  auto& own = options.emplace<RecentOptions>();
  recent.add_option("--limit", own.limit, "Only the latest N launches (default: 20)")
      ->type_name("N")
      ->check(countCheck(1));
  recent.add_option("--format", own.formatWord, "table (for the terminal), csv or json")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kFormats)));
  addExcludeCaller(recent, own.excludedCallers);
  recent.add_option("--door", own.doorWord, "Only door N's launches")
      ->type_name("N")
      ->check(hostNumberCheck(kLastDoor));
  recent
      .add_option("--caller", own.filter.caller,
                  "Only NAME's launches, the name as the journal holds it, letter case and all")
      ->type_name("NAME")
      ->check(callerCheck());
  recent.add_option("--node", own.nodeWord, "Only node N's launches")
      ->type_name("N")
      ->check(hostNumberCheck(kLastNode));
  recent.add_flag("-f,--follow", own.follow,
                  "Then show each launch and end as it is journalled, until interrupted");
  recent.footer(kRecentShapes);
}

// The filters as their values, and a --follow the format cannot take.
void finishRecentOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<RecentOptions&>(options);
  own.format = valueOf(kFormats, own.formatWord);
  if (!own.doorWord.empty()) own.filter.door = hostNumber(own.doorWord, kLastDoor);
  if (!own.nodeWord.empty()) own.filter.node = hostNumber(own.nodeWord, kLastNode);
  if (own.follow && own.format != ReportFormat::table) {
    throw UsageRefusal{
        fmt::format("--follow is for the table; --format {} writes the launches once, whole",
                    lowerCase(own.formatWord))};
  }
}

int runRecent(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const RecentOptions&>(options);
  const std::vector<std::string> excludedCallers =
      excludedCallersOf(run.platform, own.excludedCallers);
  RunOutcome read;
  // Following reads the journal from its start, once: what comes next is
  // paired with what it read.
  JournalFile journal;
  std::vector<RecentLaunch> launches;
  if (own.follow) {
    read = readJournalFile(run.platform, journal);
  } else {
    launches =
        latestLaunchesOfJournal(run.platform, own.limit, {}, excludedCallers, read, own.filter);
  }
  if (read.status != 0) {
    std::string text = unreadableText(kJournalFileName, read.status);
    if (read.status == static_cast<int>(Failure::fileNotFound)) {
      text = holdsSettings(run.platform) ? text + ": " + kNoJournalText : wrongFolderText();
    }
    writeError(text);
    return kFailedStatus;
  }
  const bool colours = coloursWanted(run.common.colours, STDOUT_FILENO);
  if (own.follow) {
    return followJournal(run.platform,
                         FollowFrom{startFollowing(countedJournalFile(run.platform, journal),
                                                   own.limit, own.filter, excludedCallers),
                                    journal.size},
                         colours);
  }
  markPlaying(launches);
  writeLongOutput(recentText(launches, own.format, colours), run.common.pager);
  return 0;
}

}  // namespace

const ToolCommand kReportCommand = {
    .name = "report",
    .under = nullptr,
    .help = kReportHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addReportOptions,
    .finish = finishReportOptions,
    .run = runReport,
};

const ToolCommand kRecentCommand = {
    .name = "recent",
    .under = nullptr,
    .help = kRecentHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addRecentOptions,
    .finish = finishRecentOptions,
    .run = runRecent,
};
