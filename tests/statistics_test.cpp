#include "common/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Fresh statistics, put in their place at once.
void writeFreshStatisticsInPlace(FakePlatform& fake, const Settings& settings) {
  LineFile file;
  writeFreshStatistics(fake, fake, settings, file);
  closeLineFile(file);
}

const char* const kStatisticsPath = "\\ZALTO.STA";

// Settings for the named doors, door 1 first, as readSettings leaves them.
Settings settingsFor(const std::vector<Text>& names) { return settingsOfDoors(names); }

// The texts are the callers' constants, which outlive every record.
DoorRecord record(std::string_view user, std::string_view date, float count) {
  return DoorRecord{user, date, count, {}};
}

StoredRecord storedRecord(const Text& storedName, const Text& user, const Text& date, float count) {
  return StoredRecord{storedName, user, date, count};
}

struct ReadRun {
  int status = 0;
  DoorTable doors;
};

ReadRun readStatisticsFile(FakePlatform& fake, const Settings& settings, const std::string& bytes) {
  fake.consoleOutput = false;
  fake.addFile(kStatisticsPath, bytes);
  ReadRun run;
  run.status = runOnFake(fake, [&] {
    run.doors = createDoorTable(settings);
    readStatistics(fake, fake, settings, run.doors);
  });
  return run;
}

ReadRun readStatisticsFile(const Settings& settings, const std::string& bytes) {
  FakePlatform fake;
  return readStatisticsFile(fake, settings, bytes);
}

void expectRecord(const DoorRecord& actual, const DoorRecord& expected) {
  EXPECT_EQ(actual.lastUser, expected.lastUser);
  EXPECT_EQ(actual.lastDate, expected.lastDate);
  EXPECT_EQ(actual.useCount, expected.useCount);
}

void expectStoredRecord(const StoredRecord& actual, const StoredRecord& expected) {
  EXPECT_EQ(actual.storedName, expected.storedName);
  EXPECT_EQ(actual.lastUser, expected.lastUser);
  EXPECT_EQ(actual.lastDate, expected.lastDate);
  EXPECT_EQ(actual.useCount, expected.useCount);
}

// Reads the file and writes it again in one run, as the recorder does.
std::string rewrittenFile(FakePlatform& fake, const Settings& settings, const std::string& bytes) {
  fake.addFile(kStatisticsPath, bytes);
  const int status = runOnFake(fake, [&] {
    DoorTable doors = createDoorTable(settings);
    readStatistics(fake, fake, settings, doors);
    writeStatistics(fake, fake, settings, doors);
  });
  EXPECT_EQ(status, 0) << fake.console;
  return fake.fileBytes(kStatisticsPath);
}

struct CutCase {
  const char* what;
  std::string bytes;
};

}  // namespace

TEST(DoorTable, EntriesZeroToTableSizeStartEmpty) {
  FakePlatform fake;
  Settings settings = settingsFor({"Chess", "Go"});
  settings.tableSize = 4;
  DoorTable doors;
  ASSERT_EQ(runOnFake(fake, [&] { doors = createDoorTable(settings); }), 0);
  ASSERT_EQ(doors.size(), 5u);
  for (const DoorRecord& door : doors) expectRecord(door, record("", "", 0));
}

TEST(WriteStatistics, WorkedRecord) {
  FakePlatform fake;
  const Settings settings = settingsFor({"Chess"});
  DoorTable doors{{}, record("JOHN DOE", "04-01-1995", 5)};
  ASSERT_EQ(runOnFake(fake, [&] { writeStatistics(fake, fake, settings, doors); }), 0);
  const std::string expected =
      "\x43\x68\x65\x73\x73\x0D\x0A"
      "\x4A\x4F\x48\x4E\x20\x44\x4F\x45\x0D\x0A"
      "\x30\x34\x2D\x30\x31\x2D\x31\x39\x39\x35\x0D\x0A"
      "\x20\x35\x20\x0D\x0A";
  EXPECT_EQ(expected.size(), 34u);
  EXPECT_EQ(fake.fileBytes(kStatisticsPath), expected);
}

TEST(WriteStatistics, ConfiguredNamesAndFilledTable) {
  FakePlatform fake;
  fake.date = CalendarDate{1996, 3, 5};
  const Settings settings = settingsFor({"Chess", "Go", "Big Count", "Bigger"});
  DoorTable doors{{},
                  record("JOHN DOE", "04-01-1995", 5),
                  record("", "", 0),
                  record("A", "01-01-1995", 12345678),
                  record("B", "01-01-1995", -3)};
  ASSERT_EQ(runOnFake(fake, [&] { writeStatistics(fake, fake, settings, doors); }), 0);
  EXPECT_EQ(fake.fileBytes(kStatisticsPath),
            "Chess\r\nJOHN DOE\r\n04-01-1995\r\n 5 \r\n"
            "Go\r\nPELVARIN SOFTWARE\r\n03-05-1996\r\n 0 \r\n"
            "Big Count\r\nA\r\n01-01-1995\r\n 1.234568E+07 \r\n"
            "Bigger\r\nB\r\n01-01-1995\r\n-3 \r\n");
  // The menus written next show what the file holds.
  expectRecord(doors[2], record("PELVARIN SOFTWARE", "03-05-1996", 0));
}

