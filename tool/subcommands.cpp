#include "tool/subcommands.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/cp437.h"
#include "common/failures.h"
#include "common/journal.h"
#include "common/menufiles.h"
#include "common/runlock.h"
#include "common/settings.h"
#include "common/statistics.h"
#include "tool/base/displaycodes.h"
#include "tool/base/errorline.h"
#include "tool/base/foldersetting.h"
#include "tool/base/journalfile.h"
#include "tool/base/lockcause.h"
#include "tool/base/owners.h"
#include "tool/base/statisticsfolder.h"
#include "tool/base/storedvalues.h"
#include "tool/base/systemfiles.h"
#include "tool/base/toolplatform.h"
#include "tool/check/checks.h"
#include "tool/history/daywords.h"
#include "tool/history/history.h"
#include "tool/pager.h"
#include "tool/report/recentformats.h"
#include "tool/report/textbar.h"
#include "tool/run/doorlauncher.h"
#include "tool/run/lockrunner.h"
#include "tool/web/figures.h"
#include "tool/web/pagefile.h"

namespace {

constexpr int kFailedStatus = 1;

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A finding's texts may quote the files; its line shows them as every
// text read is shown, whichever check made it.
Finding visibleFinding(Finding finding) {
  finding.subject = visibleText(finding.subject, TextCode::utf8);
  finding.text = visibleText(finding.text, TextCode::utf8);
  finding.advice = visibleText(finding.advice, TextCode::utf8);
  return finding;
}

// What to do about a file the tool could not read, by the failure.
std::string unreadableText(const std::string& file, int failure) {
  switch (static_cast<Failure>(failure)) {
    case Failure::fileNotFound:
      return fmt::format("{}: not found {}", file, failureInWords(failure));
    case Failure::pathNotFound:
      return fmt::format("{}: its folder is not found {}", file, failureInWords(failure));
    case Failure::inputPastEndOfFile:
      return fmt::format(
          "{}: ends too soon, often a sign of Linux line ends {}; zalto check "
          "tells more",
          file, failureInWords(failure));
    default:
      return fmt::format("{}: cannot be read {}; zalto check tells more", file,
                         failureInWords(failure));
  }
}

// The drop file the host names, in the layout asked for; without one, the
// reader takes it from what the file holds.
CallerSource callerSourceOf(const ToolOptions& options) {
  if (options.dropFile.empty()) return CallerSource{};
  return CallerSource{options.dropFile, options.dropFormat};
}

// "statistics folder: /srv/bbs/doorstat (from /etc/zalto.conf)", first,
// for a folder that neither --dir nor the current directory gave.
void noteFolderSetting(CheckResult& result, const FolderSetting& setting) {
  if (setting.namedBy.empty()) return;
  result.findings.insert(
      result.findings.begin(),
      Finding{Severity::note, "statistics folder",
              fmt::format("{} (from {})", setting.folder, setting.namedBy), 0, ""});
}

// The board's settings for a command that reads them; none, with the
// refusal written, when ZALTO.BRD cannot be used. `status` is then the
// exit status: 2 for what the file says, as for a command line not
// understood, 1 for a file that cannot be read.
std::optional<BoardFile> boardFileFor(ToolPlatform& platform, bool quiet, int& status) {
  try {
    return readBoardFile(platform);
  } catch (const BoardSettingsRefused& refused) {
    if (!quiet) writeError(refused.text);
    status = refused.wrongContent ? kUsageStatus : kFailedStatus;
    return std::nullopt;
  }
}

int runCheck(ToolPlatform& platform, const ToolOptions& options, const FolderSetting& setting) {
  int refusedStatus = 0;
  const std::optional<BoardFile> board = boardFileFor(platform, options.quiet, refusedStatus);
  if (!board) return refusedStatus;
  CheckOptions checked{options.nodes ? options.nodes : board->settings.nodes,
                       callerSourceOf(options), board->settings, board->exists};
  checked.caller.door32Name = board->settings.callerName;
  CheckResult result = checkSetUp(platform, checked);
  noteFolderSetting(result, setting);
  const int status = countOf(result.findings, Severity::problem) == 0 ? 0 : kFailedStatus;
  if (options.quiet) return status;
  if (options.format == ReportFormat::json) {
    writeOut(checkJson(result));
    return status;
  }
  const bool colours = coloursWanted(options.colours, STDOUT_FILENO);
  for (const Finding& finding : result.findings) {
    writeOut(findingLine(visibleFinding(finding), colours) + "\n");
  }
  writeOut(checkSummary(result) + "\n");
  return status;
}

// --- zalto report ----------------------------------------------------------------

// Whether the report counts from the journal rather than the statistics.
bool countsFromJournal(const ToolOptions& options) {
  return options.sinceDay || options.untilDay || options.lastDays ||
         options.view != ReportView::doors;
}

// Why a door asked for is none of the board's; "" when each is one.
std::string unknownDoorText(const StoredStatistics& stored, const ToolOptions& options) {
  const int doors = static_cast<int>(stored.size()) - 1;
  std::vector<std::pair<std::string, int>> asked;
  if (options.reportDoor) asked.emplace_back("--door", *options.reportDoor);
  for (const int door : options.excludedDoors) asked.emplace_back("--exclude", door);
  for (const auto& [option, door] : asked) {
    if (door > doors) {
      return fmt::format("{} {}: no such door, {} has {}", option, door, kStatisticsFileName,
                         doors);
    }
  }
  return "";
}

// The journal for a report, read and accounted; none when there is none.
// When the report counts from it, a journal that cannot be read ends the
// report; else the report goes on without its figures.
struct ReportJournal {
  std::optional<JournalFile> file;
  bool unreadable = false;
};

ReportJournal reportJournal(ToolPlatform& platform, bool needed) {
  ReportJournal journal;
  JournalFile file;
  RunOutcome read;
  try {
    read = readJournalFile(platform, file);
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
  if (missing) text += ": no launch journal here; zalto journal start begins one";
  if (!needed) text += "; the report goes on without it";
  writeError(text);
  journal.unreadable = needed;
  return journal;
}

// Today by the local date of the platform's clock, "2026-12-24".
std::string todayOf(ToolPlatform& platform) {
  const CalendarDate date = platform.localTime().date;
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// The days the report counts, from the options and today.
std::optional<DayWindow> reportWindow(ToolPlatform& platform, const ToolOptions& options) {
  if (options.lastDays) {
    const std::string today = todayOf(platform);
    return DayWindow{dayAfter(today, 1 - *options.lastDays), today};
  }
  if (!options.sinceDay && !options.untilDay) return std::nullopt;
  const std::string today = todayOf(platform);
  DayWindow window;
  if (options.sinceDay) window.firstDay = dayOfWord(*options.sinceDay, today);
  if (options.untilDay) window.lastDay = dayOfWord(*options.untilDay, today);
  return window;
}

// A window of days counted back that runs backwards; the command line
// refused one of two days of the calendar already. "" when there is none.
std::string backwardsWindowText(const ToolOptions& options,
                                const std::optional<DayWindow>& window) {
  if (!options.sinceDay || !options.untilDay || !window) return "";
  return backwardsWindowRefusal(*options.sinceDay, *window->firstDay, *options.untilDay,
                                *window->lastDay);
}

std::vector<ReportRow> reportDoorRows(const StoredStatistics& stored, const History& history,
                                      const ReportContext& context, const ToolOptions& options) {
  std::vector<ReportRow> rows;
  if (context.source == ReportSource::journal) {
    rows = journalRowsOf(stored, history);
  } else {
    rows = reportRowsOf(stored);
    if (context.journalFigures) rows = withJournalFigures(std::move(rows), history);
  }
  rows = withoutDoors(std::move(rows), options.excludedDoors);
  if (options.reportDoor) rows = rowsOfDoor(std::move(rows), *options.reportDoor);
  return rows;
}

// The statistics that report and web show; none, with what to do
// written, when they cannot be read.
std::optional<StoredStatistics> shownStatistics(ToolPlatform& platform) {
  StoredStatistics stored;
  const RunOutcome read = runCaptured(platform, [&] { stored = readBoundedStatistics(); });
  if (read.status == 0) return stored;
  std::string text = unreadableText(kStatisticsFileName, read.status);
  if (read.status == static_cast<int>(Failure::fileNotFound)) {
    text = holdsSettings(platform) ? text + ": run ZAINITM first" : wrongFolderText();
  }
  writeError(text);
  return std::nullopt;
}

int runReport(ToolPlatform& platform, const ToolOptions& options) {
  const std::optional<DayWindow> window = reportWindow(platform, options);
  const std::string backwards = backwardsWindowText(options, window);
  if (!backwards.empty()) {
    writeError(backwards);
    return kUsageStatus;
  }
  const std::optional<StoredStatistics> shown = shownStatistics(platform);
  if (!shown) return kFailedStatus;
  const StoredStatistics& stored = *shown;
  const std::string unknownDoor = unknownDoorText(stored, options);
  if (!unknownDoor.empty()) {
    writeError(unknownDoor);
    return kUsageStatus;
  }
  const bool fromJournal = countsFromJournal(options);
  const ReportJournal journal = reportJournal(platform, fromJournal);
  if (journal.unreadable) return kFailedStatus;
  ReportContext context;
  context.source = fromJournal ? ReportSource::journal : ReportSource::statistics;
  context.journalFigures = journal.file.has_value();
  context.window = window;
  context.blockBars = localeIsUtf8();
  context.dates = options.dateFormat;
  const HistoryQuery query{context.window, options.reportDoor, options.excludedDoors};
  const History history =
      journal.file ? historyOf(countedJournalFile(platform, *journal.file), query) : History{};
  if (history.unreadLines > 0) {
    writeError(fmt::format("{}: {} lines cannot be read and are left out; zalto check tells more",
                           kJournalFileName, history.unreadLines));
  }
  context.since = history.since;
  context.totalLaunches = static_cast<double>(history.totalLaunches);
  const bool colours = coloursWanted(options.colours, STDOUT_FILENO);
  if (options.view == ReportView::callers) {
    writeLongOutput(callerReportText(arrangedCallers(history.callers, options.order, options.top),
                                     context, options.format, colours),
                    options.pager);
    return 0;
  }
  if (options.view == ReportView::days) {
    writeLongOutput(dayReportText(arrangedDays(history.days, options.order, options.top), context,
                                  options.format, colours),
                    options.pager);
    return 0;
  }
  std::vector<ReportRow> rows = reportDoorRows(stored, history, context, options);
  if (!fromJournal) context.totalLaunches = launchesOf(rows);
  if (options.hideUnplayed) rows = playedRows(std::move(rows));
  writeLongOutput(reportText(arrangedRows(std::move(rows), options.order, options.top), context,
                             options.format, colours),
                  options.pager);
  return 0;
}

// The host's text menu, named as the programs name it.
std::optional<Text> hostMenuName(ToolPlatform& platform) {
  Settings settings;
  const RunOutcome read = runCaptured(platform, [&] {
    refuseOversizedFile(kSettingsFileName);
    settings = readSettings(Sharing::shared, NameRule::untilEnd);
  });
  if (read.status != 0) {
    writeError(read.status == static_cast<int>(Failure::fileNotFound)
                   ? wrongFolderText()
                   : unreadableText(kSettingsFileName, read.status));
    return std::nullopt;
  }
  return concat(settings.hostRoot, kTextMenuName);
}

int runShow(ToolPlatform& platform, const ToolOptions& options) {
  const std::optional<Text> menu =
      options.menuFile.empty() ? hostMenuName(platform) : std::optional<Text>(options.menuFile);
  if (!menu) return kFailedStatus;
  std::string bytes;
  const RunOutcome read = runCaptured(platform, [&] { bytes = readFileBytes(*menu); });
  if (read.status != 0) {
    writeError(unreadableText(*menu, read.status));
    return kFailedStatus;
  }
  MenuStyle style;
  style.colours = !options.plain && coloursWanted(options.colours, STDOUT_FILENO);
  // A pager keeps its own screen: the clear is for a menu shown straight.
  const std::string menuText = renderedMenu(bytes, style);
  style.clear =
      !options.plain && capableTerminal(STDOUT_FILENO) && !pagerWanted(menuText, options.pager);
  writeLongOutput(style.clear ? renderedMenu(bytes, style) : menuText, options.pager);
  return 0;
}

// A journal made by root on a board of another user's would be root's, and
// every launch of that user would be refused at it: such a run makes none
// and names the user to run it as.
std::string journalOfRootRefusal() {
  if (geteuid() != 0 ||
      std::filesystem::exists(std::filesystem::symlink_status(kJournalFileName))) {
    return "";
  }
  const std::optional<EntryOwner> folder = ownerOf(".");
  if (!folder || folder->user == 0) return "";
  return fmt::format(
      "the statistics folder belongs to {0}, and a {1} made by root would be root's, refusing "
      "every launch of {0}; {1} is not made. Run it as {0}: sudo -u {2} zalto journal start",
      userText(folder->user), kJournalFileName, sudoUserWord(folder->user));
}

int runJournalStart(ToolPlatform& platform) {
  const std::string refusal = journalOfRootRefusal();
  if (!refusal.empty()) {
    writeError(refusal);
    return kFailedStatus;
  }
  bool made = false;
  const RunOutcome run = runCaptured(platform, [&] {
    RunLock lock = takeRunLock();
    made = startJournal();
    releaseRunLock(lock);
  });
  if (run.status != 0) {
    // The journal is made under the run lock: a lock file found unusable
    // is the cause, not the journal.
    const std::string lockCause = lockFileCause();
    writeError(lockCause.empty()
                   ? fmt::format("{}: cannot be made or written {}; zalto check tells more",
                                 kJournalFileName, failureInWords(run.status))
                   : fmt::format("the run lock ZALTO.LCK cannot be taken {}: {}; {} is not made",
                                 failureInWords(run.status), lockCause, kJournalFileName));
    return kFailedStatus;
  }
  writeOut(made ? fmt::format("{} made: every launch from now on is journalled\n", kJournalFileName)
                : fmt::format("{} is there already: the journal is on\n", kJournalFileName));
  return 0;
}

// zalto board: the settings shown, or changed under the run lock and shown.
int runBoard(ToolPlatform& platform, const ToolOptions& options) {
  if (options.boardChanges.empty()) {
    int refusedStatus = 0;
    const std::optional<BoardFile> board = boardFileFor(platform, false, refusedStatus);
    if (!board) return refusedStatus;
    writeOut(boardSettingsText(*board));
    return 0;
  }
  const std::string path = (std::filesystem::current_path() / kBoardFileName).string();
  BoardFile changed;
  std::optional<BoardSettingsRefused> refused;
  std::string notWritten;
  const RunOutcome run = runCaptured(platform, [&] {
    RunLock lock = takeRunLock();
    try {
      changed = changedBoardFile(boardFileInRun(), options.boardChanges);
      notWritten = runPlatform().publishFile(path, boardFileBytes(changed));
    } catch (const BoardSettingsRefused& refusal) {
      refused = refusal;
    }
    releaseRunLock(lock);
  });
  if (refused) {
    writeError(refused->text + "; nothing changed");
    return refused->wrongContent ? kUsageStatus : kFailedStatus;
  }
  if (run.status != 0) {
    const std::string lockCause = lockFileCause();
    writeError(lockCause.empty()
                   ? unreadableBoardText(run.status) + "; nothing changed"
                   : fmt::format("the run lock ZALTO.LCK cannot be taken {}: {}; {} is not "
                                 "changed",
                                 failureInWords(run.status), lockCause, kBoardFileName));
    return kFailedStatus;
  }
  if (!notWritten.empty()) {
    writeError(fmt::format("{}: not written: {}", kBoardFileName, notWritten));
    return kFailedStatus;
  }
  writeOut(boardSettingsText(changed));
  return 0;
}

int runRecent(ToolPlatform& platform, const ToolOptions& options) {
  JournalFile journal;
  const RunOutcome read = readJournalFile(platform, journal);
  if (read.status != 0) {
    std::string text = unreadableText(kJournalFileName, read.status);
    if (read.status == static_cast<int>(Failure::fileNotFound)) {
      text = holdsSettings(platform) ? text +
                                           ": no launch journal here; zalto journal start "
                                           "begins one"
                                     : wrongFolderText();
    }
    writeError(text);
    return kFailedStatus;
  }
  const std::vector<RecentLaunch> launches =
      recentLaunches(countedJournalFile(platform, journal), options.limit);
  writeLongOutput(
      recentText(launches, options.format, coloursWanted(options.colours, STDOUT_FILENO)),
      options.pager);
  return 0;
}

// The journal, read and accounted; none when the board has none, or when it
// cannot be read, which the page then does without.
std::optional<JournalFile> pageJournal(ToolPlatform& platform) {
  JournalFile file;
  try {
    const RunOutcome read = readJournalFile(platform, file);
    if (read.status == 0) return file;
    if (read.status == static_cast<int>(Failure::fileNotFound)) return std::nullopt;
    writeError(unreadableText(kJournalFileName, read.status) +
               "; the page shows what ZALTO.STA holds");
  } catch (const OversizedFile& oversized) {
    writeError(oversized.name + ": " + oversized.text +
               "; not read, the page shows what ZALTO.STA holds");
  }
  return std::nullopt;
}

int runWeb(ToolPlatform& platform, const ToolOptions& options) {
  const std::optional<StoredStatistics> shown = shownStatistics(platform);
  if (!shown) return kFailedStatus;
  const StoredStatistics& stored = *shown;
  // A door left out that the board does not have is a mistake of the
  // command line, as for report: the operator meant another number.
  const std::string unknownDoor = unknownDoorText(stored, options);
  if (!unknownDoor.empty()) {
    writeError("web: " + unknownDoor);
    return kUsageStatus;
  }
  const WebRequest request{options.title, options.days, options.excludedDoors,
                           platform.localTime()};
  const std::optional<JournalFile> journal = pageJournal(platform);
  std::optional<JournalScanning> counted;
  if (journal) counted = countedJournalFile(platform, *journal);
  const std::string page = webPageHtml(webPageOf(stored, counted ? &*counted : nullptr, request));
  try {
    writePageFile(options.pageFile, page, platform);
  } catch (const PageFileRefused& refused) {
    writeError(refused.text);
    return kFailedStatus;
  }
  return 0;
}

// A file named on the command line is found from where the tool was
// started, not from the statistics folder.
void makeAbsolute(std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (!error) path = absolute.string();
}

ToolOptions withAbsoluteFiles(ToolOptions options) {
  makeAbsolute(options.menuFile);
  makeAbsolute(options.dropFile);
  makeAbsolute(options.pageFile);
  return options;
}

// lock, journal start and board make files in the folder they work in, so
// they refuse one that is no statistics folder rather than leave a
// ZALTO.LCK, a ZALTO.LOG or a ZALTO.BRD there.
bool makesFiles(Subcommand subcommand) {
  return subcommand == Subcommand::lock || subcommand == Subcommand::journalStart ||
         subcommand == Subcommand::board;
}

int runNamedSubcommand(ToolPlatform& platform, const ToolOptions& options,
                       const FolderSetting& setting) {
  if (makesFiles(options.subcommand) && !holdsSettings(platform)) {
    writeError(wrongFolderText());
    return kFailedStatus;
  }
  switch (options.subcommand) {
    case Subcommand::check:
      return runCheck(platform, options, setting);
    case Subcommand::report:
      return runReport(platform, options);
    case Subcommand::show:
      return runShow(platform, options);
    case Subcommand::lock:
      return runHoldingLock(platform, options.command);
    case Subcommand::journalStart:
      return runJournalStart(platform);
    case Subcommand::recent:
      return runRecent(platform, options);
    case Subcommand::web:
      return runWeb(platform, options);
    case Subcommand::board:
      return runBoard(platform, options);
    case Subcommand::launch:
      break;  // run from where the tool was started: see runSubcommand
  }
  return kFailedStatus;
}

// The folder the tool was started in, held while the tool works in the
// statistics folder: a door starts there, where the host started it, and
// its command is found from there.
struct StartFolder {
  int handle = -1;

  StartFolder() : handle(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;
  ~StartFolder() {
    if (handle >= 0) close(handle);
  }
};

// Why the statistics folder cannot be entered; "" when it is.
std::string statisticsFolderRefusal(const FolderSetting& setting) {
  if (setting.folder.empty() || chdir(setting.folder.c_str()) == 0) return "";
  const std::string namedBy =
      setting.namedBy.empty() ? "" : fmt::format(" (from {})", setting.namedBy);
  return fmt::format(
      "cannot enter {}{}: {}; give --dir the statistics folder, the one that holds "
      "ZALTOM.CFG",
      setting.folder, namedBy, std::strerror(errno));
}

// A door runs whether or not its launch can be counted, even when the
// statistics folder cannot be entered or its setting cannot be used: the
// caller is waiting for it.
int runLaunch(const ToolOptions& options, Platform& system, const std::string& settingsPath) {
  const StartFolder start;
  ToolPlatform platform(system);
  DoorLaunch launch{
      options.node, options.door, options.command, start.handle, callerSourceOf(options), ""};
  try {
    launch.notCountedBecause = statisticsFolderRefusal(chosenFolderSetting(
        platform, options.directory, std::getenv(kFolderVariable), settingsPath));
  } catch (const FolderSettingRefusal& refusal) {
    launch.notCountedBecause = refusal.text;
  }
  return launchDoor(platform, launch);
}

}  // namespace

int runSubcommand(const ToolOptions& given, Platform& system, const std::string& settingsPath) {
  const ToolOptions options = withAbsoluteFiles(given);
  if (options.subcommand == Subcommand::launch) return runLaunch(options, system, settingsPath);
  FolderSetting setting;
  try {
    // Read before the folder is entered: the platform takes the working
    // directory at its first need, which a path from the root is not.
    ToolPlatform reader(system);
    setting =
        chosenFolderSetting(reader, options.directory, std::getenv(kFolderVariable), settingsPath);
  } catch (const FolderSettingRefusal& refusal) {
    writeError(refusal.text);
    return kUsageStatus;
  }
  const std::string refusal = statisticsFolderRefusal(setting);
  if (!refusal.empty()) {
    // A check asked to be quiet tells by its status alone.
    if (!(options.subcommand == Subcommand::check && options.quiet)) writeError(refusal);
    return kFailedStatus;
  }
  ToolPlatform platform(system);
  try {
    return runNamedSubcommand(platform, options, setting);
  } catch (const OversizedFile& oversized) {
    if (options.subcommand == Subcommand::check && options.quiet) return kFailedStatus;
    writeError(oversized.name + ": " + oversized.text + "; not read");
    return kFailedStatus;
  } catch (const JournalReadAgainFailed& failed) {
    if (options.subcommand == Subcommand::check && options.quiet) return kFailedStatus;
    writeError(unreadableText(kJournalFileName, failed.status));
    return kFailedStatus;
  }
}
