#include "tool/subcommands.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/failures.h"
#include "common/journal.h"
#include "common/menufiles.h"
#include "common/runlock.h"
#include "common/settings.h"
#include "common/statistics.h"
#include "tool/checks.h"
#include "tool/displaycodes.h"
#include "tool/doorlauncher.h"
#include "tool/lockrunner.h"
#include "tool/recentformats.h"
#include "tool/systemfiles.h"
#include "tool/toolplatform.h"

namespace {

constexpr int kFailedStatus = 1;

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeError(const std::string& text) { std::fputs(("zalto: " + text + "\n").c_str(), stderr); }

std::string failureText(int failure) {
  return fmt::format("failure {}, {}", failure, failureMessage(static_cast<std::uint8_t>(failure)));
}

// What to do about a file the tool could not read, by the failure.
std::string unreadableText(const std::string& file, int failure) {
  switch (static_cast<Failure>(failure)) {
    case Failure::fileNotFound:
      return fmt::format("{}: not found ({})", file, failureText(failure));
    case Failure::pathNotFound:
      return fmt::format("{}: its folder is not found ({})", file, failureText(failure));
    case Failure::inputPastEndOfFile:
      return fmt::format(
          "{}: ends too soon, often a sign of Linux line ends ({}); zalto check "
          "tells more",
          file, failureText(failure));
    default:
      return fmt::format("{}: cannot be read ({}); zalto check tells more", file,
                         failureText(failure));
  }
}

int runCheck(ToolPlatform& platform, const ToolOptions& options) {
  const CheckResult result = checkSetUp(platform);
  const int status = countOf(result.findings, Severity::problem) == 0 ? 0 : kFailedStatus;
  if (options.format == ReportFormat::json) {
    writeOut(checkJson(result));
    return status;
  }
  const bool colours = coloursWanted(options.colours, STDOUT_FILENO);
  for (const Finding& finding : result.findings) writeOut(findingLine(finding, colours) + "\n");
  writeOut(checkSummary(result) + "\n");
  return countOf(result.findings, Severity::problem) == 0 ? 0 : kFailedStatus;
}

int runReport(ToolPlatform& platform, const ToolOptions& options) {
  StoredStatistics stored;
  const RunOutcome read = runCaptured(platform, [&] { stored = readBoundedStatistics(); });
  if (read.status != 0) {
    std::string text = unreadableText(kStatisticsFileName, read.status);
    if (read.status == static_cast<int>(Failure::fileNotFound)) text += ": run ZAINITM first";
    writeError(text);
    return kFailedStatus;
  }
  const std::vector<ReportRow> rows =
      arrangedRows(reportRowsOf(stored), options.order, options.top);
  writeOut(reportText(rows, options.format, coloursWanted(options.colours, STDOUT_FILENO)));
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
    writeError(unreadableText(kSettingsFileName, read.status));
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
  style.clear = !options.plain && isatty(STDOUT_FILENO) == 1;
  writeOut(renderedMenu(bytes, style));
  return 0;
}

int runJournalStart(ToolPlatform& platform) {
  bool made = false;
  const RunOutcome run = runCaptured(platform, [&] {
    RunLock lock = takeRunLock();
    made = startJournal();
    releaseRunLock(lock);
  });
  if (run.status != 0) {
    writeError(fmt::format("{}: cannot be made or written ({}); zalto check tells more",
                           kJournalFileName, failureText(run.status)));
    return kFailedStatus;
  }
  writeOut(made ? fmt::format("{} made: every launch from now on is journalled\n", kJournalFileName)
                : fmt::format("{} is there already: the journal is on\n", kJournalFileName));
  return 0;
}

int runRecent(ToolPlatform& platform, const ToolOptions& options) {
  std::string bytes;
  const RunOutcome read = runCaptured(platform, [&] { bytes = readFileBytes(kJournalFileName); });
  if (read.status != 0) {
    std::string text = unreadableText(kJournalFileName, read.status);
    if (read.status == static_cast<int>(Failure::fileNotFound)) {
      text += ": no launch journal here; zalto journal start begins one";
    }
    writeError(text);
    return kFailedStatus;
  }
  const std::vector<RecentLaunch> launches = recentLaunches(readJournal(bytes), options.limit);
  writeOut(recentText(launches, options.format, coloursWanted(options.colours, STDOUT_FILENO)));
  return 0;
}

// A menu file named on the command line is found from where the tool was
// started, not from the statistics folder.
ToolOptions withAbsoluteMenuFile(ToolOptions options) {
  if (options.menuFile.empty()) return options;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(options.menuFile, error);
  if (!error) options.menuFile = absolute.string();
  return options;
}

int runNamedSubcommand(ToolPlatform& platform, const ToolOptions& options) {
  switch (options.subcommand) {
    case Subcommand::check:
      return runCheck(platform, options);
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
std::string statisticsFolderRefusal(const ToolOptions& options) {
  if (options.directory.empty() || chdir(options.directory.c_str()) == 0) return "";
  return fmt::format("cannot enter {}: {}", options.directory, std::strerror(errno));
}

// A door runs whether or not its launch can be counted, even when the
// statistics folder cannot be entered: the caller is waiting for it.
int runLaunch(const ToolOptions& options, Platform& system) {
  const StartFolder start;
  ToolPlatform platform(system);
  DoorLaunch launch{options.node, options.door, options.command, start.handle, ""};
  launch.notCountedBecause = statisticsFolderRefusal(options);
  return launchDoor(platform, launch);
}

}  // namespace

int runSubcommand(const ToolOptions& given, Platform& system) {
  const ToolOptions options = withAbsoluteMenuFile(given);
  if (options.subcommand == Subcommand::launch) return runLaunch(options, system);
  const std::string refusal = statisticsFolderRefusal(options);
  if (!refusal.empty()) {
    writeError(refusal);
    return kFailedStatus;
  }
  ToolPlatform platform(system);
  try {
    return runNamedSubcommand(platform, options);
  } catch (const OversizedFile& oversized) {
    writeError(oversized.name + ": " + oversized.text + "; not read");
    return kFailedStatus;
  }
}
