#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "initializer/initialization.h"
#include "tests/test_support.h"

namespace {

std::string freshRecord(const std::string& name) {
  return name + "\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n0000\r\n";
}

const std::string kCountedStatistics = "Chess\r\nANN LEE\r\n03-30-1995\r\n 4 \r\n";

// Four doors, of which the settings name only three.
void addHost(FakePlatform& fake) {
  fake.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n4\r\nChess\r\nWord Hunt\r\nTrivia\r\n");
  fake.addFile("\\ZALTO.STA", kCountedStatistics);
  fake.addFile("\\HOST\\DISP\\DOORS.RIP", "old rip\r\n");
}

TEST(InitializationRun, ResetsStatisticsAndWritesFirstMenu) {
  FakePlatform fake;
  addHost(fake);
  fake.commandTail = "01 2 whatever";
  EXPECT_EQ(runOnFake(
                fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram),
            0);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), freshRecord("Chess") + freshRecord("Word Hunt") +
                                               freshRecord("Trivia") + freshRecord(""));
  const std::vector<std::string> menu = linesOf(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS"));
  ASSERT_EQ(menu.size(), 10u);
  EXPECT_EQ(menu[0], "@07@" + std::string(24, ' ') + "@0F@\xDA" + std::string(30, '\xC4') + "\xBF");
  EXPECT_EQ(menu[8], "  @0F@\xB3@0A@   4@0F@ - " + std::string(25, ' ') +
                         "  @0F@\xB3@0B@Pelvarin Software @0F@\xB3@0C@ 04-01-1995  @0F@\xB3@0A@ "
                         "0000 @0F@\xB3");
  EXPECT_EQ(fake.fileBytes("\\HOST\\DISP\\DOORS.RIP"), "old rip\r\n");
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(InitializationRun, NoDoorsGiveEmptyStatistics) {
  FakePlatform fake;
  fake.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n0\r\n");
  fake.addFile("\\ZALTO.STA", kCountedStatistics);
  fake.addDirectory("\\HOST\\DISP");
  EXPECT_EQ(runOnFake(
                fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram),
            0);
  EXPECT_TRUE(fake.fileExists("\\ZALTO.STA"));
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), "");
  EXPECT_EQ(linesOf(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS")).size(), 6u);
}

// The fresh statistics are written first and take their place last, after
// the menu: between the two, a failure leaves the counts in place.
TEST(InitializationRun, TheStatisticsTakeTheirPlaceLast) {
  FakePlatform fake;
  addHost(fake);
  ASSERT_EQ(runOnFake(
                fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram),
            0);
  std::vector<std::string> replacing;
  for (const FakeCallRecord& call : fake.calls()) {
    if (call.call == FakeCall::createReplacement || call.call == FakeCall::commitReplacement)
      replacing.push_back(std::string(fakeCallName(call.call)) + " " + call.name);
  }
  const std::string create = fakeCallName(FakeCall::createReplacement);
  const std::string commit = fakeCallName(FakeCall::commitReplacement);
  EXPECT_EQ(replacing, (std::vector<std::string>{
                           create + " \\ZALTO.ST$", create + " \\HOST\\DISP\\DOORS.BB$",
                           commit + " \\HOST\\DISP\\DOORS.BB$", commit + " \\ZALTO.ST$"}));
}

TEST(InitializationRun, LockHeldWhileWriting) {
  LockWatchingFake fake;
  addHost(fake);
  ASSERT_EQ(runOnFake(
                fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram),
            0);
  bool menuWritten = false;
  for (const auto& [name, locked] : fake.uses) {
    EXPECT_EQ(locked, name != "\\ZALTOM.CFG") << name;
    menuWritten = menuWritten || name == "\\HOST\\DISP\\DOORS.BBS";
  }
  EXPECT_TRUE(menuWritten);
  EXPECT_FALSE(fake.lockHeld);
}

TEST(InitializationRun, FailureLocationNamesTheStep) {
  struct Case {
    std::string name;
    std::function<void(FakePlatform&)> spoil;
    std::string report;
    int status;
  };
  const std::vector<Case> table = {
      {"no settings", [](FakePlatform& f) { f.removeFile("\\ZALTOM.CFG"); },
       "File not found in module ZAINITM  at address 0002:0002", 53},
      {"short settings",
       [](FakePlatform& f) { f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n"); },
       "Input past end of file in module ZAINITM  at address 0002:0002", 62},
      {"negative door count",
       [](FakePlatform& f) { f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n-1\r\n"); },
       "Subscript out of range in module ZAINITM  at address 0002:0002", 9},
      {"lock never free", [](FakePlatform& f) { f.lockBusyAttempts = 1000000; },
       "Permission denied in module ZAINITM  at address 0002:0003", 70},
      {"statistics read-only", [](FakePlatform& f) { f.setReadOnly("\\ZALTO.STA"); },
       "Path/File access error in module ZAINITM  at address 0002:0003", 75},
      {"no DISP directory",
       [](FakePlatform& f) {
         f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\ELSEWHERE\r\n1\r\nChess\r\n");
       },
       "Path not found in module ZAINITM  at address 0002:0004", 76},
      // A failure at the menu costs no count: the reset is all or nothing.
      {"menu read-only",
       [](FakePlatform& f) {
         f.addFile("\\HOST\\DISP\\DOORS.BBS", "old menu\r\n");
         f.setReadOnly("\\HOST\\DISP\\DOORS.BBS");
       },
       "Path/File access error in module ZAINITM  at address 0002:0004", 75},
      {"menu not replaced",
       [](FakePlatform& f) {
         f.addFile("\\HOST\\DISP\\DOORS.BBS", "old menu\r\n");
         f.failCall(FakeCall::commitReplacement, DosError::accessDenied, 1, "DOORS.BB$");
       },
       "Path/File access error in module ZAINITM  at address 0002:0004", 75},
      // The menu is in place by then; the counts are kept all the same.
      {"statistics not replaced",
       [](FakePlatform& f) {
         f.failCall(FakeCall::commitReplacement, DosError::accessDenied, 1, "ZALTO.ST$");
       },
       "Path/File access error in module ZAINITM  at address 0002:0003", 75},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    addHost(fake);
    c.spoil(fake);
    fake.consoleInput = false;
    EXPECT_EQ(runOnFake(
                  fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram),
              c.status)
        << c.name;
    EXPECT_EQ(fake.console, "\r\n" + c.report + "\r\n") << c.name;
    EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), kCountedStatistics) << c.name;
    const bool menuReplaced = c.name == "statistics not replaced";
    const bool oldMenu = c.name.starts_with("menu");
    if (menuReplaced) {
      EXPECT_EQ(linesOf(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS")).size(), 10u);
    } else if (oldMenu) {
      EXPECT_EQ(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS"), "old menu\r\n") << c.name;
    } else {
      EXPECT_FALSE(fake.fileExists("\\HOST\\DISP\\DOORS.BBS")) << c.name;
    }
    for (const std::string& name : fake.fileNames()) EXPECT_FALSE(name.ends_with("$")) << name;
    EXPECT_FALSE(fake.lockHeld) << c.name;
    EXPECT_EQ(fake.openHandles(), 0u) << c.name;
  }
}

}  // namespace
