// Which failure each refusal of the platform becomes, and the message of
// each failure number.
#include "common/failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failuremap.h"
#include "common/linefile.h"
#include "tests/test_support.h"

namespace {

const char* const kInput = kSceneInput;
const char* const kTarget = kSceneTarget;
const char* const kTemporary = kSceneTemporary;
const std::string kOldContent = kSceneOldContent;

// A platform call of a RewriteScene run that can be refused, and what it
// was doing, which decides the failure.
struct Situation {
  FakeCall call;
  const char* nameFragment;
  Refusal refusal;
};

const std::vector<Situation> kEverySituation = {
    {FakeCall::openFile, "IN.TXT", Refusal::readOpening},
    {FakeCall::readFile, "IN.TXT", Refusal::transfer},
    {FakeCall::closeFile, "IN.TXT", Refusal::transfer},
    {FakeCall::createReplacement, "DOORS.BB$", Refusal::besideTarget},
    {FakeCall::writeFile, "DOORS.BB$", Refusal::transfer},
    {FakeCall::syncFile, "DOORS.BB$", Refusal::transfer},
    {FakeCall::closeFile, "DOORS.BB$", Refusal::transfer},
    {FakeCall::commitReplacement, "", Refusal::besideTarget},
    {FakeCall::syncDirectoryOf, "DOORS.BBS", Refusal::transfer},
};

std::string describe(const Situation& situation, DosError error) {
  return std::string(fakeCallName(situation.call)) + " " + situation.nameFragment + " error " +
         std::to_string(static_cast<int>(error));
}

}  // namespace

// Every number the code's table knows, and no other, with the message of
// the tests' table, in the report of a failed run.
TEST(FailureTable, EveryNumberHasItsMessage) {
  for (int number = 0; number < 256; ++number) {
    bool known = false;
    for (const FailureRow& row : kFailureRows) known = known || row.number == number;
    const std::string message = known ? failureMessageOf(number) : "Unprintable error";
    EXPECT_EQ(failureMessage(static_cast<std::uint8_t>(number)), message) << number;
  }
  for (const FailureRow& row : kFailureRows) {
    FakePlatform fake;
    fake.consoleOutput = false;
    const int status = runOnFake(fake, [&] { raiseFailure(static_cast<Failure>(row.number)); });
    EXPECT_EQ(status, row.number);
    EXPECT_EQ(fake.console, reportBytes(row.message, "TESTRUN ", "0000:0000"));
  }
}

TEST(FailureTables, SceneSucceedsWithoutErrors) {
  RewriteScene scene;
  EXPECT_EQ(scene.run(), 0);
  EXPECT_EQ(scene.fake.fileBytes(kTarget).size(), 1300u);
  EXPECT_FALSE(scene.fake.fileExists(kTemporary));
  EXPECT_EQ(scene.fake.openHandles(), 0u);
}

// Every error of the table at every call a line file makes.
TEST(FailureTables, EveryErrorEverywhere) {
  for (const Situation& situation : kEverySituation) {
    for (const RefusalRow& row : kRefusalRows) {
      SCOPED_TRACE(describe(situation, row.error));
      RewriteScene scene;
      scene.fake.failCall(situation.call, row.error, 1, situation.nameFragment);
      EXPECT_EQ(scene.run(), refusalFailure(row.error, situation.refusal));
      EXPECT_EQ(scene.fake.openHandles(), 0u);
      EXPECT_FALSE(scene.fake.fileExists(kTemporary));
      // Only the forcing of the directory entry comes after the replace.
      if (situation.call != FakeCall::syncDirectoryOf) {
        EXPECT_EQ(scene.targetChanges(), "");
      }
    }
  }
}

TEST(FailureTables, CreatingANewTarget) {
  for (const RefusalRow& row : kRefusalRows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    FakePlatform fake;
    fake.addDirectory("\\DISP");
    fake.failCall(FakeCall::createReplacement, row.error);
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
                        }),
              row.newEntry);
    EXPECT_TRUE(fake.fileNames().empty());
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(FailureTables, RefusalsOfTheFileSystemItself) {
  const auto openingStatus = [](FakePlatform& fake, const char* name, Access access) {
    return runOnFake(fake, [&] {
      LineFile file;
      openLineFile(fake, file, name, access, Sharing::shared);
    });
  };
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  fake.setReadOnly(kTarget);
  fake.addDirectory("\\DISP\\DOORS.RIP");
  EXPECT_EQ(openingStatus(fake, "\\MISSING.TXT", Access::read), 53);
  EXPECT_EQ(openingStatus(fake, "\\NODIR\\IN.TXT", Access::read), 76);
  EXPECT_EQ(openingStatus(fake, "\\DISP\\DOORS.RIP", Access::read), 75);
  EXPECT_EQ(openingStatus(fake, "\\NODIR\\OUT.TXT", Access::write), 76);
  EXPECT_EQ(openingStatus(fake, kTarget, Access::write), 75);
  EXPECT_EQ(openingStatus(fake, "\\DISP\\DOORS.RIP", Access::write), 75);
  EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(FailureTables, BelowDos3) {
  const auto status = [](int minor, const std::function<void(FakePlatform&)>& script,
                         const std::function<void(Files&)>& body) {
    FakePlatform fake;
    fake.version = DosVersion{2, minor};
    fake.addFile(kInput, "1\r\n");
    fake.addFile(kTarget, kOldContent);
    script(fake);
    const int result = runOnFake(fake, [&] { body(fake); });
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
    return result;
  };
  const auto none = [](FakePlatform&) {};
  const auto readInput = [](Files& files) {
    LineFile file;
    openLineFile(files, file, kInput, Access::read, Sharing::compatibility);
    readLine(file);
    closeLineFile(file);
  };
  const auto writeTarget = [](const char* name) {
    return [name](Files& files) {
      LineFile file;
      openLineFile(files, file, name, Access::write, Sharing::compatibility);
      closeLineFile(file);
    };
  };
  // The shared mode does not exist before DOS 3.0, whatever the name.
  EXPECT_EQ(status(11, none,
                   [](Files& files) {
                     LineFile file;
                     openLineFile(files, file, "", Access::read, Sharing::shared);
                   }),
            73);
  EXPECT_EQ(status(30, none,
                   [](Files& files) {
                     LineFile file;
                     openLineFile(files, file, kTarget, Access::write, Sharing::shared);
                   }),
            73);
  EXPECT_EQ(status(11, none, readInput), 0);
  EXPECT_EQ(status(11, none, writeTarget("\\NEW.TXT")), 0);
  // Without extended error information a sharing refusal is a plain one.
  EXPECT_EQ(
      status(
          11, [](FakePlatform& f) { f.failCall(FakeCall::openFile, DosError::sharingViolation); },
          readInput),
      75);
  EXPECT_EQ(
      status(
          11, [](FakePlatform& f) { f.failCall(FakeCall::readFile, DosError::lockViolation); },
          readInput),
      75);
  EXPECT_EQ(status(
                11,
                [](FakePlatform& f) {
                  f.failCall(FakeCall::createReplacement, DosError::sharingViolation);
                },
                writeTarget(kTarget)),
            75);
  // A refused creation of a new file.
  EXPECT_EQ(
      status(
          11,
          [](FakePlatform& f) { f.failCall(FakeCall::createReplacement, DosError::accessDenied); },
          writeTarget("\\NEW.TXT")),
      67);
  EXPECT_EQ(
      status(
          11,
          [](FakePlatform& f) { f.failCall(FakeCall::createReplacement, DosError::accessDenied); },
          writeTarget(kTarget)),
      75);
}
