/*
 * Builds the statistics page from the stored statistics and the journal, and writes it to the
 * named file. The parser fills a WebOptions held in the std::any, finishWebOptions turns its words
 * into numbers, and runWeb reads the result. One request then shapes both the journal queries and
 * the page, so they agree on the days, doors and callers. The scan must be started before the
 * journal is read and finished after it; the file is written last, once the whole page exists as a
 * string.
 */
#include "tool/web/command.h"

#include <CLI/CLI.hpp>

#include "common/failures.h"
#include "common/journal.h"
#include "tool/base/commandreads.h"
#include "tool/base/errorline.h"
#include "tool/base/journalfile.h"
#include "tool/base/optionchecks.h"
#include "tool/base/publishedfile.h"
#include "tool/base/systemfiles.h"
#include "tool/history/daywords.h"
#include "tool/report/latestlaunches.h"
#include "tool/web/figures.h"
#include "tool/web/page.h"

namespace {

constexpr const char* kWebHelp =
    "zalto web [OPTIONS] FILE\n"
    "Write the board's statistics page to FILE, a Linux path: one HTML5 file with no\n"
    "script and nothing from elsewhere, for a web server to serve as it is. The top\n"
    "doors from ZALTO.STA and, from the journal ZALTO.LOG, each door's launches and\n"
    "players against the days before, the launches per day, the recent plays, the\n"
    "top callers and the time in door of the last --days days. The page replaces\n"
    "FILE in one step, keeping its mode and owner; a new page gets 0644 less the\n"
    "umask.";

struct WebOptions {
  std::string pageFile;
  // Empty when the option is not given, which leaves days at its default.
  std::string daysWord;  // bounded apart from report's
  std::vector<std::string> excludedWords;
  std::string title;
  int days = 30;
  std::vector<int> excludedDoors;
  std::vector<std::string> excludedCallers;  // beside those of ZALTO.BRD
  bool noNames = false;                      // counts alone, no caller's name
};

void addWebOptions(CLI::App& web, std::any& options) {
  // The options below are bound to the fields of this object by reference, so it must stay in
  // place until the parse is over.
  auto& own = options.emplace<WebOptions>();
  web.add_option("file", own.pageFile, "The page to write, a Linux path")
      ->type_name("FILE")
      ->required();
  web.add_option("--days", own.daysWord,
                 "The journal's figures of the last N days, today the last (default: 30)")
      ->type_name("N")
      ->check(hostNumberCheck(kMostDays, kDaysNumber));
  web.add_option("--exclude", own.excludedWords, "Leave these doors out of every figure")
      ->type_name("N[,N...]")
      ->delimiter(',')
      ->check(hostNumberCheck(kLastDoor));
  addExcludeCaller(web, own.excludedCallers);
  web.add_option("--title", own.title, "The page's title (default: Door statistics)")
      ->type_name("TEXT");
  web.add_flag("--no-names", own.noNames,
               "Counts alone, no caller's name: no top callers, no caller of a play or a door");
}

// The words as their values; the parser checked them.
void finishWebOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<WebOptions&>(options);
  for (const std::string& door : own.excludedWords) {
    // The dereference relies on the check in addWebOptions using the same bound, kLastDoor here
    // and kMostDays for the days; a bound changed in one place must change in the other.
    own.excludedDoors.push_back(*hostNumber(door, kLastDoor));
  }
  if (!own.daysWord.empty()) own.days = *hostNumber(own.daysWord, kMostDays);
  makeAbsolute(own.pageFile);
}

// The journal, read and accounted; none when the board has none, or when it
// cannot be read, which the page then does without.
std::optional<JournalFile> pageJournal(ToolPlatform& platform, const JournalViewing& viewing) {
  JournalFile file;
  try {
    const RunOutcome read = readJournalFile(platform, file, viewing);
    if (read.status == 0) return file;
    // A board without a journal is a normal case, so no error line is written; other failures are
    // told before the page goes on without it.
    if (read.status == static_cast<int>(Failure::fileNotFound)) return std::nullopt;
    writeError(unreadableText(kJournalFileName, read.status) +
               "; the page shows what ZALTO.STA holds");
  } catch (const OversizedFile& oversized) {
    writeError(oversized.name + ": " + oversized.text +
               "; not read, the page shows what ZALTO.STA holds");
  }
  return std::nullopt;
}

int runWeb(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const WebOptions&>(options);
  ToolPlatform& platform = run.platform;
  const std::optional<StoredStatistics> shown = shownStatistics(platform);
  if (!shown) return kFailedStatus;
  const StoredStatistics& stored = *shown;
  // A door left out that the board does not have is a mistake of the
  // command line, as for report: the operator meant another number.
  const std::string unknownDoor = unknownDoorText(stored, std::nullopt, own.excludedDoors);
  if (!unknownDoor.empty()) {
    writeError("web: " + unknownDoor);
    return kUsageStatus;
  }
  const std::vector<std::string> excludedCallers = excludedCallersOf(platform, own.excludedCallers);
  // The clock is read once. The queries and the page both derive their window from this time, so a
  // run over midnight cannot give them different days.
  WebRequest request{own.title, own.days, own.excludedDoors, platform.clock.localTime(),
                     excludedCallers};
  // The names are still gathered and counted; webPageOf clears them at the end, so the number of
  // players stays right.
  request.names = !own.noNames;
  // Every figure of the page from the one reading of the journal.
  HistoryScan scan = startHistories(pageQueriesOf(request));
  const std::optional<JournalFile> journal = pageJournal(
      platform, JournalViewing{[&scan](const JournalEventView& event, std::size_t line) {
                                 takeHistoryEvent(scan, event, line);
                               },
                               historyVerdicts(scan)});
  // The launches in ZALTO.STA are totals per door and cannot be reduced by one caller's share, so
  // without a journal the excluded callers would still be counted. Excluded doors alone need no
  // journal, since their rows are simply dropped.
  if (!journal && !excludedCallers.empty()) {
    writeError(std::string("web: ") + kNoJournalToLeaveOutText + "; the page is not written");
    return kFailedStatus;
  }
  std::optional<std::vector<History>> histories;
  if (journal) histories = finishHistories(scan, journal->accounting.scan);
  // Reads the journal a second time, when webPageOf asks for the recent plays; without histories
  // it is not called.
  const LatestLaunches latest = [&](std::size_t limit) {
    RunOutcome read;
    std::vector<RecentLaunch> launches = latestLaunchesOfJournal(
        platform, limit, request.excludedDoors, request.excludedCallers, read);
    // The exception leaves runWeb before writePublishedFile is reached, so a failed second reading
    // leaves the existing page as it was.
    if (read.status != 0) throw JournalReadAgainFailed{read.status};
    return launches;
  };
  const std::string page = webPageHtml(
      webPageOf(stored, histories ? &*histories : nullptr, histories ? &latest : nullptr, request));
  writePublishedFile(own.pageFile, page, "page", platform.files);
  return 0;
}

}  // namespace

const ToolCommand kWebCommand = {
    .name = "web",
    .under = nullptr,
    .help = kWebHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addWebOptions,
    .finish = finishWebOptions,
    .run = runWeb,
};
