// The run lock: an exclusive advisory lock on "ZALTO.LCK" in the current
// directory, held by every run that changes the statistics or the menus, so
// that two runs never interleave their read and rewrite of the statistics
// and no launch is lost.
#pragma once

#include <optional>

#include "common/runframe.h"

constexpr const char* kLockFileName = "ZALTO.LCK";

struct RunLock {
  // The locks it is taken among, while it is held.
  Locks* locks = nullptr;
  int handle = -1;
  ResourceToken token = -1;

  RunLock() = default;
  RunLock(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  RunLock& operator=(RunLock&&) = delete;
  // A lock still held when it goes out of scope is given up here.
  ~RunLock();
};

// Waits for the lock 10 seconds at most by `clock`, then raises 70. The
// lock is released by releaseRunLock or, whatever happens, at the end of
// the run.
RunLock takeRunLock(Locks& locks, Clock& clock);

// One attempt, never waiting: opens the lock file and asks for the lock
// once. The lock when it was free, held as takeRunLock holds it; none when
// another run holds it, the lock file closed again. A lock file that cannot
// be opened or a lock that cannot be asked for raises the failure a run
// meets there, which a run meets at once, not after its wait.
std::optional<RunLock> tryRunLock(Locks& locks);

void releaseRunLock(RunLock& lock);
