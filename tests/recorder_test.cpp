/*
 * Exercises the recording of a door launch, first in pieces and then as a whole run, against a
 * fake platform that stands in for files, lock, console and signals. Most tests load files into a
 * fresh fake, run a step through runOnFake, and compare the exit status and what the fake holds
 * afterwards. In the whole run, the command tail gives node and door, the settings give the host's
 * directory, the drop file gives the caller, and then the statistics are updated under a lock
 * before the two menus are written. The order of those steps matters: several tests tell from the
 * status, the reported address or the call list how far a failing run got.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/commandline.h"
#include "common/dropfile.h"
#include "common/recording.h"
#include "common/statistics.h"
#include "tests/test_support.h"

namespace {

// The fake's date, 1995-04-01.
constexpr const char* kToday = "04-01-1995";

// A drop file with plausible lines around the caller's name on line 10.
std::string dropFile(const std::string& callerName) {
  return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n" + callerName +
         "\r\nSPRINGFIELD, IL\r\n555 123-4567\r\n";
}

// A door takes four lines of the statistics file. The count is passed as text because its
// surrounding blanks, as in " 4 ", are part of the bytes compared.
std::string record(const std::string& name, const std::string& user, const std::string& date,
                   const std::string& count) {
  return name + "\r\n" + user + "\r\n" + date + "\r\n" + count + "\r\n";
}

// A host at C:\HOST with three doors, counted before, and node 1's drop file.
void addHost(FakePlatform& fake) {
  // The fake's paths carry no drive letter, while the settings name the host's directory with one:
  // C:\HOST in the settings is \HOST here. The three door names stand in the same order as the
  // three statistics records below.
  fake.addFile("\\ZALTOM.CFG", "My board\r\nC:\\HOST\r\n3\r\nChess\r\nWord Hunt\r\nTrivia\r\n");
  fake.addFile("\\ZALTO.STA", record("Chess", "ANN LEE", "03-30-1995", " 4 ") +
                                  record("Word Hunt", "BOB RAY", "03-31-1995", " 9 ") +
                                  record("Trivia", "CY DEE", "03-29-1995", " 0 "));
  // The folder is NODE1 and not NODE01: a tail of "01" gives the node text "1", and the path is
  // built from that text.
  fake.addFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS", dropFile("JOHN DOE"));
  // Both menus are created in this directory, which is why it has to exist before a run.
  fake.addDirectory("\\HOST\\DISP");
}

// --- Command line -----------------------------------------------------------

TEST(CommandLine, FieldsAtFixedPositions) {
  struct Case {
    std::string tail;
    float nodeNumber;
    std::string nodeText;
    float doorNumber;
  };
  // After leading blanks, two characters are the node, the third is skipped whatever it is, and
  // the rest is the door. So "01x7" is node 1, door 7, while in "1 5" the 5 sits on the skipped
  // position and the door is 0. Blanks inside a number are ignored, so "01 1 2" is door 12. Text
  // that is no number counts as 0, a carriage return ends the tail, and the node's text loses its
  // minus sign: "-5" becomes "5".
  const std::vector<Case> table = {
      {"01 5", 1, "1", 5},      {"12 3", 12, "12", 3},  {"00 4", 0, "0", 4},
      {"   01 5", 1, "1", 5},   {"01-7", 1, "1", 7},    {"01x7", 1, "1", 7},
      {"1 5", 1, "1", 0},       {"01", 1, "1", 0},      {"01 ", 1, "1", 0},
      {"01 2.5", 1, "1", 2.5f}, {"01 1 2", 1, "1", 12}, {"AB 3", 0, "0", 3},
      {"-5 3", -5, "5", 3},     {"", 0, "0", 0},        {"01 5\r 7", 1, "1", 5},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    fake.commandTail = c.tail;
    CommandLine line;
    // The status is checked as well as the fields, because even the odd tails in the table must
    // end the run normally and not as a failure.
    EXPECT_EQ(runOnFake(
                  fake, [&] { line = readCommandLine(fake); }, kRecorderProgram),
              0)
        << c.tail;
    EXPECT_EQ(line.nodeNumber, c.nodeNumber) << c.tail;
    EXPECT_EQ(line.nodeText, c.nodeText) << c.tail;
    EXPECT_EQ(line.doorNumber, c.doorNumber) << c.tail;
  }
}

TEST(CommandLine, NumberFailuresEndTheRunBeforeAnyFile) {
  struct Case {
    std::string tail;
    int status;
  };
  // 1E39 is beyond the largest single-precision number, about 3.4E38, so it overflows with status
  // 6. The percent sign marks an integer in BASIC notation, and 1.5 with that mark gives status
  // 13.
  for (const Case& c : std::vector<Case>{{"01 1E39", 6}, {"01 1.5%", 13}}) {
    FakePlatform fake;
    // The host is set up in full so that a run which went on to its files would find them and
    // leave calls behind; the empty call list then shows that the tail is converted first.
    addHost(fake);
    fake.consoleInput = false;
    fake.commandTail = c.tail;
    EXPECT_EQ(runOnFake(
                  fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
              c.status)
        << c.tail;
    EXPECT_TRUE(fake.calls().empty()) << c.tail;
  }
}

// --- Caller name ------------------------------------------------------------

Text callerNameFrom(FakePlatform& fake, int* status = nullptr) {
  Text name;
  // When the run ends in a failure the assignment is not reached and the name stays as
  // constructed, so a caller that expects failure should look at the status instead.
  const int ended = runOnFake(
      fake, [&] { name = readCallerName(fake, "C:\\HOST", "1"); }, kRecorderProgram);
  if (status != nullptr) *status = ended;
  return name;
}

// Line 10 cut to 17 bytes, with every control byte a blank.
TEST(CallerName, LineTenCutToSeventeenBytesWithControlBytesBlanked) {
  struct Case {
    std::string line10;
    std::string name;
  };
  // The cut comes at 17 bytes and nothing is trimmed: "  lower case kept " has 18 bytes and loses
  // its last blank to the cut, while "A B C D " is shorter and keeps its own. 7Fh counts as a
  // control byte. The literal with 14h, 01h and 1Fh is split into pieces because a hex escape
  // would otherwise take the following B, C or D as further digits.
  const std::vector<Case> table = {
      {"JOHN DOE", "JOHN DOE"},
      {"", ""},
      {"SEVENTEEN CHARS X", "SEVENTEEN CHARS X"},
      {"EIGHTEEN CHARS XYZ", "EIGHTEEN CHARS XY"},
      {"  lower case kept ", "  lower case kept"},
      {"\x1B[2JEVIL", " [2JEVIL"},
      {"A\x14"
       "B\x01"
       "C\x1F"
       "D\x7F",
       "A B C D "},
      {"TAB\tHERE", "TAB HERE"},
      // A line feed inside line 10 is data; at position 17 it would have
      // split a line of the statistics file.
      {"SIXTEEN CHARS XY\nZ", "SIXTEEN CHARS XY "},
      // Bytes above 7Fh are code page 437 letters and stay.
      {"J\x81RGEN M\x94LLER", "J\x81RGEN M\x94LLER"},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    fake.addFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS", dropFile(c.line10));
    int status = -1;
    EXPECT_EQ(callerNameFrom(fake, &status), c.name) << c.line10;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(CallerName, ShortDropFileIsInputPastEnd) {
  FakePlatform fake;
  fake.consoleInput = false;
  fake.addFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\n");
  int status = -1;
  callerNameFrom(fake, &status);
  EXPECT_EQ(status, 62);
  // The failure leaves from the middle of reading, and the open file must still be closed on that
  // way out.
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(CallerName, ReadsNothingAfterLineTen) {
  FakePlatform fake;
  // Lines 1 to 10 fit in the first block; more than a block follows.
  fake.addFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS",
               dropFile("JOHN DOE") + std::string(2000, 'x') + "\r\n");
  EXPECT_EQ(callerNameFrom(fake), "JOHN DOE");
  int reads = 0;
  for (const FakeCallRecord& call : fake.calls()) {
    if (call.call == FakeCall::readFile) ++reads;
  }
  EXPECT_EQ(reads, 1);
}

TEST(CallerName, NodeDirectoryNamedByNodeText) {
  FakePlatform fake;
  fake.addFile("\\HOST\\WCWORK\\NODE12\\DOOR.SYS", dropFile("NODE TWELVE"));
  Text name;
  runOnFake(
      fake, [&] { name = readCallerName(fake, "C:\\HOST", "12"); }, kRecorderProgram);
  EXPECT_EQ(name, "NODE TWELVE");
  ASSERT_FALSE(fake.calls().empty());
  // The first platform call already goes to the full path, made of the host's directory, WCWORK,
  // NODE with the node's text, and DOOR.SYS. The drive letter of C:\HOST does not appear in the
  // recorded name.
  EXPECT_EQ(fake.calls().front().name, "\\HOST\\WCWORK\\NODE12\\DOOR.SYS");
}

// A drop file the host names: a Linux path in a folder no DOS name could
// hold, in either layout.
const char* const kSessionDropFile = "/tmp/enigma-session.q7Rk2x/DOOR32.SYS";

std::string door32(const std::string& realName, const std::string& handle) {
  return crLfLines(
      {"2", "5", "38400", "Example BBS 1.0", "7", realName, handle, "30", "60", "1", "1"});
}

// The same lines with LF alone, as a host writes them for a native
// program.
std::string lineFeedsOnly(std::string crLfText) {
  // After the erase, the position points at the line feed that followed the carriage return, so
  // the search can go on from there without skipping text: "A\r\nB" becomes "A\nB" with the
  // position still at 1.
  for (std::size_t at = crLfText.find("\r\n"); at != std::string::npos;
       at = crLfText.find("\r\n", at)) {
    crLfText.erase(at, 1);
  }
  return crLfText;
}

TEST(CallerName, NamedDropFileInEitherLayout) {
  struct Case {
    DropFormat format;
    std::string bytes;
    std::string name;
    int status;
  };
  const std::vector<Case> table = {
      {DropFormat::door32, door32("Ann Lee", "Annie"), "Annie", 0},
      {DropFormat::door32, door32("Ann Lee", ""), "Ann Lee", 0},
      {DropFormat::door32, door32("", ""), "", 0},
      {DropFormat::door32, door32("Ann", "\x1B[2J@CLS@Annie the Great"), " [2J CLS Annie th", 0},
      // Lines 1 to 7 are read, no more.
      {DropFormat::door32, crLfLines({"2", "5", "38400", "BBS", "7", "Ann Lee", "Annie"}), "Annie",
       0},
      {DropFormat::door32, crLfLines({"2", "5", "38400"}), "", 62},
      {DropFormat::door32, crLfLines({"2", "5", "38400", "BBS", "7", "Ann Lee"}), "", 62},
      {DropFormat::doorSys, dropFile("JOHN DOE"), "JOHN DOE", 0},
      {DropFormat::doorSys, door32("Ann Lee", "Annie"), "1", 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.bytes);
    FakePlatform fake;
    fake.consoleInput = false;
    fake.addFile(kSessionDropFile, c.bytes);
    Text name;
    const int status = runOnFake(
        fake,
        [&] {
          name =
              readCallerNameFrom(fake, CallerSource{kSessionDropFile, c.format}, "C:\\HOST", "1");
        },
        kRecorderProgram);
    EXPECT_EQ(status, c.status);
    // A failed run has no name to compare, because the assignment inside the run was not reached.
    if (c.status == 0) {
      EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(fake.openHandles(), 0u);
    // The host's directory and node are still passed to the reader, but with a drop file named
    // they must not lead to any access below WCWORK.
    for (const FakeCallRecord& call : fake.calls()) {
      EXPECT_EQ(call.name.find("WCWORK"), std::string::npos) << call.name;
    }
  }
}

TEST(CallerName, LayoutByTheFilesName) {
  // Case does not matter, and only the last part of the path is compared, as a whole. A folder
  // called DOOR32 or a longer name such as DOOR32.SYS.bak therefore gives the DOOR.SYS layout.
  for (const char* name : {"DOOR32.SYS", "door32.sys", "/sbbs/node1/Door32.Sys"}) {
    EXPECT_EQ(dropFormatNamedBy(name), DropFormat::door32) << name;
  }
  for (const char* name : {"door.sys", "/sbbs/node1/DOOR.SYS", "/x/DOOR32.SYS.bak", "/DOOR32/x"}) {
    EXPECT_EQ(dropFormatNamedBy(name), DropFormat::doorSys) << name;
  }
}

// A drop file the host names: any of CR LF, LF and a lone CR ends a line,
// 00h is dropped and 1Ah ends the data as in every file; the layout is
// the content's, and the name's only where the content leaves it open.
TEST(CallerName, NamedDropFileLinesAndLayout) {
  // This name is neither of the two known ones, so a DOOR32 result for it can only have come from
  // the content.
  const std::string otherName = "/tmp/enigma-session.q7Rk2x/dropfile";
  const std::vector<std::string> door32Lines = {
      "2", "5", "38400", "Example BBS 1.0", "7", "Ann Lee", "Annie", "30", "60", "1", "1"};
  const auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
  };
  const std::vector<std::string> tenLines(door32Lines.begin(), door32Lines.end() - 1);
  struct Case {
    const char* what;
    std::string path;
    std::string bytes;
    std::optional<DropFormat> named;
    std::string line;
    int lineNumber;
    DropLayout layout;
  };
  const DropLayout door32Content{DropFormat::door32, LayoutReason::door32Content};
  const DropLayout doorSysContent{DropFormat::doorSys, LayoutReason::doorSysContent};
  const std::vector<Case> table = {
      {"LF", otherName, joined(door32Lines, "\n"), {}, "Annie", 7, door32Content},
      {"lone CR", otherName, joined(door32Lines, "\r"), {}, "Annie", 7, door32Content},
      {"the last line without an end",
       otherName,
       joined(door32Lines, "\n").substr(0, joined(door32Lines, "\n").size() - 1),
       {},
       "Annie",
       7,
       door32Content},
      {"an empty 12th line",
       otherName,
       joined(door32Lines, "\n") + "\n",
       {},
       "Annie",
       7,
       door32Content},
      {"1Ah after the 11 lines",
       otherName,
       joined(door32Lines, "\r\n") + "\x1A\r\nmore\r\n",
       {},
       "Annie",
       7,
       door32Content},
      {"00h in the handle",
       otherName,
       joined({"2", "5", "3", "B", "7", "Ann", std::string("An\0nie", 6), "3", "6", "1", "1"},
              "\n"),
       {},
       "Annie",
       7,
       door32Content},
      // Each of LF and the CR after it ends a line: an empty line 2.
      {"LF CR",
       otherName,
       "COM1:\n\r" + joined({"3", "4", "5", "6", "7", "8", "9", "ANN LEE"}, "\n"),
       {},
       "ANN LEE",
       10,
       doorSysContent},
      {"DOOR.SYS, LF",
       kSessionDropFile,
       lineFeedsOnly(dropFile("ANN LEE")),
       {},
       "ANN LEE",
       10,
       doorSysContent},
      {"line 1 no connection type",
       otherName,
       joined({"3", "5", "3", "B", "7", "Ann", "Annie", "3", "6", "1", "1"}, "\n"),
       {},
       "1",
       10,
       doorSysContent},
      // Begun as a DOOR32.SYS but not one whole: the name decides.
      {"10 lines named DOOR32.SYS",
       kSessionDropFile,
       joined(tenLines, "\n"),
       {},
       "Annie",
       7,
       DropLayout{DropFormat::door32, LayoutReason::door32Name}},
      {"10 lines named otherwise",
       otherName,
       joined(tenLines, "\n"),
       {},
       "1",
       10,
       DropLayout{DropFormat::doorSys, LayoutReason::doorSysOtherName}},
      {"two empty lines after the 11",
       kSessionDropFile,
       joined(door32Lines, "\n") + "\n\n",
       {},
       "Annie",
       7,
       DropLayout{DropFormat::door32, LayoutReason::door32Name}},
      {"line 11 no number",
       otherName,
       joined(tenLines, "\n") + "node 1\n",
       {},
       "1",
       10,
       DropLayout{DropFormat::doorSys, LayoutReason::doorSysOtherName}},
      {"the layout named wins", otherName, joined(door32Lines, "\n"), DropFormat::doorSys, "1", 10,
       DropLayout{DropFormat::doorSys, LayoutReason::formatNamed}},
      // A DOOR.SYS is read no further than line 10, whatever follows.
      {"DOOR.SYS, a later line too long",
       otherName,
       dropFile("ANN LEE") + std::string(kTextLimit + 1, 'x') + "\r\n",
       {},
       "ANN LEE",
       10,
       doorSysContent},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.consoleInput = false;
    fake.addFile(c.path, c.bytes);
    DropFileCaller caller;
    DropLayout layout;
    const int status = runOnFake(
        fake,
        [&] {
          // The two functions read the file separately, and both must come to the same reason for
          // the layout. A layout passed in overrules the content and the name.
          caller = readCallerLineOf(fake, c.path, c.named);
          layout = readDropLayout(fake, c.path, c.named);
        },
        kRecorderProgram);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(caller.line, c.line);
    EXPECT_EQ(caller.lineNumber, c.lineNumber);
    EXPECT_EQ(caller.layout.format, c.layout.format);
    EXPECT_EQ(caller.layout.reason, c.layout.reason);
    EXPECT_EQ(layout.reason, c.layout.reason);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

// --- Recording the launch ---------------------------------------------------

// Entries 0 to 3, every door counted before.
DoorTable countedDoors() {
  // The entries start out identical, so a change to the wrong one shows up. Entry 0 is included
  // because a door number of 0 reaches it.
  DoorTable doors(4);
  for (std::size_t k = 0; k < doors.size(); ++k) {
    doors[k] = DoorRecord{"OLD USER", "01-01-1990", 10, {}};
  }
  return doors;
}

TEST(RecordLaunch, CountsTheNearestEntry) {
  struct Case {
    float doorNumber;
    std::size_t entry;
  };
  // Halves go to the even neighbour: 2.5 and 1.5 both count entry 2, and 0.5 and -0.5 both count
  // entry 0. Adding a half and cutting would send 2.5 to entry 3.
  const std::vector<Case> table = {
      {2, 2}, {2.5f, 2}, {1.5f, 2}, {1.4f, 1}, {0, 0}, {0.5f, 0}, {-0.5f, 0}, {3, 3},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    DoorTable doors = countedDoors();
    ASSERT_EQ(
        runOnFake(
            fake, [&] { recordLaunch(fake, doors, c.doorNumber, "JOHN DOE"); }, kRecorderProgram),
        0)
        << c.doorNumber;
    // Going through the whole table also checks that the other entries keep their user, date and
    // count.
    for (std::size_t k = 0; k < doors.size(); ++k) {
      const bool launched = k == c.entry;
      EXPECT_EQ(doors[k].lastUser, launched ? "JOHN DOE" : "OLD USER") << c.doorNumber;
      EXPECT_EQ(doors[k].lastDate, launched ? kToday : "01-01-1990") << c.doorNumber;
      EXPECT_EQ(doors[k].useCount, launched ? 11 : 10) << c.doorNumber;
    }
  }
}

TEST(RecordLaunch, EmptyCallerStaysEmptyUntilWritten) {
  FakePlatform fake;
  DoorTable doors = countedDoors();
  runOnFake(
      fake, [&] { recordLaunch(fake, doors, 1, ""); }, kRecorderProgram);
  // The table takes the empty name as it is, with no substitute, and the launch is counted all the
  // same.
  EXPECT_EQ(doors[1].lastUser, "");
  EXPECT_EQ(doors[1].useCount, 11);
}

TEST(RecordLaunch, CountsInSinglePrecision) {
  FakePlatform fake;
  DoorTable doors = countedDoors();
  // 16777216 is 2 to the 24th, where single precision no longer holds odd integers. Adding 1 gives
  // a value halfway between two neighbours, which rounds back to 16777216, so the count stays
  // where it is.
  doors[1].useCount = 16777216;
  runOnFake(
      fake, [&] { recordLaunch(fake, doors, 1, "JOHN DOE"); }, kRecorderProgram);
  EXPECT_EQ(doors[1].useCount, 16777216);
}

TEST(RecordLaunch, DoorOutsideTheTableFails) {
  // Two limits apply after rounding. A value that fits a 16-bit integer but is no entry gives 9:
  // -0.6 becomes -1. A value outside -32768 to 32767 gives 6: 32767.5 rounds to the even 32768,
  // one too many.
  struct Case {
    float doorNumber;
    int status;
  };
  // Entries 0 to 3: 3.5 rounds to 4.
  const std::vector<Case> table = {
      {-3, 9},    {-0.6f, 9},  {4, 9},        {3.5f, 9},  {99, 9},
      {32767, 9}, {-32768, 9}, {32767.5f, 6}, {40000, 6}, {-40000, 6},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    fake.consoleInput = false;
    DoorTable doors = countedDoors();
    EXPECT_EQ(
        runOnFake(
            fake, [&] { recordLaunch(fake, doors, c.doorNumber, "JOHN DOE"); }, kRecorderProgram),
        c.status)
        << c.doorNumber;
    // The door number must be settled before anything is changed, so a refused launch leaves no
    // entry half updated.
    for (const DoorRecord& door : doors) EXPECT_EQ(door.useCount, 10) << c.doorNumber;
  }
}

// --- The whole run on the fake ----------------------------------------------

TEST(RecordingRun, CountsTheLaunchAndWritesBothMenus) {
  FakePlatform fake;
  addHost(fake);
  fake.commandTail = "01 2";
  EXPECT_EQ(runOnFake(
                fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
            0);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), record("Chess", "ANN LEE", "03-30-1995", " 4 ") +
                                               record("Word Hunt", "JOHN DOE", kToday, " 10 ") +
                                               record("Trivia", "CY DEE", "03-29-1995", " 0 "));
  EXPECT_TRUE(fake.fileExists("\\HOST\\DISP\\DOORS.BBS"));
  EXPECT_TRUE(fake.fileExists("\\HOST\\DISP\\DOORS.RIP"));
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(RecordingRun, LockHeldFromStatisticsReadToLastMenu) {
  LockWatchingFake fake;
  addHost(fake);
  fake.commandTail = "01 2";
  ASSERT_EQ(runOnFake(
                fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
            0);
  bool statisticsRead = false;
  bool ripMenuWritten = false;
  for (const auto& [name, locked] : fake.uses) {
    // Settings and drop file are used before the lock is taken, and everything else, the menus
    // included, while it is held. The comparison works both ways, so taking the lock too early
    // fails as well.
    const bool settingsOrDropFile = name == "\\ZALTOM.CFG" || name.ends_with("\\DOOR.SYS");
    EXPECT_EQ(locked, !settingsOrDropFile) << name;
    statisticsRead = statisticsRead || name == "\\ZALTO.STA";
    ripMenuWritten = ripMenuWritten || name == "\\HOST\\DISP\\DOORS.RIP";
  }
  // Without these two checks, a run that touched neither the statistics nor the last menu could
  // still pass the loop above.
  EXPECT_TRUE(statisticsRead);
  EXPECT_TRUE(ripMenuWritten);
  EXPECT_FALSE(fake.lockHeld);
}

// The index of the first call of the kind on the name; the calls' count
// when there is none.
std::size_t firstCall(const FakePlatform& fake, FakeCall call, const std::string& name) {
  // Returning the number of calls when nothing matches lets a caller test for a missing call with
  // a simple less-than before using the index.
  const std::vector<FakeCallRecord>& calls = fake.calls();
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].call == call && calls[k].name == name) return k;
  }
  return calls.size();
}

// A caller hanging up ends a run before its journal line or after the new
// statistics are in place, never between: the signals that end a run are
// held back from the line's opening to the statistics' commit, the only
// calls that run so, and let through again whether the run ends well or
// fails, once the line is taken back.
TEST(RecordingRun, EndingSignalsHeldFromTheJournalLineToTheCommit) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the line fails to reach the disk" : "a good run");
    FakePlatform fake;
    addHost(fake);
    // The journal holds just its first line at the start, so a "launch" found in it later was
    // written by this run.
    fake.addFile("\\ZALTO.LOG", "#zalto-journal\t1\n");
    fake.commandTail = "01 2";
    fake.consoleInput = false;
    // The line has been appended but cannot be forced to disk. That is reported as a device fault,
    // status 25, and the run must then cut the journal back.
    if (failing) fake.failCall(FakeCall::syncFile, DosError::writeFault, 1, "ZALTO.LOG");
    EXPECT_EQ(runOnFake(
                  fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
              failing ? 25 : 0);
    const std::size_t opened = firstCall(fake, FakeCall::openForAppending, "\\ZALTO.LOG");
    // The line taken back, or the statistics in place and forced, and the
    // journal closed.
    const std::size_t settled = failing ? firstCall(fake, FakeCall::truncateFile, "\\ZALTO.LOG")
                                        : firstCall(fake, FakeCall::syncDirectoryOf, "\\ZALTO.STA");
    ASSERT_LT(settled, fake.calls().size());
    const std::size_t closed = firstCall(fake, FakeCall::closeFile, "\\ZALTO.LOG");
    // Closing the journal and settling its line are separate calls, and the signals must stay held
    // until the later of them.
    const std::size_t last = std::max(settled, closed);
    for (std::size_t k = 0; k < fake.calls().size(); ++k) {
      // The expected value is true just inside the span, so a call made with signals held before
      // the opening or after the last step fails too. Holding them longer would delay a hang-up
      // during the menus.
      EXPECT_EQ(fake.calls()[k].endingSignalsHeld, k >= opened && k <= last)
          << k << ": " << fakeCallName(fake.calls()[k].call) << " " << fake.calls()[k].name;
    }
    EXPECT_FALSE(fake.endingSignalsHeld);
    EXPECT_EQ(fake.endingSignalReleases, 1);
    // The two sides must agree: the line is absent after the failing run and present after the
    // good one.
    EXPECT_EQ(fake.fileBytes("\\ZALTO.LOG").find("launch") == std::string::npos, failing);
  }
}

// A journal line that cannot be taken back when the run fails is reported,
// after the failure that ended the run, rather than left unsaid.
TEST(RecordingRun, AJournalLineThatCannotBeTakenBackIsASecondReport) {
  FakePlatform fake;
  addHost(fake);
  fake.addFile("\\ZALTO.LOG", "#zalto-journal\t1\n");
  fake.commandTail = "01 2";
  fake.consoleInput = false;
  fake.failCall(FakeCall::syncFile, DosError::writeFault, 1, "ZALTO.LOG");
  fake.failCall(FakeCall::truncateFile, DosError::writeProtected, 1, "ZALTO.LOG");
  EXPECT_EQ(runOnFake(
                fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
            25);
  // The reports come in the order of the failures, and the status stays that of the first, 25.
  // Both carry address 0006 because taking the line back belongs to the step that failed.
  EXPECT_EQ(fake.console,
            "\r\nDevice fault in module ZALTOM   at address 0001:0006\r\n"
            "\r\nPermission denied in module ZALTOM   at address 0001:0006\r\n");
  // The line stays, and the statistics are the old ones.
  EXPECT_NE(fake.fileBytes("\\ZALTO.LOG").find("\tlaunch\t"), std::string::npos);
  // 9 is the old count of Word Hunt, the door being launched, so the new statistics never replaced
  // the old ones.
  EXPECT_NE(fake.fileBytes("\\ZALTO.STA").find(" 9 "), std::string::npos);
  EXPECT_FALSE(fake.endingSignalsHeld);
}

TEST(RecordingRun, FailureLocationNamesTheStep) {
  struct Case {
    std::string name;
    std::string tail;
    std::function<void(FakePlatform&)> spoil;
    std::string report;
    int status;
  };
  // The last digit of the address is the step: 2 settings, 3 caller's name, 4 lock and statistics,
  // 5 counting, 6 writing the statistics. Node 2 gives 76 and not 53 because its whole directory
  // is absent, not just the file. A lock that stays busy ends in 70, so the waiting has a limit.
  const std::vector<Case> table = {
      {"no settings", "01 2", [](FakePlatform& f) { f.removeFile("\\ZALTOM.CFG"); },
       "File not found in module ZALTOM   at address 0001:0002", 53},
      {"no drop file", "01 2",
       [](FakePlatform& f) { f.removeFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS"); },
       "File not found in module ZALTOM   at address 0001:0003", 53},
      {"no node directory", "02 2", [](FakePlatform&) {},
       "Path not found in module ZALTOM   at address 0001:0003", 76},
      {"short drop file", "01 2",
       [](FakePlatform& f) { f.addFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS", "COM1:\r\n"); },
       "Input past end of file in module ZALTOM   at address 0001:0003", 62},
      {"no statistics", "01 2", [](FakePlatform& f) { f.removeFile("\\ZALTO.STA"); },
       "File not found in module ZALTOM   at address 0001:0004", 53},
      {"lock never free", "01 2", [](FakePlatform& f) { f.lockBusyAttempts = 1000000; },
       "Permission denied in module ZALTOM   at address 0001:0004", 70},
      {"lock file refused", "01 2",
       [](FakePlatform& f) { f.failCall(FakeCall::openLockFile, DosError::accessDenied); },
       "Path/File access error in module ZALTOM   at address 0001:0004", 75},
      {"no such door", "01 99", [](FakePlatform&) {},
       "Subscript out of range in module ZALTOM   at address 0001:0005", 9},
      {"door beyond integers", "01 40000", [](FakePlatform&) {},
       "Overflow in module ZALTOM   at address 0001:0005", 6},
      {"statistics read-only", "01 2", [](FakePlatform& f) { f.setReadOnly("\\ZALTO.STA"); },
       "Path/File access error in module ZALTOM   at address 0001:0006", 75},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    addHost(fake);
    c.spoil(fake);
    // Taken after the spoiling, because one case removes the statistics file and the comparison
    // must be with the state the run started from.
    const std::string statistics = fake.fileBytes("\\ZALTO.STA");
    fake.commandTail = c.tail;
    fake.consoleOutput = false;
    EXPECT_EQ(runOnFake(
                  fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
              c.status)
        << c.name;
    EXPECT_EQ(fake.console, "\r\n" + c.report + "\r\n") << c.name;
    EXPECT_FALSE(fake.fileExists("\\HOST\\DISP\\DOORS.BBS")) << c.name;
    EXPECT_FALSE(fake.fileExists("\\HOST\\DISP\\DOORS.RIP")) << c.name;
    EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), statistics) << c.name;
    // Replacement files have names ending in a dollar sign, such as ZALTO.ST$, until they are
    // renamed. None may remain after a failure.
    for (const std::string& name : fake.fileNames()) EXPECT_FALSE(name.ends_with("$")) << name;
    EXPECT_FALSE(fake.lockHeld) << c.name;
    EXPECT_EQ(fake.openHandles(), 0u) << c.name;
  }
}

// The run with a drop file the host names reads the caller from it at the
// step of the caller's name, and never looks for the node's DOOR.SYS.
TEST(RecordingRun, NamedDropFileIsReadAtTheCallersStep) {
  const CallerSource named{kSessionDropFile, DropFormat::door32};
  {
    FakePlatform fake;
    addHost(fake);
    // With the node's own DOOR.SYS gone, a run that still depended on it would fail here instead
    // of counting Annie.
    fake.removeFile("\\HOST\\WCWORK\\NODE1\\DOOR.SYS");
    fake.addFile(kSessionDropFile, door32("Ann Lee", "Annie"));
    fake.commandTail = "01 2";
    EXPECT_EQ(runOnFake(
                  fake,
                  [&] {
                    RecordingProgress progress;
                    recordingRunFrom(facesOf(fake), named, progress);
                  },
                  kRecorderProgram),
              0);
    EXPECT_EQ(fake.console, "");
    EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), record("Chess", "ANN LEE", "03-30-1995", " 4 ") +
                                                 record("Word Hunt", "Annie", kToday, " 10 ") +
                                                 record("Trivia", "CY DEE", "03-29-1995", " 0 "));
  }
  {
    FakePlatform fake;
    addHost(fake);
    // The host made the session's folder, but no drop file in it.
    fake.addDirectory("/tmp/enigma-session.q7Rk2x");
    fake.commandTail = "01 2";
    fake.consoleOutput = false;
    const std::string statistics = fake.fileBytes("\\ZALTO.STA");
    EXPECT_EQ(runOnFake(
                  fake,
                  [&] {
                    RecordingProgress progress;
                    recordingRunFrom(facesOf(fake), named, progress);
                  },
                  kRecorderProgram),
              53);
    // The folder exists, so the missing file gives 53 and not 76. The node's DOOR.SYS is still
    // present in this half, and the run must fail at the caller's step without falling back on it.
    EXPECT_EQ(fake.console, "\r\nFile not found in module ZALTOM   at address 0001:0003\r\n");
    EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), statistics);
    EXPECT_FALSE(fake.lockHeld);
  }
}

// How far the run got, for a caller that must tell a counted launch from
// one that is not when the run fails: the lock once it is taken, the
// statistics once the new file has taken the old one's place, whatever
// fails after.
TEST(RecordingRun, ProgressTellsWhetherTheLaunchWasCounted) {
  struct Case {
    const char* what;
    FakeCall call;
    const char* nameFragment;
    bool lockTaken;
    bool statisticsInPlace;
  };
  // The flags change at two points. Up to the lock's being granted both are false. A failed rename
  // of ZALTO.ST$ leaves the old statistics in place, so only the first is true. Once the rename is
  // done both are true, even when forcing it to disk or writing a menu fails.
  const std::vector<Case> table = {
      {"the lock file refused", FakeCall::openLockFile, "", false, false},
      {"the lock not to be asked for", FakeCall::tryLock, "", false, false},
      {"the statistics unreadable", FakeCall::readFile, "ZALTO.STA", true, false},
      {"the new statistics not renamed", FakeCall::commitReplacement, "ZALTO.ST$", true, false},
      {"the rename not forced", FakeCall::syncDirectoryOf, "", true, true},
      {"the text menu not renamed", FakeCall::commitReplacement, "DOORS.BB$", true, true},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    addHost(fake);
    fake.commandTail = "01 2";
    fake.consoleInput = false;
    fake.failCall(c.call, DosError::generalFailure, 1, c.nameFragment);
    // Declared outside the run so that what was set before the failure can still be read after the
    // run has ended.
    RecordingProgress progress;
    const int status = runOnFake(
        fake, [&] { recordingRunFrom(facesOf(fake), CallerSource{}, progress); }, kRecorderProgram);
    // Shows that the planned failure really struck; otherwise the flags of a good run could be
    // mistaken for those of a failed one.
    EXPECT_NE(status, 0) << c.what;
    EXPECT_EQ(progress.lockTaken, c.lockTaken) << c.what;
    EXPECT_EQ(progress.statisticsInPlace, c.statisticsInPlace) << c.what;
  }
  FakePlatform fake;
  addHost(fake);
  fake.commandTail = "01 2";
  RecordingProgress progress;
  EXPECT_EQ(runOnFake(
                fake, [&] { recordingRunFrom(facesOf(fake), CallerSource{}, progress); },
                kRecorderProgram),
            0);
  EXPECT_TRUE(progress.lockTaken);
  EXPECT_TRUE(progress.statisticsInPlace);
}

TEST(RecordingRun, MenuFailuresKeepTheLaunchCounted) {
  struct Case {
    std::string blocked;
    std::string other;
    std::string report;
    bool otherWritten;
  };
  // The text menu is step 7 and the RIP menu step 8. A failure at the first ends the run before
  // the second is begun, while a failure at the second leaves the text menu already written.
  const std::vector<Case> table = {
      {"\\HOST\\DISP\\DOORS.BBS", "\\HOST\\DISP\\DOORS.RIP",
       "Path/File access error in module ZALTOM   at address 0001:0007", false},
      {"\\HOST\\DISP\\DOORS.RIP", "\\HOST\\DISP\\DOORS.BBS",
       "Path/File access error in module ZALTOM   at address 0001:0008", true},
  };
  for (const Case& c : table) {
    FakePlatform fake;
    addHost(fake);
    fake.addFile(c.blocked, "old menu\r\n");
    fake.setReadOnly(c.blocked);
    fake.commandTail = "01 2";
    fake.consoleInput = false;
    EXPECT_EQ(runOnFake(
                  fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram),
              75)
        << c.blocked;
    EXPECT_EQ(fake.console, "\r\n" + c.report + "\r\n");
    // The status is 75, yet the record shows the new user, date and count of 10: a menu failure
    // does not undo the statistics, so a non-zero status alone does not mean the launch went
    // uncounted.
    EXPECT_NE(fake.fileBytes("\\ZALTO.STA").find("Word Hunt\r\nJOHN DOE\r\n04-01-1995\r\n 10 \r\n"),
              std::string::npos);
    // The menu that could not be replaced keeps its old content in full and is not left empty or
    // partly written.
    EXPECT_EQ(fake.fileBytes(c.blocked), "old menu\r\n");
    EXPECT_EQ(fake.fileExists(c.other), c.otherWritten);
    EXPECT_FALSE(fake.lockHeld);
  }
}

}  // namespace
