#include "tool/subcommands.h"

#include <cstdlib>

#include "common/journal.h"
#include "tool/base/boardsettings.h"
#include "tool/base/commandreads.h"
#include "tool/base/errorline.h"
#include "tool/base/journalfile.h"
#include "tool/base/publishedfile.h"
#include "tool/base/statisticsfolder.h"
#include "tool/base/systemfiles.h"
#include "tool/boardcommands.h"
#include "tool/bulletin/command.h"
#include "tool/check/command.h"
#include "tool/report/command.h"
#include "tool/run/command.h"
#include "tool/web/command.h"

const std::vector<const ToolCommand*>& commandTable() {
  // A command's record stands in its room, beside its work.
  static const std::vector<const ToolCommand*> table = {
      &kCheckCommand,         // tool/check
      &kReportCommand,        // tool/report
      &kShowCommand,          // tool/boardcommands
      &kLockCommand,          // tool/run
      &kLaunchCommand,        // tool/run
      &kJournalStartCommand,  // tool/boardcommands
      &kRecentCommand,        // tool/report
      &kWebCommand,           // tool/web
      &kBulletinCommand,      // tool/bulletin
      &kBoardCommand,         // tool/boardcommands
  };
  return table;
}

namespace {

// A command that works in the statistics folder, once it is entered.
int runInFolder(const ToolCommandLine& line, ToolPlatform& platform, const FolderSetting& setting,
                const std::string& settingsPath) {
  if (line.command->folder == CommandFolder::ofSettings && !holdsSettings(platform)) {
    writeError(wrongFolderText());
    return kFailedStatus;
  }
  return line.command->run(
      CommandRun{platform, line.common, setting, settingsPath, line.commandWords}, line.options);
}

}  // namespace

int runSubcommand(const ToolCommandLine& line, Platform& system, const std::string& settingsPath) {
  if (line.command->folder == CommandFolder::start) {
    ToolPlatform platform(facesOf(system));
    return line.command->run(
        CommandRun{platform, line.common, FolderSetting{}, settingsPath, line.commandWords},
        line.options);
  }
  FolderSetting setting;
  try {
    // Read before the folder is entered: the platform takes the working
    // directory at its first need, which a path from the root is not.
    setting = chosenFolderSetting(system, line.common.directory, std::getenv(kFolderVariable),
                                  settingsPath);
  } catch (const FolderSettingRefusal& refusal) {
    writeError(refusal.text);
    return kUsageStatus;
  }
  const std::string refusal = statisticsFolderRefusal(setting);
  if (!refusal.empty()) {
    // A check asked to be quiet tells by its status alone.
    if (!line.common.quiet) writeError(refusal);
    return kFailedStatus;
  }
  ToolPlatform platform(facesOf(system));
  try {
    return runInFolder(line, platform, setting, settingsPath);
  } catch (const OversizedFile& oversized) {
    if (line.common.quiet) return kFailedStatus;
    writeError(oversized.name + ": " + oversized.text + "; not read");
    return kFailedStatus;
  } catch (const BoardSettingsRefused& refused) {
    // ZALTO.BRD names the callers every view leaves out: what it says is
    // wrong is refused as a command line not understood.
    if (!line.common.quiet) writeError(refused.text);
    return refused.wrongContent ? kUsageStatus : kFailedStatus;
  } catch (const PublishRefused& refused) {
    // A page or a bulletin that could not be put in place: said even to a
    // quiet run, since nothing else tells that the file is stale.
    writeError(refused.text);
    return kFailedStatus;
  } catch (const JournalReadAgainFailed& failed) {
    if (line.common.quiet) return kFailedStatus;
    writeError(unreadableText(kJournalFileName, failed.status));
    return kFailedStatus;
  }
}
