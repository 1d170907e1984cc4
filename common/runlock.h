// The run lock: an exclusive advisory lock on "ZALTO.LCK" in the current
// directory, held by every run that changes the statistics or the menus, so
// that two runs never interleave their read and rewrite of the statistics
// and no launch is lost.
#pragma once

#include "common/runframe.h"

constexpr const char* kLockFileName = "ZALTO.LCK";

struct RunLock {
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

// Waits for the lock about 10 seconds at most, then raises 70. The lock is
// released by releaseRunLock or, whatever happens, at the end of the run.
RunLock takeRunLock();
void releaseRunLock(RunLock& lock);
