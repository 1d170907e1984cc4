#include "common/runlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/linefile.h"
#include "tests/test_support.h"

namespace {

std::size_t callCount(const FakePlatform& fake, FakeCall call) {
  std::size_t count = 0;
  for (const FakeCallRecord& record : fake.calls()) count += record.call == call ? 1 : 0;
  return count;
}

// Notes, in order, each release of the lock and each write to the console,
// with whether a file was still open at the moment.
class ReleaseWatchingFake : public FakePlatform {
 public:
  std::vector<std::string> events;

  void releaseLock(int handle) override {
    events.push_back("release lock, files open: " + std::to_string(openHandles() - 1));
    FakePlatform::releaseLock(handle);
  }

  void writeConsole(const std::string& bytes) override {
    events.push_back("console " + bytes);
    FakePlatform::writeConsole(bytes);
  }
};

}  // namespace

TEST(RunLock, TakenAtOnce) {
  FakePlatform fake;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        RunLock lock = takeRunLock(fake, fake);
                        EXPECT_TRUE(fake.lockHeld);
                        releaseRunLock(lock);
                        EXPECT_FALSE(fake.lockHeld);
                      }),
            0);
  EXPECT_EQ(fake.sleptMilliseconds, 0);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_TRUE(fake.fileExists("\\ZALTO.LCK"));
}

TEST(RunLock, BusyThenTakenAfterShortPauses) {
  FakePlatform fake;
  fake.lockBusyAttempts = 6;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        RunLock lock = takeRunLock(fake, fake);
                        EXPECT_TRUE(fake.lockHeld);
                        releaseRunLock(lock);
                      }),
            0);
  EXPECT_EQ(fake.sleptMilliseconds, 6);
  EXPECT_EQ(callCount(fake, FakeCall::tryLock), 7u);
}

TEST(RunLock, BusyPastTheBoundIsPermissionDenied) {
  FakePlatform fake;
  fake.lockBusyAttempts = 1000000;
  EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(fake, fake); }), 70);
  EXPECT_GE(fake.sleptMilliseconds, 10000);
  EXPECT_LE(fake.sleptMilliseconds, 10010);
  EXPECT_EQ(fake.console, failureConsole(70));
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
}

// Each pause overruns: the wait still ends 10 seconds after it began by
// the clock, after fewer attempts, never later.
class OverrunningPauses : public FakePlatform {
 public:
  void sleepMilliseconds(int milliseconds) override {
    FakePlatform::sleepMilliseconds(milliseconds * 4);
  }
};

TEST(RunLock, TheWaitGoesByTheClockNotByThePauses) {
  OverrunningPauses fake;
  fake.lockBusyAttempts = 1000000;
  EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(fake, fake); }), 70);
  EXPECT_GE(fake.sleptMilliseconds, 10000);
  EXPECT_LE(fake.sleptMilliseconds, 10004);
  EXPECT_EQ(callCount(fake, FakeCall::tryLock), 2501u);
}

// One attempt: the lock when it is free, none when it is taken, and the
// run's own failure, never after a pause, when it cannot be had at all.
TEST(RunLock, TriedOnceWithoutWaiting) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    int status;
    bool free;
    std::size_t attempts;
  };
  const std::vector<Case> cases = {
      {"free", [](FakePlatform&) {}, 0, true, 1},
      {"busy", [](FakePlatform& f) { f.lockBusyAttempts = 1; }, 0, false, 1},
      {"lock refused",
       [](FakePlatform& f) { f.failCall(FakeCall::tryLock, DosError::generalFailure); }, 70, false,
       1},
      {"read-only disk",
       [](FakePlatform& f) { f.failCall(FakeCall::openLockFile, DosError::writeProtected); }, 70,
       false, 0},
      {"no access",
       [](FakePlatform& f) { f.failCall(FakeCall::openLockFile, DosError::accessDenied); }, 75,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.consoleInput = false;
    c.arrange(fake);
    bool free = false;
    bool heldWhileFree = false;
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          std::optional<RunLock> lock = tryRunLock(fake);
                          free = lock.has_value();
                          heldWhileFree = fake.lockHeld;
                        }),
              c.status);
    EXPECT_EQ(free, c.free);
    EXPECT_EQ(heldWhileFree, c.free);
    EXPECT_EQ(callCount(fake, FakeCall::tryLock), c.attempts);
    EXPECT_EQ(fake.sleptMilliseconds, 0);
    EXPECT_FALSE(fake.lockHeld);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(RunLock, RefusedLockIsPermissionDenied) {
  for (DosError error : {DosError::generalFailure, DosError::accessDenied}) {
    FakePlatform fake;
    fake.failCall(FakeCall::tryLock, error);
    EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(fake, fake); }), 70);
    EXPECT_EQ(fake.sleptMilliseconds, 0);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

