#include "common/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

// The first two lines of every fixture: a note and the host root.
const std::string kHead = "Zalto door statistics\r\nC:\\HOST\r\n";

struct SettingsRun {
  int status = 0;
  Settings settings;
  std::string console;
};

SettingsRun readSettingsFile(const std::string& bytes, NameRule rule,
                             Sharing sharing = Sharing::shared) {
  FakePlatform fake;
  fake.consoleOutput = false;  // no key prompt after a failure report
  fake.addFile("\\ZALTOM.CFG", bytes);
  SettingsRun run;
  run.status = runOnFake(fake, [&] { run.settings = readSettings(fake, sharing, rule); });
  run.console = fake.console;
  EXPECT_EQ(fake.openHandles(), 0u);
  return run;
}

std::string ruleName(NameRule rule) {
  return rule == NameRule::exactCount ? "exactCount" : "untilEnd";
}

struct ReadCase {
  const char* what;
  std::string lines;  // from line 3 on
  float doorCount;
  std::int16_t tableSize;
  std::vector<std::string_view> names;  // entries 0 to tableSize
};

struct FailureCase {
  const char* what;
  std::string bytes;
  NameRule rule;
  int status;
};

}  // namespace

TEST(Settings, BothNameRulesOnAShortFile) {
  const std::string file = kHead + "4\r\nChess\r\nGo\r\nRiver Barges\r\n";

  const SettingsRun recorder = readSettingsFile(file, NameRule::exactCount);
  EXPECT_EQ(recorder.status, 62);
  EXPECT_EQ(recorder.console, reportBytes("Input past end of file", "TESTRUN ", "0000:0000"));

  const SettingsRun initializer = readSettingsFile(file, NameRule::untilEnd);
  ASSERT_EQ(initializer.status, 0);
  EXPECT_EQ(initializer.console, "");
  EXPECT_EQ(initializer.settings.hostRoot, "C:\\HOST");
  EXPECT_EQ(initializer.settings.doorCount, 4);
  EXPECT_EQ(initializer.settings.tableSize, 4);
  EXPECT_EQ(initializer.settings.doorNames,
            (std::vector<std::string_view>{"", "Chess", "Go", "River Barges", ""}));
}

TEST(Settings, DoorCountAndNames) {
  const std::string longName(2000, 'x');  // spans several 512-byte blocks
  const std::vector<ReadCase> cases = {
      {"count with blanks",
       " 5 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n",
       5,
       5,
       {"", "A", "B", "C", "D", "E"}},
      {"four zeros", "0000\r\nChess\r\n", 0, 0, {""}},
      {"empty count line", "\r\n5\r\nChess\r\n", 0, 0, {""}},
      {"no leading number", "ABC\r\nChess\r\n", 0, 0, {""}},
      {"word after the count", "3 doors\r\nChess\r\nGo\r\n", 3, 3, {"", "doors", "Chess", "Go"}},
      {"2.5", "2.5\r\nA\r\nB\r\nC\r\n", 2.5f, 2, {"", "A", "B"}},
      {"3.5", "3.5\r\nA\r\nB\r\nC\r\nD\r\n", 3.5f, 4, {"", "A", "B", "C", ""}},
      {"rounds to zero", "-0.4\r\nA\r\n", -0.4f, 0, {""}},
      {"surplus names", "2\r\nA\r\nB\r\nC\r\nD\r\n", 2, 2, {"", "A", "B"}},
      {"1Ah after the last name", "2\r\nA\r\nB\r\n\x1A", 2, 2, {"", "A", "B"}},
      {"last name without line end", "2\r\nA\r\nB", 2, 2, {"", "A", "B"}},
      {"names kept as written",
       "3\r\nChess  \r\n  chess\r\nGALACTIC Merchants\r\n",
       3,
       3,
       {"", "Chess  ", "  chess", "GALACTIC Merchants"}},
      {"name longer than a block", "2\r\n" + longName + "\r\nGo\r\n", 2, 2, {"", longName, "Go"}},
  };
  for (const NameRule rule : {NameRule::exactCount, NameRule::untilEnd}) {
    for (const ReadCase& c : cases) {
      const SettingsRun run = readSettingsFile(kHead + c.lines, rule);
      SCOPED_TRACE(std::string(c.what) + ", " + ruleName(rule));
      ASSERT_EQ(run.status, 0) << run.console;
      EXPECT_EQ(run.settings.doorCount, c.doorCount);
      EXPECT_EQ(run.settings.tableSize, c.tableSize);
      EXPECT_EQ(run.settings.doorNames, c.names);
    }
  }
}

