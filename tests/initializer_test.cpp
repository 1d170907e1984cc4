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
  EXPECT_EQ(runOnFake(fake, initializationRun, kInitializerProgram), 0);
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
  EXPECT_EQ(runOnFake(fake, initializationRun, kInitializerProgram), 0);
  EXPECT_TRUE(fake.fileExists("\\ZALTO.STA"));
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), "");
  EXPECT_EQ(linesOf(fake.fileBytes("\\HOST\\DISP\\DOORS.BBS")).size(), 6u);
}

TEST(InitializationRun, LockHeldWhileWriting) {
  LockWatchingFake fake;
  addHost(fake);
  ASSERT_EQ(runOnFake(fake, initializationRun, kInitializerProgram), 0);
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
    bool statisticsReset;
  };
  const std::vector<Case> table = {
      {"no settings", [](FakePlatform& f) { f.removeFile("\\ZALTOM.CFG"); },
       "File not found in module ZAINITM  at address 0002:0002", 53, false},
      {"short settings",
       [](FakePlatform& f) { f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n"); },
       "Input past end of file in module ZAINITM  at address 0002:0002", 62, false},
      {"negative door count",
       [](FakePlatform& f) { f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n-1\r\n"); },
       "Subscript out of range in module ZAINITM  at address 0002:0002", 9, false},
      {"lock never free", [](FakePlatform& f) { f.lockBusyAttempts = 1000000; },
       "Permission denied in module ZAINITM  at address 0002:0003", 70, false},
      {"statistics read-only", [](FakePlatform& f) { f.setReadOnly("\\ZALTO.STA"); },
       "Path/File access error in module ZAINITM  at address 0002:0003", 75, false},
      {"no DISP directory",
       [](FakePlatform& f) {
         f.addFile("\\ZALTOM.CFG", "My board\r\nC:\\ELSEWHERE\r\n1\r\nChess\r\n");
       },
       "Path not found in module ZAINITM  at address 0002:0004", 76, true},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    addHost(fake);
    c.spoil(fake);
    fake.consoleInput = false;
    EXPECT_EQ(runOnFake(fake, initializationRun, kInitializerProgram), c.status) << c.name;
    EXPECT_EQ(fake.console, "\r\n" + c.report + "\r\n") << c.name;
    EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"),
              c.statisticsReset ? freshRecord("Chess") : kCountedStatistics)
        << c.name;
    EXPECT_FALSE(fake.fileExists("\\HOST\\DISP\\DOORS.BBS")) << c.name;
    for (const std::string& name : fake.fileNames()) EXPECT_FALSE(name.ends_with("$")) << name;
    EXPECT_FALSE(fake.lockHeld) << c.name;
    EXPECT_EQ(fake.openHandles(), 0u) << c.name;
  }
}

}  // namespace
