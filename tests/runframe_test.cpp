/*
 * Checks the frame that surrounds a program's main run: the version check at the start, break
 * handling, the failure report with its exit status, the release of held resources and the key
 * prompt. Each test passes a small lambda to runOnFake, usually one that raises a failure, and
 * compares the console bytes, the status and the counters of the fake. On a failure the frame
 * writes the report, releases the resources in reverse order and only then prompts for a key. The
 * address in a report joins the program's number with the step last entered.
 */
#include "common/runframe.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Names are padded to eight characters and printed with the padding. "ZALTOM  " and the blank
// before "at" give the three blanks seen in the reports.
const Program kRecorder{"ZALTOM  ", 1};
const Program kInitializer{"ZAINITM ", 2};

constexpr const char* kPrompt = "\r\nHit any key to return to system\r\n";

TEST(RunFrame, NormalEndWritesNothingAndExitsZero) {
  FakePlatform fake;
  EXPECT_EQ(runOnFake(fake, [] {}), 0);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.keyWaits, 0);
}

TEST(RunFrame, FailureReportNamesMessageModuleAndStep) {
  FakePlatform fake;
  fake.consoleOutput = false;
  const int status = runOnFake(
      fake,
      [] {
        // The step becomes the second half of the address. A run that enters none reports 0000
        // there.
        enterStep(2);
        raiseFailure(Failure::fileNotFound);
      },
      kRecorder);
  EXPECT_EQ(status, 53);
  EXPECT_EQ(fake.console, "\r\nFile not found in module ZALTOM   at address 0001:0002\r\n");
  EXPECT_EQ(fake.keyWaits, 0);
}

// Seven letters need only one blank of padding, so two blanks stand before "at".
TEST(RunFrame, InitializerModuleNameHasOneBlank) {
  FakePlatform fake;
  fake.consoleInput = false;
  runOnFake(
      fake, [] { raiseFailure(Failure::pathNotFound); }, kInitializer);
  EXPECT_EQ(fake.console, "\r\nPath not found in module ZAINITM  at address 0002:0000\r\n");
}

TEST(RunFrame, KeyPromptOnlyWhenNeitherHandleIsRedirected) {
  struct Case {
    bool consoleInput;
    bool consoleOutput;
    bool prompt;
  };
  // Redirecting either handle suppresses the prompt and the wait, as nobody may be there to press
  // a key. The report itself is written in all four cases.
  for (const Case& c : std::vector<Case>{
           {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}}) {
    FakePlatform fake;
    fake.consoleInput = c.consoleInput;
    fake.consoleOutput = c.consoleOutput;
    runOnFake(fake, [] { raiseFailure(Failure::overflow); });
    // A run started without a Program reports as TESTRUN at 0000:0000.
    const std::string report = reportBytes("Overflow", "TESTRUN ", "0000:0000");
    EXPECT_EQ(fake.console, c.prompt ? report + kPrompt : report)
        << c.consoleInput << c.consoleOutput;
    EXPECT_EQ(fake.keyWaits, c.prompt ? 1 : 0);
  }
}

TEST(RunFrame, LocationDigitsAreUpperCaseHex) {
  FakePlatform fake;
  fake.consoleOutput = false;
  runOnFake(
      fake,
      [] {
        // Both halves are padded to four digits: 0x1AF prints as 01AF and 0xC4F as 0C4F.
        enterStep(0x1AF);
        raiseFailure(Failure::diskFull);
      },
      Program{"ZALTOM  ", 0xC4F});
  EXPECT_EQ(fake.console, "\r\nDisk full in module ZALTOM   at address 0C4F:01AF\r\n");
}

TEST(RunFrame, BreakIsOffDuringTheRunAndRestoredAtEveryEnd) {
  FakePlatform normal;
  bool offDuringRun = false;
  // Sampled inside the run, because by the time runOnFake returns the setting has been restored.
  runOnFake(normal, [&] { offDuringRun = normal.breakDisabled; });
  EXPECT_TRUE(offDuringRun);
  EXPECT_FALSE(normal.breakDisabled);
  // A count of one also catches a second restore, which the flag alone would not show.
  EXPECT_EQ(normal.breakRestores, 1);

  FakePlatform failed;
  failed.consoleOutput = false;
  runOnFake(failed, [] { raiseFailure(Failure::overflow); });
  EXPECT_FALSE(failed.breakDisabled);
  EXPECT_EQ(failed.breakRestores, 1);
}

