#include "tool/run/lockrunner.h"

#include <optional>

#include "common/failures.h"
#include "common/runlock.h"
#include "tool/base/errorline.h"
#include "tool/base/lockcause.h"
#include "tool/run/childcommand.h"

namespace {

// The command keeps the lock's handle open across the exec: the lock
// belongs to the open file description and lasts while any process holds
// it, so it lasts as long as the command even if the tool is killed.
int runCommand(const std::vector<std::string>& command, int lockHandle) {
  const RelayedSignals signals;
  return runChildCommand(signals, ChildCommand{command, lockHandle, -1});
}

// The lock was taken all along: the wait ran out. The holders are named
// where Linux tells them; a read lock, which no run takes, is told apart.
std::string waitedTooLongText(int failure) {
  if (failure != static_cast<int>(Failure::permissionDenied)) {
    return "the run lock ZALTO.LCK could not be taken " + failureInWords(failure);
  }
  const std::string stayed =
      "the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits for it " +
      failureInWords(failure);
  const LockHolding holding = lockHolding();
  const std::string holders = holderWords(holding);
  if (holding.kind == LockKind::read) {
    return stayed + ": locked for reading, which no run does, by " +
           (holders.empty() ? "no process of this machine" : holders) +
           "; end it, and let nobody beyond the board open ZALTO.LCK (zalto check says how)";
  }
  if (!holding.holders.empty()) return stayed + ": held by " + holders + "; end it if it hangs";
  if (holding.unseen) return stayed + ": held by " + holders + "; run as root, zalto names it";
  return stayed + ": a ZALTOM, ZAINITM or zalto lock that hangs may hold it";
}

// ZALTO.LCK could not be opened or locked at all: a run fails so at once.
// The cause is named when the tool finds it.
std::string unusableLockText(int failure) {
  const std::string cause = lockFileCause();
  if (!cause.empty()) {
    return "the run lock ZALTO.LCK cannot be taken " + failureInWords(failure) + ": " + cause;
  }
  if (failure == static_cast<int>(Failure::permissionDenied)) {
    return "ZALTO.LCK cannot be opened for writing or locked " + failureInWords(failure) +
           ", at once, without a wait: a file system mounted read-only, or a lock service that "
           "does not answer";
  }
  if (failure == static_cast<int>(Failure::pathFileAccessError)) {
    return "ZALTO.LCK cannot be used as the lock: a symbolic link, no regular file, or not "
           "writable " +
           failureInWords(failure);
  }
  return "the run lock ZALTO.LCK could not be taken " + failureInWords(failure);
}

}  // namespace

int runHoldingLock(ToolPlatform& platform, const std::vector<std::string>& command) {
  int status = kCannotRunStatus;
  bool waited = false;
  const RunOutcome run = runCaptured(platform, [&] {
    // Tried once first, so that a lock file that cannot be had at all is
    // told apart from a lock that other runs keep taken.
    std::optional<RunLock> lock = tryRunLock(platform.locks);
    if (!lock) {
      waited = true;
      lock.emplace(takeRunLock(platform.locks, platform.clock));
    }
    status = runCommand(command, lock->handle);
    releaseRunLock(*lock);
  });
  if (run.status != 0) {
    const std::string text = waited ? waitedTooLongText(run.status) : unusableLockText(run.status);
    writeError(text + "; the command was not run");
    return run.status;
  }
  return status;
}