TEST(WriteStatistics, IsForcedToTheDisk) {
  const Settings settings = settingsFor({"Chess"});
  for (const bool fresh : {false, true}) {
    FakePlatform fake;
    DoorTable doors{{}, record("JOHN DOE", "04-01-1995", 5)};
    ASSERT_EQ(runOnFake(fake,
                        [&] {
                          if (fresh) {
                            writeFreshStatisticsInPlace(fake, settings);
                          } else {
                            writeStatistics(fake, fake, settings, doors);
                          }
                        }),
              0);
    int syncs = 0;
    for (const FakeCallRecord& call : fake.calls()) {
      if (call.call == FakeCall::syncFile || call.call == FakeCall::syncDirectoryOf) ++syncs;
    }
    EXPECT_EQ(syncs, 2) << (fresh ? "fresh" : "rewrite");
  }
}

TEST(WriteFreshStatistics, DefaultRecordOfEveryDoor) {
  FakePlatform fake;
  // Door 2 is a name the initializer's settings file did not hold.
  const Settings settings = settingsFor({"Chess", ""});
  ASSERT_EQ(runOnFake(fake, [&] { writeFreshStatisticsInPlace(fake, settings); }), 0);
  const std::string chess = "Chess\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n0000\r\n";
  EXPECT_EQ(chess.size(), 44u);
  EXPECT_EQ(fake.fileBytes(kStatisticsPath),
            chess + "\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n0000\r\n");
}

TEST(WriteFreshStatistics, DateReadAnewForEachRecord) {
  TickingDatePlatform fake;
  const Settings settings = settingsFor({"Chess", "Go"});
  ASSERT_EQ(runOnFake(fake, [&] { writeFreshStatisticsInPlace(fake, settings); }), 0);
  EXPECT_EQ(fake.fileBytes(kStatisticsPath),
            "Chess\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n0000\r\n"
            "Go\r\nPELVARIN SOFTWARE\r\n04-02-1995\r\n0000\r\n");
}

TEST(WriteFreshStatistics, NoDoorsGiveAnEmptyFile) {
  FakePlatform fake;
  fake.addFile(kStatisticsPath, "Chess\r\nJOHN DOE\r\n04-01-1995\r\n 5 \r\n");
  Settings settings = settingsFor({});
  settings.doorCount = 0.5f;
  ASSERT_EQ(runOnFake(fake, [&] { writeFreshStatisticsInPlace(fake, settings); }), 0);
  EXPECT_TRUE(fake.fileExists(kStatisticsPath));
  EXPECT_EQ(fake.fileBytes(kStatisticsPath), "");
}

TEST(ReadStatistics, FreshFileReadsBackAsStored) {
  FakePlatform fake;
  const Settings settings = settingsFor({"Chess", "Go"});
  ReadRun run;
  const int status = runOnFake(fake, [&] {
    writeFreshStatisticsInPlace(fake, settings);
    run.doors = createDoorTable(settings);
    readStatistics(fake, fake, settings, run.doors);
  });
  ASSERT_EQ(status, 0);
  expectRecord(run.doors[1], record("PELVARIN SOFTWARE", "04-01-1995", 0));
  expectRecord(run.doors[2], record("PELVARIN SOFTWARE", "04-01-1995", 0));
}

TEST(ReadStatistics, CountsReadBack) {
  const Settings settings = settingsFor({"A", "B", "C", "D"});
  const ReadRun run = readStatisticsFile(settings,
                                         "A\r\nU\r\n01-01-1995\r\n 5 \r\n"
                                         "B\r\nU\r\n01-01-1995\r\n 0 \r\n"
                                         "C\r\nU\r\n01-01-1995\r\n 1.234568E+07 \r\n"
                                         "D\r\nU\r\n01-01-1995\r\n 1.677722E+07 \r\n");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.doors[1].useCount, 5);
  EXPECT_EQ(run.doors[2].useCount, 0);
  EXPECT_EQ(run.doors[3].useCount, 12345680);
  EXPECT_EQ(run.doors[4].useCount, 16777220);
}

