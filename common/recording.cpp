#include "common/recording.h"

#include <string>

#include "common/commandline.h"
#include "common/dropfile.h"
#include "common/endingsignals.h"
#include "common/journal.h"
#include "common/linefile.h"
#include "common/menufiles.h"
#include "common/runlock.h"
#include "common/settings.h"

const Program kRecorderProgram{"ZALTOM  ", 1};

namespace {

// The steps of the run, in order; the failure location names the step.
enum RecordingStep : std::uint16_t {
  kReadCommandLine = 1,
  kReadSettings,
  kReadCallerName,
  kReadStatistics,
  kRecordLaunch,
  kWriteStatistics,
  kWriteTextMenu,
  kWriteRipMenu,
  kEndRun,
};

std::int16_t tableSizeOf(const DoorTable& doors) {
  return static_cast<std::int16_t>(doors.size() - 1);
}

// The journal's line for the launch, when the statistics count it: a door
// of the loop over the configured doors. The door table holds entry 0 and
// entries past the last door too, which no file ever shows. `count` is the
// door's count as the new statistics hold it.
void journalLaunch(const RunFaces& faces, JournalAppend& journal, const Settings& settings,
                   const CommandLine& commandLine, const Text& callerName, const std::string& count,
                   const DoorProcess& process) {
  const std::int16_t door = toInteger(commandLine.doorNumber);
  if (door < 1 || door > lastDoor(settings.doorCount)) return;
  const Text doorName(settings.doorNames[static_cast<std::size_t>(door)]);
  const int node = static_cast<int>(commandLine.nodeNumber);
  appendJournalLine(faces.files, journal,
                    journalLine(launchEntry(faces.clock.localTime(), node, door, doorName,
                                            callerName, count, process)));
}

}  // namespace

void recordLaunch(Clock& clock, DoorTable& doors, float doorNumber, const Text& callerName) {
  const std::int16_t launchIndex = toInteger(doorNumber);
  // The host passes the number of a configured door; anything that names
  // no entry at all ends the run before a file is written.
  if (launchIndex < 0 || launchIndex > tableSizeOf(doors)) {
    raiseFailure(Failure::subscriptOutOfRange);
  }
  DoorRecord& record = doors[static_cast<std::size_t>(launchIndex)];
  // An empty name stays empty here; writing the statistics puts the
  // default user in its place.
  record.lastUser = keepTextForRun(callerName);
  record.lastDate = todayForRun(clock);
  record.useCount = record.useCount + float{1};
  record.asStored = {};
}

void recordingRun(const RunFaces& faces) {
  RecordingProgress progress;
  recordingRunFrom(faces, CallerSource{}, progress);
}

void recordingRunFrom(const RunFaces& faces, const CallerSource& callerSource,
                      RecordingProgress& progress, const DoorProcess& process) {
  enterStep(kReadCommandLine);
  const CommandLine commandLine = readCommandLine(faces.console);

  enterStep(kReadSettings);
  const Settings settings = readSettings(faces.files, Sharing::shared, NameRule::exactCount);
  DoorTable doors = createDoorTable(settings);

  enterStep(kReadCallerName);
  const Text callerName =
      readCallerNameFrom(faces.files, callerSource, settings.hostRoot, commandLine.nodeText);

  // From the read of the statistics to the last menu no other run may
  // touch the files, or one of two overlapping launches would be lost.
  enterStep(kReadStatistics);
  RunLock lock = takeRunLock(faces.locks, faces.clock);
  progress.lockTaken = true;
  readStatistics(faces.files, faces.clock, settings, doors);

  enterStep(kRecordLaunch);
  recordLaunch(faces.clock, doors, commandLine.doorNumber, callerName);

  // A counted launch goes into the journal, when there is one, once the
  // new statistics are on the disk and before they take the old ones'
  // place, and stays once they do. A caller hanging up in between ends the
  // run only once the statistics are in place; a run killed outright in
  // between leaves a line the statistics do not count only while the line
  // is forced and the file renamed.
  enterStep(kWriteStatistics);
  LineFile statistics;
  const std::string count = writeStatisticsUncommitted(
      faces.files, faces.clock, settings, doors, statistics, toInteger(commandLine.doorNumber));
  EndingSignalsHeld held;
  holdBackEndingSignals(faces.console, held);
  JournalAppend journal;
  journalLaunch(faces, journal, settings, commandLine, callerName, count, process);
  commitLineFile(statistics, [&journal, &progress] {
    progress.statisticsInPlace = true;
    keepJournalLine(journal);
  });
  letEndingSignalsThrough(held);

  enterStep(kWriteTextMenu);
  writeTextMenu(faces.files, settings, doors);

  enterStep(kWriteRipMenu);
  writeRipMenu(faces.files, settings, doors);
  releaseRunLock(lock);

  enterStep(kEndRun);
  // The run ends here, with the settings and the door table still in
  // place: the process gives their memory back whole, where freeing the
  // texts of up to 16,383 doors one by one and unmapping the tables would
  // cost a good part of a large board's launch.
  endRun();
}
