#include "common/runlock.h"

#include <algorithm>

#include "common/linefile.h"

namespace {

// The wait is bounded so that a run that hangs while holding the lock does
// not stop every other node for good; the pause between attempts grows from
// a millisecond, so that an uncontended wait ends almost at once.
constexpr int kLockWaitMilliseconds = 10000;
constexpr int kFirstPauseMilliseconds = 1;
constexpr int kLongestPauseMilliseconds = 8;

void waitForLock(int handle) {
  Platform& platform = runPlatform();
  int pause = kFirstPauseMilliseconds;
  int waited = 0;
  for (;;) {
    const LockResult attempt = platform.tryLock(handle);
    if (attempt.error != DosError::none) raiseFailure(Failure::permissionDenied);
    if (attempt.attempt == LockAttempt::taken) return;
    if (waited >= kLockWaitMilliseconds) raiseFailure(Failure::permissionDenied);
    platform.sleepMilliseconds(pause);
    waited += pause;
    pause = std::min(pause * 2, kLongestPauseMilliseconds);
  }
}

}  // namespace

RunLock takeRunLock() {
  Platform& platform = runPlatform();
  const OpenResult opened = platform.openLockFile(kLockFileName);
  // The lock file is created when missing, so a refusal is that of a new file.
  if (opened.error != DosError::none) raiseFailure(writeOpeningFailure(opened.error, false));
  RunLock lock;
  lock.handle = opened.handle;
  // Held at once: a failure while waiting closes the lock file as well.
  const int handle = opened.handle;
  lock.token = holdResource([handle](RunEnd) { runPlatform().releaseLock(handle); });
  waitForLock(handle);
  return lock;
}

void releaseRunLock(RunLock& lock) {
  dropResource(lock.token);
  runPlatform().releaseLock(lock.handle);
  lock.token = -1;
  lock.handle = -1;
}
