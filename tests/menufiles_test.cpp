#include "common/menufiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The initializer's menu, put in its place at once.
void writeInitialMenuInPlace(FakePlatform& fake, const Settings& settings) {
  LineFile file;
  writeInitialMenu(fake, fake, settings, file);
  closeLineFile(file);
}

const char* const kTextMenuPath = "\\HOST\\DISP\\DOORS.BBS";
const char* const kRipMenuPath = "\\HOST\\DISP\\DOORS.RIP";

std::string sp(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

std::vector<std::string> firstLines(const std::string& bytes, std::size_t count) {
  const std::vector<std::string> lines = linesOf(bytes);
  return {lines.begin(),
          lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()))};
}

// The frames, from the golden menus.
const std::vector<std::string> kRecorderHeader = firstLines(goldenBytes("recorder.bbs"), 5);
const std::string kRecorderBottom = linesOf(goldenBytes("recorder.bbs")).back();
const std::vector<std::string> kInitialHeader = firstLines(goldenBytes("initial.bbs"), 5);
const std::string kInitialBottom = linesOf(goldenBytes("initial.bbs")).back();

// The RIPscrip marker byte around door numbers and names.
const std::string kMark = "\x14";

const std::string kRipPreamble = linesOf(goldenBytes("recorder.rip")).front();

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

Settings settingsFor(const std::vector<Text>& names, const Text& hostRoot = "C:\\HOST") {
  return settingsOfDoors(names, hostRoot);
}

// The texts are the callers' constants, which outlive every record.
DoorRecord record(std::string_view user, std::string_view date, float count) {
  return DoorRecord{user, date, count, {}};
}

// Door tables in which every door has the same record.
DoorTable uniformDoors(const Settings& settings, const DoorRecord& door) {
  return DoorTable(static_cast<std::size_t>(settings.tableSize) + 1, door);
}

struct Menus {
  std::string text;
  std::string rip;
  std::string initial;
};

FakePlatform& prepared(FakePlatform& fake) {
  fake.addDirectory("\\HOST\\DISP");
  return fake;
}

// Both recorder menus, then the initializer's menu, from the same settings.
Menus writeAllMenus(FakePlatform& fake, const Settings& settings, const DoorTable& doors) {
  Menus menus;
  EXPECT_EQ(runOnFake(prepared(fake),
                      [&] {
                        writeTextMenu(fake, settings, doors);
                        writeRipMenu(fake, settings, doors);
                      }),
            0)
      << fake.console;
  menus.text = fake.fileBytes(kTextMenuPath);
  menus.rip = fake.fileBytes(kRipMenuPath);
  EXPECT_EQ(runOnFake(fake, [&] { writeInitialMenuInPlace(fake, settings); }), 0) << fake.console;
  menus.initial = fake.fileBytes(kTextMenuPath);
  return menus;
}

Menus writeAllMenus(const Settings& settings, const DoorTable& doors) {
  FakePlatform fake;
  return writeAllMenus(fake, settings, doors);
}

// Row k of each menu, door 1 first.
std::string textRow(const Menus& menus, int door) { return linesOf(menus.text).at(4 + door); }
std::string ripRow(const Menus& menus, int door) { return linesOf(menus.rip).at(5 + door); }
std::string initialRow(const Menus& menus, int door) { return linesOf(menus.initial).at(4 + door); }

// Records the name of each file replaced the way the code hands it to the
// platform, before the platform makes anything of it.
class NameRecordingPlatform : public FakePlatform {
 public:
  std::vector<std::string> openedNames;
  OpenResult createReplacement(const std::string& target, const std::string& temporary) override {
    openedNames.push_back(target);
    return FakePlatform::createReplacement(target, temporary);
  }
};

struct DoorNumberCase {
  int door;
  std::string textCell;
  std::string ripCell;
};

struct CountCase {
  float count;
  std::string ending;  // after the "@0A@" of the date closer
};

}  // namespace

TEST(MenuFrames, LineLengths) {
  const std::vector<std::size_t> recorder = {66, 65, 79, 87, 79};
  const std::vector<std::size_t> initial = {64, 64, 78, 86, 78};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(kRecorderHeader[i].size(), recorder[i]) << "recorder line " << i + 1;
    EXPECT_EQ(kInitialHeader[i].size(), initial[i]) << "initializer line " << i + 1;
  }
  EXPECT_EQ(kRecorderBottom.size(), 79u);
  EXPECT_EQ(kInitialBottom.size(), 78u);
  EXPECT_EQ(kRipPreamble.size(), 24u);
}