TEST(ReadStatistics, RecordsUnderAnotherNameRestart) {
  FakePlatform fake;
  fake.date = CalendarDate{1996, 3, 5};
  const Settings settings = settingsFor({"Chess", "Go", "River Barges", "Word Hunt"});
  const ReadRun run = readStatisticsFile(fake, settings,
                                         "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"
                                         "go\r\nJANE ROE\r\n12-24-1994\r\n 7 \r\n"
                                         "River Barges \r\nJANE ROE\r\n12-24-1994\r\n 8 \r\n"
                                         "Word Search\r\nJANE ROE\r\n12-24-1994\r\n 9 \r\n");
  ASSERT_EQ(run.status, 0);
  expectRecord(run.doors[1], record("JOHN DOE", "12-24-1994", 5));
  expectRecord(run.doors[2], record("PELVARIN SOFTWARE", "03-05-1996", 0));
  expectRecord(run.doors[3], record("PELVARIN SOFTWARE", "03-05-1996", 0));
  expectRecord(run.doors[4], record("PELVARIN SOFTWARE", "03-05-1996", 0));
}

TEST(ReadStatistics, DoorsAddedAtTheEnd) {
  FakePlatform fake;
  const Settings settings = settingsFor({"Chess", "Go", "River Barges"});
  EXPECT_EQ(rewrittenFile(fake, settings, "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"),
            "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"
            "Go\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n 0 \r\n"
            "River Barges\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n 0 \r\n");
}

TEST(ReadStatistics, DoorsRemovedAtTheEnd) {
  FakePlatform fake;
  const Settings settings = settingsFor({"Chess"});
  EXPECT_EQ(rewrittenFile(fake, settings,
                          "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"
                          "Go\r\nJANE ROE\r\n12-24-1994\r\n 7 \r\n"
                          "River Barges\r\nJANE ROE\r\n12-24-1994"),
            "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n");
}

