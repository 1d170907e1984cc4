/*
 * Turns the command line of the bulletin command into a bulletin file for the host. Options arrive
 * as words, are checked while parsing, become values in finishBulletinOptions and are read by
 * runBulletin, all three sharing one BulletinOptions held in a std::any. The run fixes the window
 * of days, checks the excluded doors against the statistics, then feeds each journal event to a
 * history scan during a single reading. The output file is written last, so a refusal or an
 * unreadable journal returns before it is touched.
 */
#include "tool/bulletin/command.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <map>

#include "common/failures.h"
#include "common/journal.h"
#include "tool/base/commandreads.h"
#include "tool/base/errorline.h"
#include "tool/base/journalfile.h"
#include "tool/base/optionchecks.h"
#include "tool/base/publishedfile.h"
#include "tool/bulletin/bulletin.h"
#include "tool/history/calendardays.h"
#include "tool/history/daywords.h"
#include "tool/history/history.h"

namespace {

constexpr const char* kBulletinHelp =
    "zalto bulletin [OPTIONS] FILE\n"
    "Write a bulletin for the host to show its callers to FILE, a Linux path: the top\n"
    "doors and the top players of the last --days days (or --since, --until), the\n"
    "launches of each of its latest 14 days and the time in the doors, from the\n"
    "journal ZALTO.LOG, as report counts them. In code page 437 with ANSI colours\n"
    "(ansi), with the host's display codes @XY@ (codes) or in plain ASCII (plain);\n"
    "CR LF line ends, 79 columns at most. The bulletin replaces FILE in one step,\n"
    "keeping its mode and owner; a new bulletin gets 0644 less the umask.";

// Serves both the check of --format and its conversion, so a word that passes the check has a
// value here. A new format needs its entry in this map alone to be accepted, beside its handling
// in bulletinBytes.
const std::map<std::string, BulletinFormat> kFormats = {{"ansi", BulletinFormat::ansi},
                                                        {"codes", BulletinFormat::codes},
                                                        {"plain", BulletinFormat::plain}};
// The days of a bulletin without --days, --since or --until: a month.
constexpr int kDefaultDays = 30;
// The rows of a table, whose ranks take two digits.
constexpr long kMostRows = 99;

// The word members hold what the parser stored, and an empty one means the option was not given.
// The members after them hold values or defaults. Numbers are kept as words first so that
// hostNumberCheck and hostNumber judge the same text.
struct BulletinOptions {
  std::string file;
  std::string formatWord = "ansi";
  std::string daysWord;
  std::string topWord;
  std::vector<std::string> excludedWords;
  // As given: "2026-12-24" or a day counted back (tool/history/daywords.h).
  std::optional<std::string> sinceDay;
  std::optional<std::string> untilDay;
  std::vector<std::string> excludedCallers;  // beside those of ZALTO.BRD
  BulletinFormat format = BulletinFormat::ansi;
  int days = kDefaultDays;
  std::size_t top = kBulletinTop;
  std::vector<int> excludedDoors;
};

// The parser keeps references to the members of the object made here, so the std::any must go on
// holding this same object until parsing is done; another emplace would leave those references
// dangling.
void addBulletinOptions(CLI::App& bulletin, std::any& options) {
  auto& own = options.emplace<BulletinOptions>();
  bulletin.add_option("file", own.file, "The bulletin to write, a Linux path")
      ->type_name("FILE")
      ->required();
  bulletin
      .add_option("--format", own.formatWord,
                  "ansi (code page 437, ANSI colours; the default), codes (code page 437, the "
                  "host's display codes @XY@) or plain (ASCII)")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kFormats)));
  const CLI::Validator dayWord(dayWordRefusal, "");
  CLI::Option* since = bulletin
                           .add_option("--since", own.sinceDay,
                                       "Count from this day on: YYYY-MM-DD, today, yesterday, "
                                       "'N days ago', 'N weeks ago'")
                           ->type_name("DAY")
                           ->check(dayWord);
  CLI::Option* until =
      bulletin.add_option("--until", own.untilDay, "Count up to this day, as --since")
          ->type_name("DAY")
          ->check(dayWord);
  // Declared after --since and --until because excludes needs their option pointers. The exclusion
  // means windowOf never has to choose between a count of days and a named day.
  bulletin
      .add_option("--days", own.daysWord,
                  "The last N days, today included (default: 30, unless --since or --until)")
      ->type_name("N")
      ->check(hostNumberCheck(kMostDays, kDaysNumber))
      ->excludes(since)
      ->excludes(until);
  bulletin
      .add_option("--top", own.topWord,
                  "The rows of the top doors and the top players (default: 10)")
      ->type_name("N")
      ->check(hostNumberCheck(kMostRows));
  bulletin.add_option("--exclude", own.excludedWords, "Leave these doors out of every figure")
      ->type_name("N[,N...]")
      ->delimiter(',')
      ->check(hostNumberCheck(kLastDoor));
  addExcludeCaller(bulletin, own.excludedCallers);
}

