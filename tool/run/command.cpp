#include "tool/run/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "tool/base/optionchecks.h"
#include "tool/run/doorlauncher.h"
#include "tool/run/lockrunner.h"

namespace {

constexpr const char* kLockHelp =
    "zalto lock [OPTIONS] -- COMMAND [ARGS...]\n"
    "Run COMMAND while holding the run lock of ZALTOM and ZAINITM, for backups and\n"
    "hand edits that must not race a launch: zalto lock -- cp ZALTO.STA backup/\n"
    "Waits for the lock as a run does, 10 seconds at most (then exit status 70).\n"
    "The command holds the lock with zalto until it ends: TERM, HUP and INT sent to\n"
    "zalto go on to it. Exits with the command's status. Never run ZALTOM or ZAINITM\n"
    "under it: they would wait for the lock it holds.";
constexpr const char* kLaunchHelp =
    "zalto launch [OPTIONS] NODE DOOR -- COMMAND [ARGS...]\n"
    "Count a launch of door DOOR on node NODE exactly as ZALTOM does (statistics,\n"
    "menus, the launch journal), then run COMMAND, the door, on this terminal, in the\n"
    "folder zalto was started in. NODE and DOOR as a host writes them: 1 or 01, 5.\n"
    "When the door ends, the journal ZALTO.LOG gets its end: the seconds in the door\n"
    "and its exit status. TERM, HUP and INT sent to zalto go on to the door. A launch\n"
    "that cannot be counted is logged to syslog and the door runs all the same.\n"
    "Exits with the door's status (128+N for signal N).";

struct NoOptions {};

void addLockOptions(CLI::App& lock, std::any& options) {
  options.emplace<NoOptions>();
  // From the first word that is no option on, everything is the command's,
  // its options too; the words after "--" are taken apart before the parse.
  lock.prefix_command();
}

void finishNoOptions(std::any& /*options*/, CommonOptions& /*common*/) {}

int runLock(const CommandRun& run, const std::any& /*options*/) {
  return runHoldingLock(run.platform, run.command);
}

struct LaunchOptions {
  std::string nodeWord;
  std::string doorWord;
  DropFileOptions dropFile;
  int node = 0;
  int door = 0;
};

void addLaunchOptions(CLI::App& launch, std::any& options) {
  auto& own = options.emplace<LaunchOptions>();
  launch.add_option("node", own.nodeWord, "The node, as the host writes it: 1 or 01")
      ->type_name("NODE")
      ->required()
      ->check(hostNumberCheck(kLastNode));
  launch.add_option("door", own.doorWord, "The door's number in ZALTOM.CFG")
      ->type_name("DOOR")
      ->required()
      ->check(hostNumberCheck(kLastDoor));
  addDropFileOptions(launch, own.dropFile,
                     "Read the caller from the drop file the host wrote at PATH (a Linux path, "
                     "as the host gives it) in place of WCWORK/NODEn/DOOR.SYS");
}

void finishLaunchOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<LaunchOptions&>(options);
  own.node = *hostNumber(own.nodeWord, kLastNode);
  own.door = *hostNumber(own.doorWord, kLastDoor);
  takeDropFileWords(own.dropFile);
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

// A door runs whether or not its launch can be counted, even when the
// statistics folder cannot be entered or its setting cannot be used: the
// caller is waiting for it.
int runLaunch(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const LaunchOptions&>(options);
  const StartFolder start;
  DoorLaunch launch{own.node, own.door, run.command, start.handle, callerSourceOf(own.dropFile),
                    ""};
  try {
    launch.notCountedBecause = statisticsFolderRefusal(chosenFolderSetting(
        run.platform.files, run.common.directory, std::getenv(kFolderVariable), run.settingsPath));
  } catch (const FolderSettingRefusal& refusal) {
    launch.notCountedBecause = refusal.text;
  }
  return launchDoor(run.platform, launch);
}

}  // namespace

const ToolCommand kLockCommand = {
    .name = "lock",
    .under = nullptr,
    .help = kLockHelp,
    .folder = CommandFolder::ofSettings,
    .tail = CommandTail::words,
    .noCommandRefusal = "lock needs a command: zalto lock -- cp ZALTO.STA backup/",
    .addOptions = addLockOptions,
    .finish = finishNoOptions,
    .run = runLock,
};

const ToolCommand kLaunchCommand = {
    .name = "launch",
    .under = nullptr,
    .help = kLaunchHelp,
    .folder = CommandFolder::start,
    .tail = CommandTail::required,
    .noCommandRefusal =
        "launch needs the door's command after \"--\": zalto launch 1 5 -- /usr/games/door",
    .addOptions = addLaunchOptions,
    .finish = finishLaunchOptions,
    .run = runLaunch,
};
