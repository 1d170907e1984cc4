#include "common/runlock.h"

#include "common/failuremap.h"

namespace {

// The wait is bounded so that a run that hangs while holding the lock does
// not stop every other node for good. A run holds the lock for about a
// millisecond, so a waiting run looks again every millisecond: a longer
// pause would sleep past the moment the lock is free.
constexpr int kLockWaitMilliseconds = 10000;
constexpr int kPauseMilliseconds = 1;

void waitForLock(int handle) {
  Platform& platform = runPlatform();
  int waited = 0;
  for (;;) {
    const LockResult attempt = platform.tryLock(handle);
    if (attempt.error != DosError::none) raiseFailure(Failure::permissionDenied);
    if (attempt.attempt == LockAttempt::taken) return;
    if (waited >= kLockWaitMilliseconds) raiseFailure(Failure::permissionDenied);
    platform.sleepMilliseconds(kPauseMilliseconds);
    waited += kPauseMilliseconds;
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

RunLock::RunLock(RunLock&& other) noexcept : handle(other.handle), token(other.token) {
  other.handle = -1;
  other.token = -1;
}

RunLock::~RunLock() { releaseRunLock(*this); }

// The run frame's release and this one never both run: whichever comes
// first takes the lock off the list.
void releaseRunLock(RunLock& lock) {
  const bool held = lock.token >= 0 && dropResource(lock.token);
  if (held) runPlatform().releaseLock(lock.handle);
  lock.token = -1;
  lock.handle = -1;
}