// The lock file is created when missing: its refusals are those of a new
// entry.
TEST(RunLock, LockFileOpeningFailsAsANewEntry) {
  for (const RefusalRow& row : kRefusalRows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    FakePlatform fake;
    fake.failCall(FakeCall::openLockFile, row.error);
    EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(fake, fake); }), row.newEntry);
    EXPECT_EQ(callCount(fake, FakeCall::tryLock), 0u);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(RunLock, ReleasedByEveryEndOfTheRun) {
  FakePlatform failing;
  failing.consoleInput = false;
  EXPECT_EQ(runOnFake(failing,
                      [&] {
                        const RunLock lock = takeRunLock(failing, failing);
                        raiseFailure(Failure::diskFull);
                      }),
            61);
  EXPECT_FALSE(failing.lockHeld);
  EXPECT_EQ(failing.openHandles(), 0u);

  FakePlatform ending;
  EXPECT_EQ(runOnFake(ending, [&] { const RunLock lock = takeRunLock(ending, ending); }), 0);
  EXPECT_FALSE(ending.lockHeld);
  EXPECT_EQ(ending.openHandles(), 0u);
}

// A console that takes the report slowly, or not at all while the caller
// holds it stopped, must not keep the other nodes from the lock: the lock
// goes before the report, and every file opened under it before the lock.
TEST(RunLock, GivenUpBeforeTheFailureReport) {
  ReleaseWatchingFake fake;
  fake.addFile(kSceneTarget, kSceneOldContent);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        const RunLock lock = takeRunLock(fake, fake);
                        LineFile output;
                        openLineFile(fake, output, kSceneTarget, Access::write, Sharing::shared);
                        writeLine(output, "NEW");
                        raiseFailure(Failure::diskFull);
                      }),
            61);
  EXPECT_EQ(fake.events, (std::vector<std::string>{
                             "release lock, files open: 0",
                             "console " + reportBytes("Disk full", "TESTRUN ", "0000:0000"),
                             "console \r\nHit any key to return to system",
                             "console \r\n",
                         }));
  EXPECT_EQ(fake.fileBytes(kSceneTarget), kSceneOldContent);
  EXPECT_EQ(fake.fileNames(), (std::vector<std::string>{kSceneTarget, "\\ZALTO.LCK"}));
}

// A release that fails on the failure path is reported after the failure
// that started it, and the lock still goes before the first report.
TEST(RunLock, AFailedReleaseIsReportedSecond) {
  ReleaseWatchingFake fake;
  fake.consoleInput = false;
  fake.addFile(kSceneTarget, kSceneOldContent);
  fake.failCall(FakeCall::closeFile, DosError::generalFailure, 1, "DOORS.BB$");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        const RunLock lock = takeRunLock(fake, fake);
                        LineFile output;
                        openLineFile(fake, output, kSceneTarget, Access::write, Sharing::shared);
                        raiseFailure(Failure::outOfStringSpace);
                      }),
            14);
  EXPECT_EQ(fake.events,
            (std::vector<std::string>{
                "release lock, files open: 0",
                "console " + reportBytes("Out of string space", "TESTRUN ", "0000:0000"),
                "console " + reportBytes("Device I/O error", "TESTRUN ", "0000:0000"),
            }));
  EXPECT_EQ(fake.fileBytes(kSceneTarget), kSceneOldContent);
}