// The golden menus of three doors, of which the second has no name.
TEST(Menus, SmallDoorListAsTheGoldenMenus) {
  FakePlatform fake;
  fake.date = CalendarDate{1994, 5, 14};
  const Settings settings = settingsFor({"Chess", "", "Word Hunt"});
  const DoorTable doors = {{},
                           record("JOHN DOE", "04-01-1995", 5),
                           record("PELVARIN SOFTWARE", "04-01-1995", 0),
                           record("JOHN SMITH", "05-14-1994", 42)};
  const Menus menus = writeAllMenus(fake, settings, doors);
  EXPECT_EQ(menus.text, goldenBytes("recorder.bbs"));
  EXPECT_EQ(menus.rip, goldenBytes("recorder.rip"));
  EXPECT_EQ(menus.initial, goldenBytes("initial.bbs"));
  // Both recorder menus share the frame; the RIPscrip one behind its preamble.
  EXPECT_EQ(firstLines(menus.rip, 6), [] {
    std::vector<std::string> lines = {kRipPreamble};
    lines.insert(lines.end(), kRecorderHeader.begin(), kRecorderHeader.end());
    return lines;
  }());
  EXPECT_EQ(linesOf(menus.rip).back(), kRecorderBottom);
  EXPECT_EQ(initialRow(menus, 3).size(), 118u);
}

TEST(Menus, WorkedRows) {
  std::vector<Text> names(12, "");
  names[2] = "Word Hunt";
  names[11] = "Galactic Merchants Deluxe Edition";
  const Settings settings = settingsFor(names);
  DoorTable doors = uniformDoors(settings, record("X", "05-14-1994", 0));
  doors[3] = record("JOHN SMITH", "05-14-1994", 42);
  doors[12] = record("A VERY LONG CALLER NAME", "05-14-1994", 9999);
  const Menus menus = writeAllMenus(settings, doors);

  EXPECT_EQ(textRow(menus, 3), "@07@  @0F@\xB3@0A@   3@0F@ - Word Hunt" + sp(16) +
                                   " @0F@\xB3@0B@JOHN SMITH" + sp(7) +
                                   " @0F@\xB3@0C@ 05-14-1994  @0F@\xB3@0A@    42  @0F@\xB3");
  EXPECT_EQ(textRow(menus, 3).size(), 123u);
  EXPECT_EQ(ripRow(menus, 3), "@07@  @0F@\xB3@0A@   " + kMark + "133@0F@ - Word Hunt" + kMark +
                                  sp(16) + " \xB3@0B@JOHN SMITH" + sp(7) +
                                  " @0F@\xB3@0C@ 05-14-1994  @0F@\xB3@0A@    42  @0F@\xB3");
  EXPECT_EQ(ripRow(menus, 3).size(), 123u);
  // A count of 9999 is shown as it is; the name is cut, the user widens the row.
  EXPECT_EQ(textRow(menus, 12),
            "@07@  @0F@\xB3@0A@  12@0F@ - Galactic Merchants Deluxe @0F@\xB3@0B@A VERY LONG "
            "CALLER NAME @0F@\xB3@0C@ 05-14-1994  @0F@\xB3@0A@  9999  @0F@\xB3");
  EXPECT_EQ(textRow(menus, 12).size(), 129u);
  EXPECT_EQ(ripRow(menus, 12),
            "@07@  @0F@\xB3@0A@  " + kMark + "21212@0F@ - Galactic Merchants Deluxe" + kMark +
                " \xB3@0B@A VERY "
                "LONG CALLER NAME @0F@\xB3@0C@ 05-14-1994  @0F@\xB3@0A@  9999  @0F@\xB3");
}

TEST(Menus, RowsFollowTheDoorCount) {
  const std::vector<std::pair<float, std::size_t>> cases = {{0, 0}, {-0.4f, 0}, {0.5f, 0},
                                                            {1, 1}, {2.5f, 2},  {3.5f, 3}};
  for (const auto& [doorCount, rows] : cases) {
    Settings settings = settingsFor({"A", "B", "C", "D"});
    settings.doorCount = doorCount;
    const Menus menus = writeAllMenus(settings, uniformDoors(settings, record("U", "D", 1)));
    SCOPED_TRACE(doorCount);
    EXPECT_EQ(linesOf(menus.text).size(), 6 + rows);
    EXPECT_EQ(linesOf(menus.rip).size(), 7 + rows);
    EXPECT_EQ(linesOf(menus.initial).size(), 6 + rows);
  }
}

