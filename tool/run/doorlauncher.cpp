#include "tool/run/doorlauncher.h"

#include <fmt/format.h>
#include <syslog.h>

#include <string>

#include "common/failures.h"
#include "common/journal.h"
#include "common/recording.h"
#include "common/runlock.h"
#include "tool/base/boardsettings.h"
#include "tool/base/processes.h"
#include "tool/base/systemfiles.h"
#include "tool/run/childcommand.h"

namespace {

constexpr const char* kLogIdent = "zalto";
constexpr std::int64_t kMillisecondsPerSecond = 1000;

// What went wrong goes to the system's log, never to the terminal: the
// terminal is the caller's, and the door is about to take it.
void logProblem(const DoorLaunch& launch, const std::string& what) {
  const std::string text = fmt::format("node {}, door {}: {}", launch.node, launch.door, what);
  openlog(kLogIdent, LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", text.c_str());
  closelog();
}

void logFailure(const DoorLaunch& launch, const std::string& what, int failure) {
  logProblem(launch, what + " " + failureInWords(failure));
}

// A drop file the host names is held to the size any host writes before
// the run reads it, so that a file grown by mistake or on purpose takes
// none of the caller's time; the run then reads it by the rules of every
// file it reads. Why it is not read; "" when it may be.
std::string oversizedDropFile(ToolPlatform& platform, const CallerSource& caller) {
  if (caller.dropFile.empty()) return "";
  try {
    // Any other refusal the recording run meets and logs itself.
    runCaptured(platform, [&] { refuseOversizedDropFile(platform.files, caller.dropFile); });
  } catch (const OversizedFile& oversized) {
    return fmt::format("the drop file {} is {}", oversized.name, oversized.text);
  }
  return "";
}

// How the recorder's run of one launch ended.
struct RecordedLaunch {
  bool counted = false;
  int failure = 0;       // the run's failure; 0 for none
  std::string location;  // "0001:0005"; empty when the run has none
  bool lockTaken = false;
};

// "0001:0004": where the recorder takes the lock, then reads ZALTO.STA.
constexpr const char* kLockStep = "0001:0004";
// "0001:0002": where the recorder reads its settings, ZALTOM.CFG, and
// the tool the board's, ZALTO.BRD, before the recorder's run begins.
constexpr const char* kSettingsStep = "0001:0002";

// The recorder's whole run as ZALTOM runs it, its module and area the
// recorder's, so that its report and location are the ones ZALTOM gives.
RecordedLaunch runRecorder(const ToolPlatform& tool, const DoorLaunch& launch,
                           const CallerSource& caller, const DoorProcess& door) {
  ToolPlatform platform(tool);
  platform.console.commandTail = fmt::format("{:02} {}", launch.node, launch.door);
  RecordedLaunch recorded;
  // The recorder's run renames ZALTO.STA first, so once it has, the launch
  // is counted, however the run ends (the folder's forcing after the
  // rename, the menus).
  RecordingProgress progress;
  try {
    startRun(platform.console, kRecorderProgram);
    recordingRunFrom(facesOf(platform), caller, progress, door);
    endRun();
  } catch (const RunEnded& ended) {
    recorded.failure = ended.status;
    if (ended.status != 0) recorded.location = failureLocation();
  }
  recorded.counted = recorded.failure == 0 || progress.statisticsInPlace;
  recorded.lockTaken = progress.lockTaken;
  return recorded;
}

// The failed launch's line, under the run lock, so that it never lands
// inside another run's line that a failure would take back.
void journalFailure(ToolPlatform& platform, const DoorLaunch& launch,
                    const RecordedLaunch& recorded) {
  const RunOutcome written = runCaptured(platform, [&] {
    RunLock lock = takeRunLock(platform.locks, platform.clock);
    JournalAppend journal;
    appendJournalLine(platform.files, journal,
                      journalLine(failedEntry(platform.clock.localTime(), launch.node, launch.door,
                                              recorded.failure, recorded.location)));
    keepJournalLine(journal);
    releaseRunLock(lock);
  });
  if (written.status != 0) {
    logFailure(launch, "the launch that was not counted is not in the journal", written.status);
  }
}

// The run failed where it waits for the lock or meets a lock file it
// cannot use: the line would have to wait for that lock again, while the
// caller waits for the door.
bool lockFailed(const RecordedLaunch& recorded) {
  return recorded.location == kLockStep && !recorded.lockTaken;
}

// Counts the launch with the recorder's own run, given the command tail a
// host would give it: the node in a two-character field, a blank and the
// door. Whether the launch is counted.
bool recordLaunch(ToolPlatform& platform, const DoorLaunch& launch, const DoorProcess& door) {
  if (!launch.notCountedBecause.empty()) {
    logProblem(launch, "the launch was not counted, " + launch.notCountedBecause +
                           "; the door runs all the same");
    return false;
  }
  const std::string oversized = oversizedDropFile(platform, launch.caller);
  if (!oversized.empty()) {
    logProblem(launch, "the launch was not counted, " + oversized + "; the door runs all the same");
    return false;
  }
  CallerSource caller = launch.caller;
  try {
    caller.door32Name = readBoardFile(platform).settings.callerName;
  } catch (const BoardSettingsRefused& refused) {
    logFailure(launch,
               "the launch was not counted, " + refused.text + "; the door runs all the same",
               refused.failure);
    journalFailure(platform, launch, RecordedLaunch{false, refused.failure, kSettingsStep, false});
    return false;
  }
  const RecordedLaunch recorded = runRecorder(platform, launch, caller, door);
  if (recorded.failure == 0) return true;
  if (recorded.counted) {
    logFailure(launch,
               fmt::format("the launch was counted, but its run failed at {}", recorded.location),
               recorded.failure);
    return true;
  }
  logFailure(launch,
             fmt::format("the launch was not counted, its run failed at {}; the door runs all "
                         "the same",
                         recorded.location),
             recorded.failure);
  if (!recorded.location.empty() && !lockFailed(recorded)) {
    journalFailure(platform, launch, recorded);
  }
  return false;
}

void journalEnd(ToolPlatform& platform, const DoorLaunch& launch, long long seconds, int status) {
  const RunOutcome written = runCaptured(platform, [&] {
    RunLock lock = takeRunLock(platform.locks, platform.clock);
    JournalEntry end;
    end.event = JournalEvent::end;
    end.time = isoTimeText(platform.clock.localTime());
    end.node = launch.node;
    end.door = launch.door;
    end.seconds = seconds;
    end.status = status;
    JournalAppend journal;
    appendJournalLine(platform.files, journal, journalLine(end));
    keepJournalLine(journal);
    releaseRunLock(lock);
  });
  if (written.status != 0) {
    logFailure(launch, "the end of the door is not in the journal", written.status);
  }
}

}  // namespace

int launchDoor(ToolPlatform& platform, const DoorLaunch& launch) {
  // The door's process is made first and held, so that the launch's line
  // names it: zalto recent tells by it whether the door still runs.
  HeldCommand door;
  holdCommand(door, ChildCommand{launch.command, -1, launch.startFolder});
  const bool counted =
      recordLaunch(platform, launch, runningProcess(door.id).value_or(DoorProcess{}));
  // From here to the end in the journal no signal sent to the tool ends
  // it: each goes on to the door, which decides whether it ends.
  const RelayedSignals signals;
  const std::int64_t start = platform.clock.monotonicMilliseconds();
  const int status = runHeldCommand(signals, door);
  const long long seconds =
      (platform.clock.monotonicMilliseconds() - start) / kMillisecondsPerSecond;
  // A launch that was not counted has its failed line, but no end, which
  // would be taken for the end of an earlier launch.
  if (counted) journalEnd(platform, launch, seconds, status);
  return status;
}
