#include "tool/check/statistics.h"

#include <fmt/format.h>
#include <unistd.h>

#include "common/failures.h"
#include "common/runlock.h"
#include "common/statistics.h"
#include "tool/base/lockcause.h"
#include "tool/base/owners.h"
#include "tool/base/storedvalues.h"
#include "tool/base/systemfiles.h"
#include "tool/check/nametrace.h"
#include "tool/check/reconciliation.h"
#include "tool/check/settings.h"

namespace {

const std::string kStatisticsSubject = kStatisticsFileName;
const std::string kLockSubject = kLockFileName;
const std::string kFolderSubject = "statistics folder";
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

// The chmod that closes the lock file to them, run as its owner.
std::string narrowingCommand(const LockFileAccess& access) {
  return fmt::format("sudo -u {} chmod {} {}", sudoUserWord(access.owner),
                     narrowingSymbols(access.beyond), kLockFileName);
}

// Anyone who may open the lock file can hold off every launch with a read
// lock. A run narrows a lock file of its own user, as the look at the lock
// has just done; another user's lock file is used as it is, so that a
// shared board an earlier build made keeps running, and only its owner
// may narrow it.
Finding lockFileAccessFinding(const LockFileAccess& before,
                              const std::optional<LockFileAccess>& now) {
  const std::string opened =
      fmt::format("{} could open it (mode {})", openersWords(before.beyond), modeText(before.mode));
  if (before.owner == geteuid()) {
    if (now && now->beyond == 0) {
      return Finding{Severity::note, kLockSubject,
                     opened + ", so any of them could hold off every launch; narrowed to " +
                         modeText(now->mode) + " now, as every run narrows a lock file of its own",
                     0, ""};
    }
    // The file system keeps no change of mode, for every run alike.
    return Finding{Severity::problem, kLockSubject,
                   fmt::format("{} may open it (mode {}), so any of them can hold off every "
                               "launch with a read lock, and the file system does not narrow it",
                               openersWords(before.beyond), modeText(before.mode)),
                   0,
                   "Keep the statistics folder on a file system that keeps modes, or close its "
                   "mount to other users"};
  }
  return Finding{
      Severity::problem, kLockSubject,
      fmt::format("{} may open it (mode {}, owner {}), so any of them can hold off "
                  "every launch with a read lock; a run narrows only a lock file of "
                  "its own user",
                  openersWords(before.beyond), modeText(before.mode), userText(before.owner)),
      0, "Close it to them as its owner: " + narrowingCommand(before)};
}

// The lock taken right now: by a run for a moment, as a rule, named where
// Linux tells who holds it; a read lock, which no run takes, holds off
// every launch for as long as it is held.
Finding heldLockFinding(const LockHolding& holding, const std::optional<LockFileAccess>& access) {
  const std::string holders = holderWords(holding);
  if (holding.kind == LockKind::read) {
    std::string advice = "End the process that holds it";
    if (access && access->beyond != 0 && access->owner != geteuid()) {
      advice += ", and close the lock file to others as its owner: " + narrowingCommand(*access);
    }
    return Finding{Severity::problem, kLockSubject,
                   "locked for reading right now, which no run does, by " +
                       (holders.empty() ? "no process of this machine" : holders) +
                       ": every launch waits 10 seconds for it and fails",
                   static_cast<int>(Failure::permissionDenied), advice};
  }
  const std::string stays =
      "if it stays held, end the ZALTOM or ZAINITM that hangs (launches fail with 70 after 10 "
      "seconds), or the zalto lock that runs";
  if (!holding.holders.empty()) {
    return Finding{Severity::warning, kLockSubject, "held by a run right now: " + holders, 0,
                   "A run holds it for a moment; if it stays held, end that process if it hangs "
                   "(launches fail with 70 after 10 seconds)"};
  }
  if (holding.unseen) {
    return Finding{Severity::warning, kLockSubject, "held right now by " + holders, 0,
                   "Run zalto check as root to name it; " + stays};
  }
  return Finding{Severity::warning, kLockSubject, "held by a run right now", 0,
                 "A run holds it for a moment; " + stays};
}

bool checkFolderWritable(ToolPlatform& platform, std::vector<Finding>& findings) {
  const std::string folder = workingDirectoryOf(platform.files);
  const RunOutcome writable = runCaptured(
      platform, [&] { checkDirectoryTakesEntries(platform.files, kStatisticsFileName); });
  if (writable.status == 0) return true;
  findings.push_back(Finding{Severity::problem, kFolderSubject,
                             folder + " may not be written; every launch fails", writable.status,
                             "Let the user who runs the programs write it"});
  return false;
}

}  // namespace