TEST(Settings, HostRootIsLineTwoExactly) {
  const SettingsRun run =
      readSettingsFile("note\r\n C:\\BBS\\HOST\\ \r\n1\r\nChess\r\n", NameRule::exactCount);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.settings.hostRoot, " C:\\BBS\\HOST\\ ");

  const SettingsRun empty = readSettingsFile("note\r\n\r\n1\r\nChess\r\n", NameRule::exactCount);
  ASSERT_EQ(empty.status, 0);
  EXPECT_EQ(empty.settings.hostRoot, "");
  EXPECT_EQ(empty.settings.doorNames, (std::vector<std::string_view>{"", "Chess"}));
}

TEST(Settings, EndOfDataBeforeTheNamesEnd) {
  // A 1Ah hides everything after it, as the end of the file does.
  const std::string file = kHead + "3\r\nChess\r\n\x1AGo\r\nRiver Barges\r\n";
  EXPECT_EQ(readSettingsFile(file, NameRule::exactCount).status, 62);
  const SettingsRun run = readSettingsFile(file, NameRule::untilEnd);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.settings.doorNames, (std::vector<std::string_view>{"", "Chess", "", ""}));
}

TEST(Settings, LargestTable) {
  const SettingsRun run = readSettingsFile(kHead + "16383\r\nChess\r\n", NameRule::untilEnd);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.settings.tableSize, 16383);
  ASSERT_EQ(run.settings.doorNames.size(), 16384u);
  EXPECT_EQ(run.settings.doorNames[1], "Chess");
  EXPECT_EQ(run.settings.doorNames[16383], "");
}

TEST(Settings, MalformedFilesFail) {
  const std::vector<FailureCase> cases = {
      {"empty file", "", NameRule::untilEnd, 62},
      {"one line", "note\r\n", NameRule::untilEnd, 62},
      {"no count line", kHead, NameRule::untilEnd, 62},
      {"LF line ends", "note\nC:\\HOST\n1\nChess\n", NameRule::untilEnd, 62},
      {"1Ah before the count",
       "note\r\nC:\\HOST\r\n\x1A"
       "1\r\nChess\r\n",
       NameRule::untilEnd, 62},
      {"negative count", kHead + "-1\r\nChess\r\n", NameRule::untilEnd, 9},
      // The size is refused before any name is missed.
      {"16384 doors", kHead + "16384\r\n", NameRule::exactCount, 9},
      {"40000 doors", kHead + "40000\r\n", NameRule::exactCount, 6},
      {"count beyond a float", kHead + "1E39\r\n", NameRule::exactCount, 6},
      {"count with a bad type mark", kHead + "1.5%\r\n", NameRule::exactCount, 13},
      {"one name short", kHead + "2\r\nChess\r\n", NameRule::exactCount, 62},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EQ(readSettingsFile(c.bytes, c.rule).status, c.status) << c.what;
  }
}

TEST(Settings, FailureReport) {
  const SettingsRun run = readSettingsFile(kHead + "-1\r\n", NameRule::untilEnd);
  EXPECT_EQ(run.status, 9);
  EXPECT_EQ(run.console, reportBytes("Subscript out of range", "TESTRUN ", "0000:0000"));
}

TEST(Settings, MissingFile) {
  FakePlatform fake;
  fake.consoleOutput = false;
  EXPECT_EQ(runOnFake(fake, [&] { readSettings(fake, Sharing::shared, NameRule::exactCount); }),
            53);
  EXPECT_EQ(fake.console, reportBytes("File not found", "TESTRUN ", "0000:0000"));
}

TEST(Settings, SharingModeReachesTheOpening) {
  // Deny-none sharing needs DOS 3.0; compatibility mode does not.
  FakePlatform fake;
  fake.version = DosVersion{2, 11};
  fake.addFile("\\ZALTOM.CFG", kHead + "1\r\nChess\r\n");
  EXPECT_EQ(runOnFake(fake, [&] { readSettings(fake, Sharing::shared, NameRule::exactCount); }),
            73);
  EXPECT_EQ(
      runOnFake(fake, [&] { readSettings(fake, Sharing::compatibility, NameRule::untilEnd); }), 0);
}

TEST(LastDoor, WholePartFromOne) {
  const std::vector<std::pair<float, std::int16_t>> cases = {
      {-0.4f, 0}, {0, 0},    {0.5f, 0}, {0.999f, 0},    {1, 1},
      {2.5f, 2},  {3.5f, 3}, {5, 5},    {16383, 16383},
  };
  for (const auto& [doorCount, last] : cases) {
    EXPECT_EQ(lastDoor(doorCount), last) << "doorCount " << doorCount;
  }
}