TEST(Menus, NoDoors) {
  const Settings settings = settingsFor({});
  const Menus menus = writeAllMenus(settings, uniformDoors(settings, DoorRecord{}));
  std::vector<std::string> text = kRecorderHeader;
  text.push_back(kRecorderBottom);
  EXPECT_EQ(menus.text, joinedLines(text));
  text.insert(text.begin(), kRipPreamble);
  EXPECT_EQ(menus.rip, joinedLines(text));
  std::vector<std::string> initial = kInitialHeader;
  initial.push_back(kInitialBottom);
  EXPECT_EQ(menus.initial, joinedLines(initial));
}

TEST(Menus, DoorNumberCells) {
  const Settings settings = settingsFor(std::vector<Text>(123, "Go"));
  const Menus menus = writeAllMenus(settings, uniformDoors(settings, record("U", "D", 1)));
  const std::vector<DoorNumberCase> cases = {
      {1, " 1", " " + kMark + "111"}, {9, " 9", " " + kMark + "199"}, {10, "10", kMark + "21010"},
      {99, "99", kMark + "29999"},    {100, "00", kMark + "20000"},   {123, "23", kMark + "22323"},
  };
  for (const DoorNumberCase& c : cases) {
    SCOPED_TRACE(c.door);
    EXPECT_EQ(textRow(menus, c.door).substr(0, 28),
              "@07@  @0F@\xB3@0A@  " + c.textCell + "@0F@ - Go");
    EXPECT_EQ(ripRow(menus, c.door).substr(0, 26 + c.ripCell.size()),
              "@07@  @0F@\xB3@0A@  " + c.ripCell + "@0F@ - Go");
    EXPECT_EQ(initialRow(menus, c.door).substr(0, 24),
              "  @0F@\xB3@0A@  " + c.textCell + "@0F@ - Go");
  }
}

TEST(Menus, CountCells) {
  const std::vector<CountCase> cases = {
      {0, "     0  @0F@\xB3"},
      {7, "     7  @0F@\xB3"},
      {42, "    42  @0F@\xB3"},
      {999, "   999  @0F@\xB3"},
      {1000, "  1000  @0F@\xB3"},
      {9998, "  9998  @0F@\xB3"},
      {9999, "  9999  @0F@\xB3"},
      {10000, "  10000  @0F@\xB3"},
      {-3, "    -3  @0F@\xB3"},
      {12345678, "  1.234568E+07  @0F@\xB3"},
      // Each threshold, on either side, and counts between whole numbers:
      // a blank for each of 10, 100 and 1000 the count stays below.
      {9, "     9  @0F@\xB3"},
      {10, "    10  @0F@\xB3"},
      {99, "    99  @0F@\xB3"},
      {100, "   100  @0F@\xB3"},
      {9.5F, "     9.5  @0F@\xB3"},
      {999.5F, "   999.5  @0F@\xB3"},
      {-10, "    -10  @0F@\xB3"},
  };
  const Settings settings = settingsFor(std::vector<Text>(cases.size(), "Go"));
  DoorTable doors = uniformDoors(settings, DoorRecord{});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    doors[i + 1] = record("JOHN DOE", "05-14-1994", cases[i].count);
  }
  const Menus menus = writeAllMenus(settings, doors);
  const std::string dateCloser = "05-14-1994  @0F@\xB3@0A@";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].count);
    for (const std::string& row :
         {textRow(menus, static_cast<int>(i + 1)), ripRow(menus, static_cast<int>(i + 1))}) {
      const std::size_t at = row.find(dateCloser);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(row.substr(at + dateCloser.size()), cases[i].ending);
    }
    EXPECT_EQ(initialRow(menus, i + 1).substr(initialRow(menus, i + 1).size() - 11),
              " 0000 @0F@\xB3");
  }
}

