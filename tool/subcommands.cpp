#include "tool/subcommands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/failures.h"
#include "common/menufiles.h"
#include "common/settings.h"
#include "common/statistics.h"
#include "tool/checks.h"
#include "tool/displaycodes.h"
#include "tool/lockrunner.h"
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
  const bool colours = coloursWanted(options.colours, STDOUT_FILENO);
  for (const Finding& finding : result.findings) writeOut(findingLine(finding, colours) + "\n");
  writeOut(checkSummary(result) + "\n");
  return countOf(result.findings, Severity::problem) == 0 ? 0 : kFailedStatus;
}

int runReport(ToolPlatform& platform, const ToolOptions& options) {
  DoorTable stored;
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
  }
  return kFailedStatus;
}

}  // namespace

int runSubcommand(const ToolOptions& given, Platform& system) {
  const ToolOptions options = withAbsoluteMenuFile(given);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    writeError(fmt::format("cannot enter {}: {}", options.directory, std::strerror(errno)));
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
