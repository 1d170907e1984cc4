#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> callTexts(const FakePlatform& fake) {
  std::vector<std::string> texts;
  for (const FakeCallRecord& record : fake.calls()) {
    texts.push_back(std::string(fakeCallName(record.call)) + " " + record.name);
  }
  return texts;
}

std::string readAll(FakePlatform& fake, int handle) {
  char buffer[64];
  const TransferResult read = fake.readFile(handle, buffer, sizeof buffer);
  EXPECT_EQ(read.error, DosError::none);
  return std::string(buffer, read.count);
}

}  // namespace

TEST(FakeNames, NormalisedToAbsoluteUpperCaseBackslashForm) {
  const struct {
    const char* workingDirectory;
    const char* name;
    const char* dosName;
  } cases[] = {
      {"", "zalto.sta", "\\ZALTO.STA"},
      {"\\BBS\\NODE1", "door.sys", "\\BBS\\NODE1\\DOOR.SYS"},
      {"\\BBS\\NODE1", "C:door.sys", "\\BBS\\NODE1\\DOOR.SYS"},
      {"\\BBS\\NODE1", "c:\\host\\disp\\doors.bbs", "\\HOST\\DISP\\DOORS.BBS"},
      {"\\BBS", "/srv/bbs//./Disp/", "\\SRV\\BBS\\DISP"},
      {"\\BBS\\NODE1", "..\\..\\..\\x.txt", "\\X.TXT"},
      {"\\BBS", "a\\..\\b\\.\\c", "\\BBS\\B\\C"},
      {"\\BBS", "longfilename.text", "\\BBS\\LONGFILENAME.TEXT"},
      {"\\BBS", "\xC4\xE4.x", "\\BBS\\\xC4\xE4.X"},
      {"\\BBS", "\\", "\\"},
      {"\\BBS", "C:\\..", "\\"},
      {"", "", "\\"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.workingDirectory = c.workingDirectory;
    EXPECT_EQ(fake.dosName(c.name), c.dosName) << c.workingDirectory << " + " << c.name;
  }
}

TEST(FakeNames, CurrentDirectoryOfTheOneDrive) {
  FakePlatform fake;
  EXPECT_EQ(fake.currentDrive(), 'C');
  EXPECT_EQ(fake.currentDirectory('C'), std::string());
  fake.workingDirectory = "\\BBS\\NODE1";
  EXPECT_EQ(fake.currentDirectory('C'), std::string("\\BBS\\NODE1"));
  EXPECT_EQ(fake.currentDirectory('D'), std::nullopt);
}

TEST(FakeFiles, OpeningRefusals) {
  FakePlatform fake;
  fake.addFile("\\HOST\\DISP\\DOORS.BBS", "old");
  fake.addFile("\\HOST\\LOCKED.TXT", "x");
  fake.setReadOnly("\\HOST\\LOCKED.TXT");
  const struct {
    const char* name;
    std::uint8_t mode;
    DosError error;
  } cases[] = {
      {"\\HOST\\MISSING\\DOORS.BBS", kOpenReadShared, DosError::pathNotFound},
      {"\\HOST\\DISP\\DOORS.BBS\\X", kOpenReadShared, DosError::pathNotFound},
      {"\\HOST\\DISP", kOpenReadShared, DosError::accessDenied},
      {"\\HOST\\DISP\\DOORS.RIP", kOpenWriteShared, DosError::fileNotFound},
      {"\\HOST\\LOCKED.TXT", kOpenWriteCompatibility, DosError::accessDenied},
      {"\\HOST\\LOCKED.TXT", kOpenReadCompatibility, DosError::none},
      {"\\HOST\\DISP\\DOORS.BBS", kOpenWriteShared, DosError::none},
  };
  for (const auto& c : cases) {
    const OpenResult opened = fake.openFile(c.name, c.mode);
    EXPECT_EQ(opened.error, c.error) << c.name;
    if (opened.error == DosError::none) {
      EXPECT_EQ(fake.closeFile(opened.handle), DosError::none);
    }
  }
  fake.addDirectory("\\HOST\\DISP\\DOORS.RI$");
  EXPECT_EQ(fake.createReplacement("\\HOST\\DISP", "\\HOST\\DIS$").error, DosError::accessDenied);
  EXPECT_EQ(fake.createReplacement("\\HOST\\DISP\\DOORS.RIP", "\\HOST\\DISP\\DOORS.RI$").error,
            DosError::accessDenied);
  EXPECT_EQ(fake.createReplacement("\\NOWHERE\\NEW.TXT", "\\NOWHERE\\NEW.TX$").error,
            DosError::pathNotFound);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_EQ(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS"), "old");
}

TEST(FakeScriptedErrors, ByNumberFailsExactlyThatCall) {
  FakePlatform fake;
  fake.addFile("IN.TXT", "ABC");
  fake.failCallNumber(2, DosError::readFault);
  const OpenResult opened = fake.openFile("in.txt", kOpenReadShared);
  ASSERT_EQ(opened.error, DosError::none);
  char buffer[8];
  EXPECT_EQ(fake.readFile(opened.handle, buffer, sizeof buffer).error, DosError::readFault);
  // The failed read moved nothing: the next one still starts at the beginning.
  EXPECT_EQ(readAll(fake, opened.handle), "ABC");
  EXPECT_EQ(readAll(fake, opened.handle), "");
  fake.closeFile(opened.handle);
  EXPECT_EQ(callTexts(fake),
            (std::vector<std::string>{"openFile \\IN.TXT", "readFile \\IN.TXT", "readFile \\IN.TXT",
                                      "readFile \\IN.TXT", "closeFile \\IN.TXT"}));
}

TEST(FakeScriptedErrors, ByKindCountsOnlyMatchingNames) {
  FakePlatform fake;
  fake.addFile("\\HOST\\DISP\\DOORS.BBS", "menu");
  fake.addFile("\\ZALTOM.CFG", "cfg");
  fake.failCall(FakeCall::openFile, DosError::sharingViolation, 2, "disp\\doors");
  const auto openError = [&fake](const char* name) {
    const OpenResult opened = fake.openFile(name, kOpenReadShared);
    if (opened.error == DosError::none) fake.closeFile(opened.handle);
    return opened.error;
  };
  EXPECT_EQ(openError("ZALTOM.CFG"), DosError::none);
  EXPECT_EQ(openError("\\HOST\\DISP\\DOORS.BBS"), DosError::sharingViolation);
  EXPECT_EQ(openError("ZALTOM.CFG"), DosError::none);
  EXPECT_EQ(openError("\\HOST\\DISP\\DOORS.BBS"), DosError::sharingViolation);
  EXPECT_EQ(openError("\\HOST\\DISP\\DOORS.BBS"), DosError::none);
}

TEST(FakeScriptedErrors, FailingCallsChangeNothingButCloseReleases) {
  FakePlatform fake;
  fake.addFile("OUT.TXT", "0123");
  fake.failCall(FakeCall::writeFile, DosError::writeFault);
  fake.failCall(FakeCall::closeFile, DosError::accessDenied);
  fake.failCall(FakeCall::createReplacement, DosError::cannotMakeEntry);
  const OpenResult opened = fake.openFile("OUT.TXT", kOpenWriteShared);
  ASSERT_EQ(opened.error, DosError::none);
  const TransferResult refused = fake.writeFile(opened.handle, "AB", 2);
  EXPECT_EQ(refused.error, DosError::writeFault);
  EXPECT_EQ(refused.count, 0u);
  EXPECT_EQ(fake.fileBytes("OUT.TXT"), "0123");
  EXPECT_EQ(fake.closeFile(opened.handle), DosError::accessDenied);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_EQ(fake.closeFile(opened.handle), DosError::invalidHandle);
  EXPECT_EQ(fake.createReplacement("OUT.TXT", "OUT.TX$").error, DosError::cannotMakeEntry);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\OUT.TXT"});
}

TEST(FakeFiles, WritesOverwriteInPlaceAndStopShortOnAFullDisk) {
  FakePlatform fake;
  fake.addFile("OUT.TXT", "0123456789");
  fake.freeSpace = 6;
  const OpenResult opened = fake.openFile("OUT.TXT", kOpenWriteShared);
  ASSERT_EQ(opened.error, DosError::none);
  const TransferResult first = fake.writeFile(opened.handle, "ABCD", 4);
  EXPECT_EQ(first.count, 4u);
  EXPECT_EQ(fake.fileBytes("OUT.TXT"), "ABCD456789");
  // The disk fills up inside this write: what fits is written, without an error.
  const TransferResult second = fake.writeFile(opened.handle, "EFGHIJKLMN", 10);
  EXPECT_EQ(second.error, DosError::none);
  EXPECT_EQ(second.count, 2u);
  EXPECT_EQ(fake.freeSpace, 0);
  EXPECT_EQ(fake.fileBytes("OUT.TXT"), "ABCDEF6789");
  const TransferResult third = fake.writeFile(opened.handle, "X", 1);
  EXPECT_EQ(third.error, DosError::none);
  EXPECT_EQ(third.count, 0u);
  fake.closeFile(opened.handle);
}

TEST(FakeFiles, AReplacementTakesItsTargetsPlaceWhenCommitted) {
  FakePlatform fake;
  fake.addFile("\\DISP\\DOORS.BBS", "old");
  fake.addFile("\\DISP\\DOORS.BB$", "left by a killed run");
  // Refused as an opening for writing would refuse it, before anything is made.
  fake.setReadOnly("\\DISP\\DOORS.BBS");
  const OpenResult refused = fake.createReplacement("C:\\DISP\\DOORS.BBS", "C:\\DISP\\DOORS.BB$");
  EXPECT_EQ(refused.error, DosError::accessDenied);
  EXPECT_TRUE(refused.targetExisted);
  EXPECT_EQ(fake.openHandles(), 0u);
  fake.setReadOnly("\\DISP\\DOORS.BBS", false);

  const OpenResult created = fake.createReplacement("C:\\DISP\\DOORS.BBS", "C:\\DISP\\DOORS.BB$");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_TRUE(created.targetExisted);
  EXPECT_EQ(fake.fileBytes("\\DISP\\DOORS.BB$"), "");
  EXPECT_EQ(fake.writeFile(created.handle, "new", 3).count, 3u);
  EXPECT_EQ(fake.commitReplacement(created.handle), DosError::accessDenied);  // still open
  EXPECT_EQ(fake.fileBytes("\\DISP\\DOORS.BBS"), "old");
  EXPECT_EQ(fake.closeFile(created.handle), DosError::none);
  EXPECT_EQ(fake.syncDirectoryOf(created.handle), DosError::invalidHandle);  // not committed yet
  EXPECT_EQ(fake.commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\DISP\\DOORS.BBS"});
  EXPECT_EQ(fake.fileBytes("\\DISP\\DOORS.BBS"), "new");
  EXPECT_EQ(fake.commitReplacement(created.handle), DosError::invalidHandle);
  EXPECT_EQ(fake.syncDirectoryOf(created.handle), DosError::none);
  EXPECT_EQ(fake.calls().back().name, "\\DISP\\DOORS.BBS");
  EXPECT_EQ(fake.syncDirectoryOf(created.handle), DosError::invalidHandle);

  const OpenResult fresh = fake.createReplacement("ZALTO.STA", "ZALTO.ST$");
  ASSERT_EQ(fresh.error, DosError::none);
  EXPECT_FALSE(fresh.targetExisted);
  fake.closeFile(fresh.handle);
  fake.discardReplacement(fresh.handle);
  EXPECT_FALSE(fake.fileExists("ZALTO.ST$"));
  EXPECT_FALSE(fake.fileExists("ZALTO.STA"));
  EXPECT_EQ(fake.commitReplacement(fresh.handle), DosError::invalidHandle);
}

TEST(FakeLock, BusyAttemptsThenTaken) {
  FakePlatform fake;
  fake.lockBusyAttempts = 2;
  const OpenResult opened = fake.openLockFile("ZALTO.LCK");
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_TRUE(fake.fileExists("\\ZALTO.LCK"));
  EXPECT_EQ(fake.tryLock(opened.handle).attempt, LockAttempt::busy);
  EXPECT_EQ(fake.tryLock(opened.handle).attempt, LockAttempt::busy);
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.tryLock(opened.handle).attempt, LockAttempt::taken);
  EXPECT_TRUE(fake.lockHeld);
  fake.releaseLock(opened.handle);
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_EQ(fake.calls().size(), 4u);
}