TEST(Menus, NameAndUserCells) {
  const Text name25 = "Castle of the Silver Owl!";   // 25 bytes
  const Text name26 = "River Barges 1999 Complete";  // 26 bytes
  const Settings settings = settingsFor({name25, name26, "", "Go"});
  DoorTable doors = uniformDoors(settings, record("JOHN DOE", "05-14-1994", 1));
  doors[4] = record("SEVENTEEN CHARS!!", "05-14-1994", 1);
  const Menus menus = writeAllMenus(settings, doors);

  const std::vector<std::string> textNames = {name25, "River Barges 1999 Complet", sp(25),
                                              "Go" + sp(23)};
  const std::vector<std::string> ripNames = {name25 + kMark, "River Barges 1999 Complet" + kMark,
                                             kMark + sp(25), "Go" + kMark + sp(23)};
  for (int door = 1; door <= 4; ++door) {
    SCOPED_TRACE(door);
    EXPECT_EQ(textRow(menus, door).substr(26, 25 + 10), textNames[door - 1] + " @0F@\xB3@0B@");
    EXPECT_EQ(ripRow(menus, door).substr(29, 26 + 6), ripNames[door - 1] + " \xB3@0B@");
    EXPECT_EQ(initialRow(menus, door).substr(22, 25 + 11), textNames[door - 1] + "  @0F@\xB3@0B@");
  }
  EXPECT_EQ(textRow(menus, 1).substr(61, 17 + 11), "JOHN DOE" + sp(9) + " @0F@\xB3@0C@ ");
  EXPECT_EQ(textRow(menus, 4).substr(61, 17 + 11), "SEVENTEEN CHARS!! @0F@\xB3@0C@ ");
  EXPECT_EQ(textRow(menus, 4).size(), 123u);
}

TEST(Menus, FileNamesBehindTheHostRoot) {
  const DoorTable doors = {{}, record("U", "D", 1)};

  NameRecordingPlatform trailing;
  trailing.addDirectory("\\HOST\\DISP");
  const Settings withBackslash = settingsFor({"Go"}, "C:\\HOST\\");
  ASSERT_EQ(runOnFake(trailing,
                      [&] {
                        writeTextMenu(trailing, withBackslash, doors);
                        writeRipMenu(trailing, withBackslash, doors);
                        writeInitialMenuInPlace(trailing, withBackslash);
                      }),
            0)
      << trailing.console;
  EXPECT_EQ(trailing.openedNames,
            (std::vector<std::string>{"C:\\HOST\\\\DISP\\DOORS.BBS", "C:\\HOST\\\\DISP\\DOORS.RIP",
                                      "C:\\HOST\\\\DISP\\DOORS.BBS"}));

  NameRecordingPlatform empty;
  empty.addDirectory("\\DISP");
  const Settings atRoot = settingsFor({"Go"}, "");
  ASSERT_EQ(runOnFake(empty, [&] { writeTextMenu(empty, atRoot, doors); }), 0) << empty.console;
  EXPECT_EQ(empty.openedNames, (std::vector<std::string>{"\\DISP\\DOORS.BBS"}));
  EXPECT_EQ(linesOf(empty.fileBytes("\\DISP\\DOORS.BBS")).size(), 7u);
}

TEST(Menus, MissingDisplayDirectoryFails) {
  const Settings settings = settingsFor({"Go"});
  const DoorTable doors = {{}, record("U", "D", 1)};
  const std::vector<std::function<void(FakePlatform&)>> writers = {
      [&](FakePlatform& fake) { writeTextMenu(fake, settings, doors); },
      [&](FakePlatform& fake) { writeRipMenu(fake, settings, doors); },
      [&](FakePlatform& fake) { writeInitialMenuInPlace(fake, settings); },
  };
  for (const auto& writer : writers) {
    FakePlatform fake;
    fake.consoleOutput = false;
    fake.addDirectory("\\HOST");
    EXPECT_EQ(runOnFake(fake, [&] { writer(fake); }), 76);
    EXPECT_EQ(fake.console, reportBytes("Path not found", "TESTRUN ", "0000:0000"));
    EXPECT_TRUE(fake.fileNames().empty());
  }
}

TEST(InitialMenu, DateReadAnewForEachRow) {
  TickingDatePlatform fake;
  const Settings settings = settingsFor({"A", "B"});
  ASSERT_EQ(runOnFake(prepared(fake), [&] { writeInitialMenuInPlace(fake, settings); }), 0);
  const std::vector<std::string> lines = linesOf(fake.fileBytes(kTextMenuPath));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(lines[5].find("@0C@ 04-01-1995  "), std::string::npos);
  EXPECT_NE(lines[6].find("@0C@ 04-02-1995  "), std::string::npos);
}
