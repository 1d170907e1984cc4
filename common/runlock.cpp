#include "common/runlock.h"

#include <cstdint>
#include <utility>

#include "common/failuremap.h"

namespace {

// The wait is bounded so that a run that hangs while holding the lock does
// not stop every other node for good. A run holds the lock for about a
// millisecond, so a waiting run looks again every millisecond: a longer
// pause would sleep past the moment the lock is free. The bound is measured
// on the platform's clock, not by counting pauses, which each overrun.
constexpr std::int64_t kLockWaitMilliseconds = 10000;
constexpr int kPauseMilliseconds = 1;

RunLock openRunLock(Locks& locks) {
  const OpenResult opened = locks.openLockFile(kLockFileName);
  // The lock file is created when missing, so a refusal is that of a new file.
  if (opened.error != DosError::none) raiseFailure(writeOpeningFailure(opened.error, false));
  RunLock lock;
  lock.locks = &locks;
  lock.handle = opened.handle;
  // Held at once: a failure while waiting closes the lock file as well.
  const int handle = opened.handle;
  lock.token = holdResource([&locks, handle](RunEnd) { locks.releaseLock(handle); });
  return lock;
}

// One attempt; a lock that cannot even be asked for is never free.
bool lockTaken(Locks& locks, int handle) {
  const LockResult attempt = locks.tryLock(handle);
  if (attempt.error != DosError::none) raiseFailure(Failure::permissionDenied);
  return attempt.attempt == LockAttempt::taken;
}

// A lock found free at once, as nearly always, never asks the clock.
void waitForLock(Locks& locks, Clock& clock, int handle) {
  if (lockTaken(locks, handle)) return;
  const std::int64_t start = clock.monotonicMilliseconds();
  do {
    if (clock.monotonicMilliseconds() - start >= kLockWaitMilliseconds) {
      raiseFailure(Failure::permissionDenied);
    }
    clock.sleepMilliseconds(kPauseMilliseconds);
  } while (!lockTaken(locks, handle));
}

}  // namespace

RunLock takeRunLock(Locks& locks, Clock& clock) {
  RunLock lock = openRunLock(locks);
  waitForLock(locks, clock, lock.handle);
  return lock;
}

std::optional<RunLock> tryRunLock(Locks& locks) {
  RunLock lock = openRunLock(locks);
  if (lockTaken(locks, lock.handle)) return std::optional<RunLock>(std::move(lock));
  releaseRunLock(lock);
  return std::nullopt;
}

RunLock::RunLock(RunLock&& other) noexcept
    : locks(other.locks), handle(other.handle), token(other.token) {
  other.handle = -1;
  other.token = -1;
}

RunLock::~RunLock() { releaseRunLock(*this); }

// The run frame's release and this one never both run: whichever comes
// first takes the lock off the list.
void releaseRunLock(RunLock& lock) {
  const bool held = lock.token >= 0 && dropResource(lock.token);
  if (held) lock.locks->releaseLock(lock.handle);
  lock.token = -1;
  lock.handle = -1;
}