std::optional<StoredStatistics> checkStatistics(ToolPlatform& platform,
                                                const std::optional<Settings>& settings,
                                                std::vector<Finding>& findings) {
  if (!checkFolderWritable(platform, findings)) return std::nullopt;
  std::string bytes;
  const RunOutcome raw =
      runCaptured(platform, [&] { bytes = readFileBytes(platform.files, kStatisticsFileName); });
  if (raw.status != 0) {
    findings.push_back(unreadableFinding(raw.status));
    return std::nullopt;
  }
  if (hasOnlyLinuxLineEnds(lineEndsOf(bytes))) {
    findings.push_back(statisticsFinding(
        Severity::problem,
        "every line ends with LF alone (Linux line ends), so it reads as one line and every "
        "launch fails",
        static_cast<int>(Failure::inputPastEndOfFile), lineEndConversionFor(kStatisticsSubject)));
    return std::nullopt;
  }
  const RunOutcome replaceable =
      runCaptured(platform, [&] { checkFileMayBeReplaced(platform.files, kStatisticsFileName); });
  if (replaceable.status != 0) {
    findings.push_back(statisticsFinding(
        Severity::problem, "may not be replaced; every launch fails", replaceable.status,
        "Make it a regular file the programs' user may write"));
    return std::nullopt;
  }
  if (!settings) return std::nullopt;
  const RunOutcome launchRead = runCaptured(platform, [&] {
    DoorTable doors = createDoorTable(*settings);
    readStatistics(platform.files, platform.clock, *settings, doors);
  });
  if (launchRead.status != 0) {
    findings.push_back(unreadableFinding(launchRead.status));
    return std::nullopt;
  }
  StoredStatistics stored;
  const RunOutcome storedRead =
      runCaptured(platform, [&] { stored = readBoundedStatistics(platform.files); });
  if (storedRead.status != 0) {
    findings.push_back(
        statisticsFinding(Severity::warning,
                          "a record past the last door ends inside itself: the next launch "
                          "drops it",
                          storedRead.status));
    return std::nullopt;
  }
  addReconciliationFindings(*settings, stored, findings);
  return stored;
}

void checkLockFile(ToolPlatform& platform, std::vector<Finding>& findings) {
  if (!platform.files.traceName(kLockFileName).exists) {
    findings.push_back(
        Finding{Severity::good, kLockSubject, "not there yet: the first run makes it", 0, ""});
    return;
  }
  // Looked at before the lock is asked for, which narrows a lock file of
  // the user's own as every run does.
  const std::optional<LockFileAccess> before = lockFileAccess();
  bool held = false;
  // The lock is let go of at once, so that a run that starts now waits no
  // more than a moment.
  const RunOutcome asked =
      runCaptured(platform, [&] { held = !tryRunLock(platform.locks).has_value(); });
  if (asked.status != 0) {
    findings.push_back(unusableLockFinding(asked.status));
    return;
  }
  if (before && before->beyond != 0) {
    findings.push_back(lockFileAccessFinding(*before, lockFileAccess()));
  }
  if (held) {
    findings.push_back(heldLockFinding(lockHolding(), before));
    return;
  }
  findings.push_back(Finding{Severity::good, kLockSubject, "there, and held by no run now", 0, ""});
}
