/*
 * Turns what a command reads from the statistics folder into a value or a text for the operator.
 * shownStatistics writes its complaint itself, worded by unreadableText, whereas unknownDoorText
 * leaves the writing to its caller. excludedCallersOf catches nothing, so a refusal of ZALTO.BRD
 * passes straight through it.
 */
#include "tool/base/commandreads.h"

#include <fmt/format.h>

#include "common/failures.h"
#include "tool/base/errorline.h"
#include "tool/base/statisticsfolder.h"
#include "tool/base/storedvalues.h"
#include "tool/base/toolcommand.h"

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

std::optional<StoredStatistics> shownStatistics(ToolPlatform& platform) {
  StoredStatistics stored;
  const RunOutcome read =
      runCaptured(platform, [&] { stored = readBoundedStatistics(platform.files); });
  // Handed out at status 0 alone, as a read that failed may not have filled it.
  if (read.status == 0) return stored;
  std::string text = unreadableText(kStatisticsFileName, read.status);
  // With the settings present the folder is the right one and the advice is added; without them
  // the whole text gives way to the one about a wrong folder.
  if (read.status == static_cast<int>(Failure::fileNotFound)) {
    text = holdsSettings(platform) ? text + ": run ZAINITM first" : wrongFolderText();
  }
  writeError(text);
  return std::nullopt;
}

std::string unknownDoorText(const StoredStatistics& stored, std::optional<int> door,
                            const std::vector<int>& excludedDoors) {
  // One element is not counted as a door: with 11 elements doors is 10, so --door 10 passes and
  // --door 11 is refused.
  const int doors = static_cast<int>(stored.size()) - 1;
  std::vector<std::pair<std::string, int>> asked;
  if (door) asked.emplace_back("--door", *door);
  for (const int excluded : excludedDoors) asked.emplace_back("--exclude", excluded);
  for (const auto& [option, number] : asked) {
    if (number > doors) {
      return fmt::format("{} {}: no such door, {} has {}", option, number, kStatisticsFileName,
                         doors);
    }
  }
  return "";
}

std::vector<std::string> excludedCallersOf(ToolPlatform& platform,
                                           const std::vector<std::string>& given) {
  const BoardFile board = readBoardFile(platform);
  std::vector<std::string> callers = given;
  const std::vector<std::string>& standing = board.settings.excludedCallers;
  // The command line's names come first, and a name given in both places stands twice.
  callers.insert(callers.end(), standing.begin(), standing.end());
  return callers;
}