// The words as their values, and two days of the calendar that run
// backwards; days counted back are compared once the run knows today.
void finishBulletinOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<BulletinOptions&>(options);
  own.format = valueOf(kFormats, own.formatWord);
  // The dereference rests on the option's check having passed with the same limit; change the
  // limit in both places together. An empty word leaves the default standing.
  if (!own.daysWord.empty()) own.days = *hostNumber(own.daysWord, kMostDays);
  if (!own.topWord.empty()) own.top = static_cast<std::size_t>(*hostNumber(own.topWord, kMostRows));
  for (const std::string& door : own.excludedWords) {
    own.excludedDoors.push_back(*hostNumber(door, kLastDoor));
  }
  // Two calendar days need no clock, so 2026-12-24 to 2026-12-20 is refused before a file is read.
  // Each day is passed twice, as the word given and as the day it means, which are the same here.
  // With a word such as "yesterday" on either side the comparison waits for runBulletin.
  if (own.sinceDay && own.untilDay && isCalendarDay(*own.sinceDay) &&
      isCalendarDay(*own.untilDay)) {
    const std::string backwards =
        backwardsWindowRefusal(*own.sinceDay, *own.sinceDay, *own.untilDay, *own.untilDay);
    if (!backwards.empty()) throw UsageRefusal{backwards};
  }
  makeAbsolute(own.file);
}

// The days of the bulletin: those --since and --until name, else the last
// --days, today by the local date of the platform's clock the last.
DayWindow windowOf(ToolPlatform& platform, const BulletinOptions& own) {
  const CalendarDate date = platform.clock.localTime().date;
  const std::string today = fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  // Today counts as one of the days, hence the 1: --days 30 goes back 29 days, so on 2026-03-30
  // the window starts on 2026-03-01, and --days 1 is today alone.
  if (!own.sinceDay && !own.untilDay) return DayWindow{dayAfter(today, 1 - own.days), today};
  // A side not named stays unset, so --until alone gives no first day; the default of 30 days
  // plays no part once either option is given.
  DayWindow window;
  if (own.sinceDay) window.firstDay = dayOfWord(*own.sinceDay, today);
  if (own.untilDay) window.lastDay = dayOfWord(*own.untilDay, today);
  return window;
}

// The journal the bulletin counts; none, with what to do written, when it
// cannot be read.
std::optional<JournalFile> bulletinJournal(ToolPlatform& platform, const JournalViewing& viewing) {
  JournalFile file;
  const RunOutcome read = readJournalFile(platform, file, viewing);
  if (read.status == 0) return file;
  std::string text = unreadableText(kJournalFileName, read.status);
  // A missing journal gets an added explanation; other failures are told by their status text
  // alone.
  if (read.status == static_cast<int>(Failure::fileNotFound)) {
    text += std::string(": ") + kNoJournalText;
  }
  writeError(text);
  return std::nullopt;
}

// The checks run from cheap to costly: the window, then the statistics, then the journal. Wrong
// arguments return kUsageStatus, files that cannot be read return kFailedStatus, and lines left
// out of the journal still give 0.
int runBulletin(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const BulletinOptions&>(options);
  ToolPlatform& platform = run.platform;
  const DayWindow window = windowOf(platform, own);
  // Both ends are set when both options are given, so the dereferences hold. This catches what
  // parsing could not, such as --since yesterday with --until '3 days ago', and the words are
  // passed along with the days they stand for.
  if (own.sinceDay && own.untilDay) {
    const std::string backwards =
        backwardsWindowRefusal(*own.sinceDay, *window.firstDay, *own.untilDay, *window.lastDay);
    if (!backwards.empty()) {
      writeError(backwards);
      return kUsageStatus;
    }
  }
  const std::optional<StoredStatistics> shown = shownStatistics(platform);
  if (!shown) return kFailedStatus;
  // Whether a door number is known depends on the statistics, so this cannot be settled while
  // parsing, where only the range is checked.
  const std::string unknownDoor = unknownDoorText(*shown, std::nullopt, own.excludedDoors);
  if (!unknownDoor.empty()) {
    writeError("bulletin: " + unknownDoor);
    return kUsageStatus;
  }
  const std::vector<std::string> excludedCallers = excludedCallersOf(platform, own.excludedCallers);
  // The history is gathered in the one reading of the journal.
  HistoryScan scan =
      startHistories({HistoryQuery{window, std::nullopt, own.excludedDoors, excludedCallers}});
  // The callback fills scan by reference while the journal is read, so scan must be made before
  // this call and outlive it. The events are not kept for a second pass.
  const std::optional<JournalFile> journal = bulletinJournal(
      platform, JournalViewing{[&scan](const JournalEventView& event, std::size_t line) {
                                 takeHistoryEvent(scan, event, line);
                               },
                               historyVerdicts(scan)});
  if (!journal) return kFailedStatus;
  // One query was started, so its history is the front one. Finishing needs the accounting of the
  // completed reading and therefore comes after it.
  const History history = std::move(finishHistories(scan, journal->accounting.scan).front());
  // Unread lines are a warning, not a failure: the bulletin is still written from the lines that
  // could be read.
  if (history.unreadLines > 0) {
    writeError(fmt::format("{}: {} lines cannot be read and are left out; zalto check tells more",
                           kJournalFileName, history.unreadLines));
  }
  writePublishedFile(own.file, bulletinBytes(history, BulletinRequest{own.format, own.top}),
                     "bulletin", platform.files);
  return 0;
}

}  // namespace

// A const object at namespace scope is local to its source file unless declared extern first; the
// declaration in the included header is what lets other files link to this one.
const ToolCommand kBulletinCommand = {
    .name = "bulletin",
    .under = nullptr,
    .help = kBulletinHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addBulletinOptions,
    .finish = finishBulletinOptions,
    .run = runBulletin,
};
