#include "tool/statisticscheck.h"

#include <fmt/format.h>

#include "common/cp437.h"
#include "common/failures.h"
#include "common/runlock.h"
#include "common/statistics.h"
#include "tool/nametrace.h"
#include "tool/reportrows.h"
#include "tool/settingscheck.h"
#include "tool/systemfiles.h"

namespace {

const std::string kStatisticsSubject = kStatisticsFileName;
const std::string kLockSubject = kLockFileName;
const std::string kFolderSubject = "statistics folder";
const std::string kFreshStartAdvice =
    "Keep door names and their order as they were and add new doors at the end, or accept "
    "the fresh start";

std::string quoted(const Text& text) { return "\"" + utf8FromCp437(text) + "\""; }

std::string launchesText(float count) { return countText(count) + " launches"; }

Finding statisticsFinding(Severity severity, const std::string& text, int failure = 0,
                          const std::string& advice = "") {
  return Finding{severity, kStatisticsSubject, text, failure, advice};
}

Finding unreadableFinding(int failure) {
  switch (static_cast<Failure>(failure)) {
    case Failure::fileNotFound:
      return statisticsFinding(Severity::problem, "not found; every launch fails", failure,
                               "Run ZAINITM in this folder before the first launch");
    case Failure::inputPastEndOfFile:
      return statisticsFinding(Severity::problem,
                               "ends inside a record (four lines a door); every launch fails",
                               failure, "Put back a copy, or run ZAINITM to start afresh");
    default:
      return statisticsFinding(Severity::problem, "cannot be read; every launch fails", failure,
                               "Let the user who runs the programs read and write it");
  }
}

// The one stored record under the name, other than at `door`; 0 for none.
std::size_t storedPositionOf(const StoredStatistics& stored, const Text& name, std::size_t door) {
  for (std::size_t k = 1; k < stored.size(); ++k) {
    if (k != door && stored[k].storedName == name) return k;
  }
  return 0;
}

bool differsInCaseOrBlanks(const Text& a, const Text& b) {
  const auto trimmed = [](Text text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  return equalIgnoringLetterCase(trimmed(a), trimmed(b));
}

Finding freshStartFinding(const StoredStatistics& stored, const Text& name, std::size_t door) {
  const StoredRecord& record = stored[door];
  const std::string subject = fmt::format("door {}", door);
  const std::size_t moved = storedPositionOf(stored, name, door);
  std::string text;
  if (moved != 0) {
    text = fmt::format(
        "{} was door {} in ZALTO.STA: a door was inserted or removed before it, so at the next "
        "launch it starts afresh and the {} of {} are lost",
        quoted(name), moved, launchesText(record.useCount), quoted(record.storedName));
  } else if (differsInCaseOrBlanks(name, record.storedName)) {
    text = fmt::format(
        "{} is stored as {}, which differs only in letter case or blanks at the end: at the "
        "next launch it starts afresh and its {} are lost",
        quoted(name), quoted(record.storedName), launchesText(record.useCount));
  } else {
    text = fmt::format(
        "{} is stored as {}: renamed, it starts afresh at the next launch and "
        "its {} are lost",
        quoted(name), quoted(record.storedName), launchesText(record.useCount));
  }
  return Finding{Severity::warning, subject, text, 0, kFreshStartAdvice};
}

// Which doors the next launch starts afresh, added doors, and records no
// door keeps.
void addReconciliationFindings(const Settings& settings, const StoredStatistics& stored,
                               std::vector<Finding>& findings) {
  const std::size_t doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  const std::size_t records = stored.size() - 1;
  std::size_t kept = 0;
  for (std::size_t k = 1; k <= doors && k <= records; ++k) {
    if (stored[k].storedName == settings.doorNames[k]) {
      ++kept;
    } else {
      findings.push_back(freshStartFinding(stored, Text(settings.doorNames[k]), k));
    }
  }
  for (std::size_t k = records + 1; k <= doors; ++k) {
    findings.push_back(Finding{Severity::note, fmt::format("door {}", k),
                               quoted(Text(settings.doorNames[k])) +
                                   " has no record yet: it starts "
                                   "at 0 launches",
                               0, ""});
  }
  if (records > doors) {
    findings.push_back(statisticsFinding(
        Severity::warning,
        fmt::format("holds {} records past the last door (door {}, {}, on): the next launch "
                    "drops them",
                    records - doors, doors + 1, quoted(stored[doors + 1].storedName)),
        0, "Raise the door count on line 3 of ZALTOM.CFG to keep them"));
  }
  findings.push_back(statisticsFinding(
      Severity::good,
      fmt::format("{} records; the statistics stay for {} of {} doors at the next launch", records,
                  kept, doors)));
}

// A run that cannot open the lock file, or cannot ask for the lock, fails
// at once with this failure: it never waits.
Finding unusableLockFinding(int failure) {
  if (failure == static_cast<int>(Failure::permissionDenied)) {
    return Finding{Severity::problem, kLockSubject,
                   "cannot be opened for writing or locked: every launch fails at once, without "
                   "waiting for the lock",
                   failure,
                   "Mount the file system read-write; on NFS, mount it without nolock and let "
                   "the lock service run"};
  }
  return Finding{Severity::problem, kLockSubject,
                 "cannot be used as the lock: a symbolic link, no regular file, or not writable; "
                 "every launch fails at once",
                 failure, "Remove it while no run goes, or make it a plain empty file"};
}

bool checkFolderWritable(ToolPlatform& platform, std::vector<Finding>& findings) {
  const std::string folder = workingDirectoryOf(platform);
  const RunOutcome writable =
      runCaptured(platform, [&] { checkDirectoryTakesEntries(kStatisticsFileName); });
  if (writable.status == 0) return true;
  findings.push_back(Finding{Severity::problem, kFolderSubject,
                             folder + " may not be written; every launch fails", writable.status,
                             "Let the user who runs the programs write it"});
  return false;
}

}  // namespace

void checkStatistics(ToolPlatform& platform, const std::optional<Settings>& settings,
                     std::vector<Finding>& findings) {
  if (!checkFolderWritable(platform, findings)) return;
  std::string bytes;
  const RunOutcome raw = runCaptured(platform, [&] { bytes = readFileBytes(kStatisticsFileName); });
  if (raw.status != 0) {
    findings.push_back(unreadableFinding(raw.status));
    return;
  }
  if (hasOnlyLinuxLineEnds(lineEndsOf(bytes))) {
    findings.push_back(statisticsFinding(
        Severity::problem,
        "every line ends with LF alone (Linux line ends), so it reads as one line and every "
        "launch fails",
        static_cast<int>(Failure::inputPastEndOfFile), lineEndConversionFor(kStatisticsSubject)));
    return;
  }
  const RunOutcome replaceable =
      runCaptured(platform, [&] { checkFileMayBeReplaced(kStatisticsFileName); });
  if (replaceable.status != 0) {
    findings.push_back(statisticsFinding(
        Severity::problem, "may not be replaced; every launch fails", replaceable.status,
        "Make it a regular file the programs' user may write"));
    return;
  }
  if (!settings) return;
  const RunOutcome launchRead = runCaptured(platform, [&] {
    DoorTable doors = createDoorTable(*settings);
    readStatistics(*settings, doors);
  });
  if (launchRead.status != 0) {
    findings.push_back(unreadableFinding(launchRead.status));
    return;
  }
  StoredStatistics stored;
  const RunOutcome storedRead = runCaptured(platform, [&] { stored = readBoundedStatistics(); });
  if (storedRead.status != 0) {
    findings.push_back(
        statisticsFinding(Severity::warning,
                          "a record past the last door ends inside itself: the next launch "
                          "drops it",
                          storedRead.status));
    return;
  }
  addReconciliationFindings(*settings, stored, findings);
}

void checkLockFile(ToolPlatform& platform, std::vector<Finding>& findings) {
  if (!platform.traceName(kLockFileName).exists) {
    findings.push_back(
        Finding{Severity::good, kLockSubject, "not there yet: the first run makes it", 0, ""});
    return;
  }
  bool held = false;
  // The lock is let go of at once, so that a run that starts now waits no
  // more than a moment.
  const RunOutcome asked = runCaptured(platform, [&] { held = !tryRunLock().has_value(); });
  if (asked.status != 0) {
    findings.push_back(unusableLockFinding(asked.status));
    return;
  }
  if (held) {
    findings.push_back(Finding{
        Severity::warning, kLockSubject, "held by a run right now", 0,
        "A run holds it for a moment; if it stays held, end the ZALTOM or ZAINITM that hangs "
        "(launches fail with 70 after 10 seconds), or the zalto lock that runs"});
    return;
  }
  findings.push_back(Finding{Severity::good, kLockSubject, "there, and held by no run now", 0, ""});
}