// A record read in the very form writing gives goes back as the bytes it
// was read from; one in any other form is written anew from what was read
// of it. Either way the file written is the one writing the records gives.
TEST(ReadStatistics, RecordsGoBackInTheFormTheyAreWrittenIn) {
  const struct {
    const char* what;
    std::string stored;
    std::string written;
  } cases[] = {
      {"as written", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"a negative count", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n-3 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n-3 \r\n"},
      {"seven digits", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 9999999 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 9999999 \r\n"},
      {"two blanks before the count", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n  5 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"no blank after the count", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5\r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"no sign position", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n5 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"leading zeros", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 007 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 7 \r\n"},
      {"minus zero", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n-0 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 0 \r\n"},
      {"the initializer's count", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n0000\r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 0 \r\n"},
      {"a 00h in the name", std::string("Ch\0ess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n", 33),
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"a 00h in the date", std::string("Chess\r\nJOHN DOE\r\n12-24\0-1994\r\n 5 \r\n", 33),
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"a line ended by CR alone", "Chess\rJOHN DOE\r\n12-24-1994\r\n 5 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
      {"an empty user", "Chess\r\n\r\n12-24-1994\r\n 5 \r\n",
       "Chess\r\nPELVARIN SOFTWARE\r\n12-24-1994\r\n 5 \r\n"},
      {"an empty date", "Chess\r\nJOHN DOE\r\n\r\n 5 \r\n",
       "Chess\r\nJOHN DOE\r\n04-01-1995\r\n 5 \r\n"},
      {"the end of data after the record", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n\x1A 9 \r\n",
       "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"},
  };
  const std::string before = "Go\r\nJANE ROE\r\n12-24-1994\r\n 7 \r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Alone, and after a record that goes back as it was read.
    FakePlatform alone;
    EXPECT_EQ(rewrittenFile(alone, settingsFor({"Chess"}), c.stored), c.written);
    FakePlatform after;
    EXPECT_EQ(rewrittenFile(after, settingsFor({"Go", "Chess"}), before + c.stored),
              before + c.written);
  }
}

TEST(ReadStatistics, FilesThatEndBetweenRecords) {
  const Settings settings = settingsFor({"Chess", "Go"});
  const std::string chess = "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n";
  const std::vector<CutCase> cases = {
      {"empty file", ""},
      {"only a 1Ah", "\x1A"},
      {"one record", chess},
      {"1Ah after the record", chess + "\x1A"},
      {"1Ah and more after the record", chess + "\x1A"
                                                "Go\r\nJANE ROE\r\n12-24-1994\r\n 7 \r\n"},
      {"count without line end", "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5"},
  };
  for (const CutCase& c : cases) {
    const ReadRun run = readStatisticsFile(settings, c.bytes);
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run.status, 0);
    const bool hasChess = !c.bytes.empty() && c.bytes[0] == 'C';
    expectRecord(run.doors[1], hasChess ? record("JOHN DOE", "12-24-1994", 5) : record("", "", 0));
    expectRecord(run.doors[2], record("", "", 0));
  }
}

TEST(ReadStatistics, RecordCutShortFails) {
  const Settings settings = settingsFor({"Chess", "Go"});
  const std::string chess = "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n";
  const std::vector<CutCase> cases = {
      {"after the name", chess + "Go\r\n"},
      {"after the last user", chess + "Go\r\nJANE ROE\r\n"},
      {"after the last date", chess + "Go\r\nJANE ROE\r\n12-24-1994\r\n"},
      {"1Ah inside the record", chess + "Go\r\nJANE ROE\r\n\x1A"
                                        "12-24-1994\r\n 7 \r\n"},
      // The empty line is read as a name; its last user is missing.
      {"ending in an empty line", chess + "\r\n"},
      {"LF line ends", "Chess\nJOHN DOE\n12-24-1994\n 5 \n"},
  };
  for (const CutCase& c : cases) {
    FakePlatform fake;
    EXPECT_EQ(readStatisticsFile(fake, settings, c.bytes).status, 62) << c.what;
    EXPECT_EQ(fake.console, reportBytes("Input past end of file", "TESTRUN ", "0000:0000"))
        << c.what;
    EXPECT_EQ(fake.fileBytes(kStatisticsPath), c.bytes) << c.what;
  }
}

TEST(ReadStatistics, MissingFile) {
  FakePlatform fake;
  fake.consoleOutput = false;
  const Settings settings = settingsFor({"Chess"});
  const int status = runOnFake(fake, [&] {
    DoorTable doors = createDoorTable(settings);
    readStatistics(fake, fake, settings, doors);
  });
  EXPECT_EQ(status, 53);
  EXPECT_EQ(fake.console, reportBytes("File not found", "TESTRUN ", "0000:0000"));
}

TEST(ReadStatistics, FractionalDoorCount) {
  // 2.5 doors are doors 1 and 2; the third record is never read.
  FakePlatform fake;
  Settings settings = settingsFor({"A", "B"});
  settings.doorCount = 2.5f;
  EXPECT_EQ(rewrittenFile(fake, settings,
                          "A\r\nU\r\n01-01-1995\r\n 1 \r\nB\r\nU\r\n01-01-1995\r\n 2 \r\n"
                          "C\r\nU\r\n01-01-1995\r\n 3 \r\n"),
            "A\r\nU\r\n01-01-1995\r\n 1 \r\nB\r\nU\r\n01-01-1995\r\n 2 \r\n");
}

TEST(ReadStoredStatistics, EveryRecordAsStored) {
  // No reconciliation: names and counts stay as the file holds them, also
  // past any door count, and the fresh count "0000" reads as 0.
  FakePlatform fake;
  fake.addFile(kStatisticsPath,
               "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\n"
               "Go\r\nPELVARIN SOFTWARE\r\n04-01-1995\r\n0000\r\n"
               "Old door\r\nJANE ROE\r\n01-02-1993\r\n 1.234568E+07 \r\n\x1A");
  StoredStatistics doors;
  ASSERT_EQ(runOnFake(fake, [&] { doors = readStoredStatistics(fake); }), 0) << fake.console;
  ASSERT_EQ(doors.size(), 4u);
  expectStoredRecord(doors[0], storedRecord("", "", "", 0));
  expectStoredRecord(doors[1], storedRecord("Chess", "JOHN DOE", "12-24-1994", 5));
  expectStoredRecord(doors[2], storedRecord("Go", "PELVARIN SOFTWARE", "04-01-1995", 0));
  expectStoredRecord(doors[3], storedRecord("Old door", "JANE ROE", "01-02-1993", 12345680));
}

TEST(ReadStoredStatistics, EmptyMissingAndCutFiles) {
  {
    FakePlatform fake;
    fake.addFile(kStatisticsPath, "");
    StoredStatistics doors;
    ASSERT_EQ(runOnFake(fake, [&] { doors = readStoredStatistics(fake); }), 0);
    EXPECT_EQ(doors.size(), 1u);
  }
  {
    FakePlatform fake;
    fake.consoleOutput = false;
    EXPECT_EQ(runOnFake(fake, [&] { readStoredStatistics(fake); }), 53);
  }
  {
    // A cut record past every configured door fails here, where the
    // recorder, which stops at the door count, would not look.
    FakePlatform fake;
    fake.consoleOutput = false;
    fake.addFile(kStatisticsPath, "Chess\r\nJOHN DOE\r\n12-24-1994\r\n 5 \r\nGo\r\n");
    EXPECT_EQ(runOnFake(fake, [&] { readStoredStatistics(fake); }), 62);
  }
}