TEST(RunFrame, ResourcesAreReleasedInReverseOrderBeforeThePrompt) {
  FakePlatform fake;
  std::vector<std::string> events;
  runOnFake(fake, [&] {
    holdResource([&](RunEnd end) {
      events.push_back(std::string("first ") + (end == RunEnd::failure ? "failure" : "normal"));
    });
    // Records the key waits at the moment of release. It sees 0 while the final count is 1, which
    // proves that the prompt comes after the release.
    holdResource([&](RunEnd) { events.push_back("second keys " + std::to_string(fake.keyWaits)); });
    const ResourceToken dropped = holdResource([&](RunEnd) { events.push_back("dropped"); });
    // A dropped resource is no longer released by the frame, so "dropped" must not appear among
    // the events.
    dropResource(dropped);
    raiseFailure(Failure::diskFull);
  });
  EXPECT_EQ(events, (std::vector<std::string>{"second keys 0", "first failure"}));
  EXPECT_EQ(fake.keyWaits, 1);
}

TEST(RunFrame, NormalEndReleasesWhatIsStillHeld) {
  FakePlatform fake;
  std::vector<RunEnd> ends;
  EXPECT_EQ(runOnFake(fake, [&] { holdResource([&](RunEnd end) { ends.push_back(end); }); }), 0);
  EXPECT_EQ(ends, std::vector<RunEnd>{RunEnd::normal});
}

// The first failure decides the status: 61 for the full disk, not 75 for the one raised while
// releasing. The second failure adds its own report but does not stop the remaining release, and
// one prompt follows both reports.
TEST(RunFrame, FailureWhileReleasingGivesSecondReportAndOnePrompt) {
  FakePlatform fake;
  bool lastReleased = false;
  const int status = runOnFake(fake, [&] {
    holdResource([&](RunEnd) { lastReleased = true; });
    holdResource([](RunEnd) { raiseFailure(Failure::pathFileAccessError); });
    raiseFailure(Failure::diskFull);
  });
  EXPECT_EQ(status, 61);
  EXPECT_TRUE(lastReleased);
  EXPECT_EQ(fake.console, reportBytes("Disk full", "TESTRUN ", "0000:0000") +
                              reportBytes("Path/File access error", "TESTRUN ", "0000:0000") +
                              kPrompt);
  EXPECT_EQ(fake.keyWaits, 1);
}

// The resource held last is released first, and its failure turns a normal end into a failed one.
// The resource still held must then be told RunEnd::failure, so that it does not finish as if the
// run had succeeded.
TEST(RunFrame, FailureWhileReleasingAtNormalEndTakesTheFailurePath) {
  FakePlatform fake;
  fake.consoleInput = false;
  bool otherReleased = false;
  const int status = runOnFake(fake, [&] {
    holdResource([&](RunEnd end) { otherReleased = end == RunEnd::failure; });
    holdResource([](RunEnd) { raiseFailure(Failure::deviceFault); });
  });
  EXPECT_EQ(status, 25);
  EXPECT_TRUE(otherReleased);
  EXPECT_EQ(fake.console, reportBytes("Device fault", "TESTRUN ", "0000:0000"));
}

TEST(RunFrame, StartupFailuresExitOneWithoutLocation) {
  struct Case {
    DosVersion version;
    int status;
    std::string console;
  };
  // 2.10 is the lowest version accepted here. 2.0 gets a message, while 1.25 ends with status 1
  // and no output. Neither reaches the main run or waits for a key, although both console handles
  // are left at their defaults.
  for (const Case& c : std::vector<Case>{
           {{1, 25}, 1, ""},
           {{2, 0}, 1, "\r\nRequires DOS 2.10 or later\r\n"},
           {{2, 10}, 0, ""},
           {{3, 30}, 0, ""},
       }) {
    FakePlatform fake;
    fake.version = c.version;
    bool mainRunReached = false;
    EXPECT_EQ(runOnFake(fake, [&] { mainRunReached = true; }), c.status);
    EXPECT_EQ(fake.console, c.console);
    EXPECT_EQ(mainRunReached, c.status == 0);
    EXPECT_EQ(fake.keyWaits, 0);
    EXPECT_FALSE(fake.breakDisabled);
  }
}

TEST(RunFrame, RunningOutOfMemoryIsSevenForTablesAndFourteenOtherwise) {
  FakePlatform tables;
  tables.consoleOutput = false;
  EXPECT_EQ(runOnFake(tables,
                      [] {
                        // The handler is called directly, which stands for a failed allocation
                        // without using up memory. While the guard is alive, the failure counts as
                        // one of a table.
                        TableAllocation guard;
                        std::get_new_handler()();
                      }),
            7);

  FakePlatform texts;
  texts.consoleOutput = false;
  EXPECT_EQ(runOnFake(texts,
                      [] {
                        { TableAllocation guard; }
                        // The inner scope has already ended the guard, so the same call now gives
                        // 14. This shows that the guard's effect ends with its lifetime.
                        std::get_new_handler()();
                      }),
            14);
  // The handler must be gone after the run, or a later failed allocation in the test program would
  // call into a run that has ended.
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
