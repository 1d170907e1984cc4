// Runs stopped at any moment, lines that cannot be taken back and boards
// changed between launches, on boards whose journal ZAINITM made: what
// every view counts from the journal agrees with ZALTO.STA, door by door,
// and no launch the statistics counted is left out.
//
// The moments come from runs on the fake platform: its files before every
// call that changes one, after it, and part of the way through every
// write, are what a kill at that moment leaves, and the real zalto reads
// them from a folder. Runs of the real ZALTOM killed outright add the
// moments the kernel gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "common/recording.h"
#include "initializer/initialization.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/toolplatform.h"
#include "tool/run/doorlauncher.h"

namespace {

namespace fs = std::filesystem;

// Two doors of one name: a door is known by its number and name together.
const std::vector<std::string> kDoors = {"Chess", "Word Hunt", "Chess"};
const std::vector<std::string> kCallers = {"ALICE SMITH", "BOB JONES"};
// Earlier than any launch of the tests: every line of the journal counts.
const std::string kEveryDay = "1990-01-01";

// --- Boards on the fake platform ---------------------------------------------

constexpr const char* kFolder = "\\BBS\\";

// Every file of the fake, by its stored name.
using FakeFiles = std::map<std::string, std::string>;

FakeFiles filesOf(const FakePlatform& fake) {
  FakeFiles files;
  for (const std::string& name : fake.fileNames()) files[name] = fake.fileBytes(name);
  return files;
}

std::string settingsOf(const std::vector<std::string>& doors) {
  std::string file = "Zalto doors\r\nC:\\HOST\r\n " + std::to_string(doors.size()) + " \r\n";
  for (const std::string& door : doors) file += door + "\r\n";
  return file;
}

// The board's settings, a caller on each node and the menus' folder, with
// the files given on top.
void fakeBoard(FakePlatform& fake, const FakeFiles& files = {}) {
  fake.workingDirectory = "\\BBS";
  fake.consoleInput = false;
  fake.consoleOutput = false;
  fake.addFile("\\BBS\\ZALTOM.CFG", settingsOf(kDoors));
  for (std::size_t node = 1; node <= kCallers.size(); ++node) {
    fake.addFile("\\HOST\\WCWORK\\NODE" + std::to_string(node) + "\\DOOR.SYS",
                 dropFile(kCallers[node - 1]));
  }
  fake.addDirectory("\\HOST\\DISP");
  for (const auto& [name, bytes] : files) fake.addFile(name, bytes);
}

int launchOnFake(FakePlatform& fake, const std::string& tail) {
  fake.commandTail = tail;
  return runOnFake(
      fake, [&] { recordingRun(facesOf(fake)); }, kRecorderProgram);
}

int initializeOnFake(FakePlatform& fake) {
  return runOnFake(
      fake, [&] { initializationRun(facesOf(fake)); }, kInitializerProgram);
}

// A board ZAINITM started, then launched: door 1 twice, door 3 once.
FakeFiles usedFakeBoard() {
  FakePlatform fake;
  fakeBoard(fake);
  EXPECT_EQ(initializeOnFake(fake), 0);
  for (const char* tail : {"01 1", "02 3", "01 1"}) EXPECT_EQ(launchOnFake(fake, tail), 0);
  return filesOf(fake);
}

// The files at every moment a kill could stop the run: before its first
// call that changes a file, after each such call, and with part of each
// write made (a byte, half, all but the last byte).
class MomentsFake : public FakePlatform {
 public:
  std::vector<FakeFiles> moments;

  void noteMoment() { moments.push_back(filesOf(*this)); }

  TransferResult writeFile(int handle, const char* data, std::size_t size) override {
    const FakeFiles before = filesOf(*this);
    const TransferResult written = FakePlatform::writeFile(handle, data, size);
    const std::string name = calls().back().name;
    for (const std::size_t made : {std::size_t{1}, size / 2, size - 1}) {
      if (made == 0 || made >= size || before.count(name) == 0) continue;
      FakeFiles cut = before;
      cut[name] += std::string(data, made);
      moments.push_back(cut);
    }
    noteMoment();
    return written;
  }
  OpenResult createReplacement(const std::string& target, const std::string& temporary) override {
    const OpenResult made = FakePlatform::createReplacement(target, temporary);
    noteMoment();
    return made;
  }
  DosError commitReplacement(int handle) override {
    const DosError committed = FakePlatform::commitReplacement(handle);
    noteMoment();
    return committed;
  }
  void discardReplacement(int handle) override {
    FakePlatform::discardReplacement(handle);
    noteMoment();
  }
  AppendOpening openForAppending(const std::string& name, bool create) override {
    const AppendOpening opened = FakePlatform::openForAppending(name, create);
    noteMoment();
    return opened;
  }
  DosError truncateFile(int handle, std::size_t size) override {
    const DosError cut = FakePlatform::truncateFile(handle, size);
    noteMoment();
    return cut;
  }
};

// The moments that differ in what the views read: the statistics and the
// journal.
std::vector<FakeFiles> distinctMoments(const std::vector<FakeFiles>& moments) {
  std::map<std::pair<std::string, std::string>, FakeFiles> distinct;
  for (const FakeFiles& files : moments) {
    const auto fileOr = [&files](const std::string& name) {
      const auto found = files.find(name);
      return found == files.end() ? std::string("(none)") : found->second;
    };
    distinct.emplace(std::make_pair(fileOr("\\BBS\\ZALTO.STA"), fileOr("\\BBS\\ZALTO.LOG")), files);
  }
  std::vector<FakeFiles> list;
  list.reserve(distinct.size());
  for (const auto& [key, files] : distinct) list.push_back(files);
  return list;
}

// The moments of one run of `program` on `files`, the last its end.
std::vector<FakeFiles> momentsOfRun(const FakeFiles& files,
                                    const std::function<int(FakePlatform&)>& program) {
  MomentsFake fake;
  fakeBoard(fake, files);
  fake.noteMoment();
  EXPECT_EQ(program(fake), 0);
  fake.noteMoment();
  return distinctMoments(fake.moments);
}

// --- What the real zalto makes of a board -------------------------------------

// The records of a CSV of plain cells, each split at its commas.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    std::vector<std::string>& row = rows.emplace_back();
    const std::string line = text.substr(start, end - start);
    std::size_t cell = 0;
    for (std::size_t comma = line.find(','); comma != std::string::npos;
         comma = line.find(',', cell)) {
      row.push_back(line.substr(cell, comma - cell));
      cell = comma + 1;
    }
    row.push_back(line.substr(cell));
    start = end + 2;
  }
  return rows;
}

// Line 4 of each record of ZALTO.STA, read as the whole number it holds.
std::vector<long> storedCounts(const std::string& statistics) {
  const std::vector<std::string> lines = linesOf(statistics);
  std::vector<long> counts;
  for (std::size_t line = 3; line < lines.size(); line += 4) {
    counts.push_back(std::stol(lines[line]));
  }
  return counts;
}

// The journal's lines without their line ends.
std::vector<std::string> journalLines(const std::string& journal) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = journal.find('\n'); end != std::string::npos;
       end = journal.find('\n', start)) {
    lines.push_back(journal.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

long sumOf(const std::vector<long>& counts) {
  return std::accumulate(counts.begin(), counts.end(), 0L);
}

// A statistics folder of the real file system for zalto to read: the
// settings of the board, its statistics and its journal.
class ViewedBoard : public testing::Test {
 protected:
  void SetUp() override {
    folders =
        layOutBoard({.prefix = "zk", .doors = kDoors, .callers = kCallers, .initialised = false});
    root = folders.root;
  }
  void TearDown() override { removeBoard(folders); }

  void writeSettings(const std::vector<std::string>& doors) const {
    writeSettingsFile(folders, folders.host, std::to_string(doors.size()), doors);
  }

  // The statistics and the journal as the fake holds them, or none.
  void takeFromFake(const FakeFiles& files) const {
    for (const char* name : {"ZALTO.STA", "ZALTO.LOG"}) {
      const auto found = files.find(kFolder + std::string(name));
      if (found == files.end()) {
        fs::remove(root / name);
      } else {
        writeFile(root / name, found->second);
      }
    }
  }

  Outcome zalto(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {kTool, "--dir", root.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(programRun(command, root.string()));
  }

  // The launches of a view's CSV, the column named, row by row.
  std::vector<long> launchColumn(const std::vector<std::string>& arguments) const {
    const Outcome viewed = zalto(arguments);
    EXPECT_EQ(viewed.status, 0) << viewed.err;
    const std::vector<std::vector<std::string>> rows = csvRows(viewed.out);
    std::vector<long> launches;
    if (rows.empty()) return launches;
    const auto column = static_cast<std::size_t>(
        std::find(rows[0].begin(), rows[0].end(), "launches") - rows[0].begin());
    for (std::size_t row = 1; row < rows.size(); ++row) {
      launches.push_back(std::stol(rows[row].at(column)));
    }
    return launches;
  }

  // The launches the journal's views count by door, over every day the
  // journal holds.
  std::vector<long> launchesByDoor() const {
    return launchColumn({"report", "--since", kEveryDay, "--format", "csv"});
  }
  // The launches zalto report by caller counts since the last reset.
  long launchesSinceReset() const {
    return sumOf(launchColumn({"report", "--by", "caller", "--format", "csv"}));
  }
  // The launches of every day: by caller, by day and zalto recent.
  std::vector<long> launchesOfEveryView() const {
    const Outcome recent = zalto({"recent", "--limit", "100000", "--format", "csv"});
    EXPECT_EQ(recent.status, 0) << recent.err;
    long recentLaunches = 0;
    for (const std::vector<std::string>& row : csvRows(recent.out)) {
      if (row.size() > 7 && row[7] == "launch") ++recentLaunches;
    }
    return {
        sumOf(launchColumn({"report", "--by", "caller", "--since", kEveryDay, "--format", "csv"})),
        sumOf(launchColumn({"report", "--by", "day", "--since", kEveryDay, "--format", "csv"})),
        recentLaunches};
  }

  std::vector<long> statisticsCounts() const {
    return storedCounts(fileBytes(root / "ZALTO.STA").value_or(""));
  }

  // On a board whose one reset began the journal: every view counts, door
  // by door, what ZALTO.STA counts.
  void expectViewsAgreeWithTheStatistics() const {
    const std::vector<long> counts = statisticsCounts();
    SCOPED_TRACE("journal:\n" + fileBytes(root / "ZALTO.LOG").value_or("(none)"));
    EXPECT_EQ(launchesByDoor(), counts);
    const long total = sumOf(counts);
    EXPECT_EQ(launchesSinceReset(), total);
    EXPECT_EQ(launchesOfEveryView(), std::vector<long>(3, total));
  }

  Outcome launch(std::size_t node, std::size_t door) const {
    return runProgram(programRun(
        commandLine(kRecorder, {"0" + std::to_string(node), std::to_string(door)}), root));
  }

  HostFolders folders;
  fs::path root;
};

// --- Kills ---------------------------------------------------------------------

// A launch stopped at every moment of its run, and the same door's next
// launch on what it left: the views count what the statistics count, a
// line forced but never committed and a line cut short left out. The
// killed launch is of a door with lines before it, and of one with none.
TEST_F(ViewedBoard, ALaunchKilledAtAnyMomentLeavesTheViewsAgreeing) {
  const FakeFiles used = usedFakeBoard();
  for (const char* tail : {"01 1", "02 2"}) {
    SCOPED_TRACE(tail);
    const std::vector<FakeFiles> moments =
        momentsOfRun(used, [tail](FakePlatform& fake) { return launchOnFake(fake, tail); });
    EXPECT_GE(moments.size(), 6u) << "before, a cut line (3), the whole line, counted";
    for (std::size_t moment = 0; moment < moments.size(); ++moment) {
      SCOPED_TRACE("moment " + std::to_string(moment));
      takeFromFake(moments[moment]);
      expectViewsAgreeWithTheStatistics();
      FakePlatform next;
      fakeBoard(next, moments[moment]);
      ASSERT_EQ(launchOnFake(next, tail), 0);
      takeFromFake(filesOf(next));
      expectViewsAgreeWithTheStatistics();
    }
  }
}

// ZALTOM started and killed outright 0 to 15 ms later, many times, door
// after door: whatever moment each kill met, the views agree with the
// statistics after it.
TEST_F(ViewedBoard, RealRunsKilledOutrightLeaveTheViewsAgreeing) {
  ASSERT_EQ(runProgram(programRun({kInitializer}, root)).status, 0);
  constexpr int kRuns = 40;
  for (int run = 0; run < kRuns; ++run) {
    const std::size_t node = static_cast<std::size_t>(run) % 2 + 1;
    const std::size_t door = static_cast<std::size_t>(run) % 3 + 1;
    // Half the kills within the first 2 ms, where a run is still at work.
    const std::chrono::microseconds delay(run % 2 == 0 ? (run * 131) % 2000 : (run * 2731) % 16000);
    SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay.count()) +
                 " us");
    const pid_t child = startProgram(programRun(
        commandLine(kRecorder, {"0" + std::to_string(node), std::to_string(door)}), root));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    waitForProgram(child, std::chrono::seconds(30));
    expectViewsAgreeWithTheStatistics();
  }
}

// ZAINITM stopped at every moment over a used board, then a launch of
// every door: a reset whose line stands while the counts were not reset is
// no reset, and the launches since the last reset that took effect are
// what the statistics count.
TEST_F(ViewedBoard, AResetKilledAtAnyMomentCountsOnlyWhenItTookEffect) {
  const FakeFiles used = usedFakeBoard();
  const std::vector<FakeFiles> moments = momentsOfRun(used, initializeOnFake);
  EXPECT_GE(moments.size(), 6u);
  for (std::size_t moment = 0; moment < moments.size(); ++moment) {
    SCOPED_TRACE("moment " + std::to_string(moment));
    FakePlatform next;
    fakeBoard(next, moments[moment]);
    for (const char* tail : {"01 1", "02 2", "01 3"}) ASSERT_EQ(launchOnFake(next, tail), 0);
    takeFromFake(filesOf(next));
    EXPECT_EQ(launchesSinceReset(), sumOf(statisticsCounts()))
        << fileBytes(root / "ZALTO.LOG").value_or("");
  }
}

// --- Lines that cannot be taken back ------------------------------------------

// A run that fails before its statistics take their place and cannot cut
// the journal back reports both failures; its line stays, and the views
// leave it out, before the door's next launch and after it. ZAINITM's reset
// line that stays so is no reset: the counts it did not reset go on.
TEST_F(ViewedBoard, ALineThatCannotBeTakenBackIsLeftOut) {
  const struct {
    const char* what;
    FakeCall failing;
    std::string fragment;  // of the name of the file whose call fails
    int status;
    std::string reports;
  } cases[] = {
      {"the statistics not renamed", FakeCall::commitReplacement, "ZALTO.ST", 75,
       "\r\nPath/File access error in module ZALTOM   at address 0001:0006\r\n"
       "\r\nPermission denied in module ZALTOM   at address 0001:0006\r\n"},
      {"the line not forced", FakeCall::syncFile, "ZALTO.LOG", 25,
       "\r\nDevice fault in module ZALTOM   at address 0001:0006\r\n"
       "\r\nPermission denied in module ZALTOM   at address 0001:0006\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fakeBoard(fake, usedFakeBoard());
    const std::string statistics = fake.fileBytes("\\BBS\\ZALTO.STA");
    const std::string journal = fake.fileBytes("\\BBS\\ZALTO.LOG");
    fake.failCall(c.failing,
                  c.failing == FakeCall::syncFile ? DosError::writeFault : DosError::accessDenied,
                  1, c.fragment);
    fake.failCall(FakeCall::truncateFile, DosError::writeProtected, 1, "ZALTO.LOG");
    EXPECT_EQ(launchOnFake(fake, "01 1"), c.status);
    EXPECT_EQ(fake.console, c.reports);
    EXPECT_EQ(fake.fileBytes("\\BBS\\ZALTO.STA"), statistics);
    EXPECT_GT(fake.fileBytes("\\BBS\\ZALTO.LOG").size(), journal.size());
    takeFromFake(filesOf(fake));
    expectViewsAgreeWithTheStatistics();
    ASSERT_EQ(launchOnFake(fake, "01 1"), 0);
    takeFromFake(filesOf(fake));
    expectViewsAgreeWithTheStatistics();
  }

  SCOPED_TRACE("a reset");
  FakePlatform fake;
  fakeBoard(fake, usedFakeBoard());
  const std::string statistics = fake.fileBytes("\\BBS\\ZALTO.STA");
  fake.failCall(FakeCall::commitReplacement, DosError::accessDenied, 1, "ZALTO.ST");
  fake.failCall(FakeCall::truncateFile, DosError::writeProtected, 1, "ZALTO.LOG");
  EXPECT_EQ(initializeOnFake(fake), 75);
  EXPECT_EQ(fake.console,
            "\r\nPath/File access error in module ZAINITM  at address 0002:0003\r\n"
            "\r\nPermission denied in module ZAINITM  at address 0002:0003\r\n");
  EXPECT_EQ(fake.fileBytes("\\BBS\\ZALTO.STA"), statistics);
  const std::string journal = fake.fileBytes("\\BBS\\ZALTO.LOG");
  EXPECT_NE(journal.find("\treset\t\t\t3\n", journal.size() - 40), std::string::npos) << journal;
  for (const char* tail : {"01 1", "02 2", "01 3"}) ASSERT_EQ(launchOnFake(fake, tail), 0);
  takeFromFake(filesOf(fake));
  EXPECT_EQ(sumOf(statisticsCounts()), 6);
  EXPECT_EQ(launchesSinceReset(), 6) << fake.fileBytes("\\BBS\\ZALTO.LOG");
  EXPECT_EQ(launchesByDoor(), statisticsCounts());
}

// --- Failures after the commit --------------------------------------------------

// zalto launch on a run that fails once ZALTO.STA has taken its place (the
// folder's forcing, either menu): the launch is counted, its line stays
// and the door's end follows it, with no failed line; the views count it.
TEST_F(ViewedBoard, ZaltoLaunchJournalsAFailureAfterTheCommitAsCounted) {
  const struct {
    const char* what;
    FakeCall failing;
    std::string fragment;
  } cases[] = {
      {"the folder's forcing, 0001:0006", FakeCall::syncDirectoryOf, "ZALTO.ST"},
      {"the text menu, 0001:0007", FakeCall::createReplacement, "DOORS.BB"},
      {"the RIPscrip menu, 0001:0008", FakeCall::createReplacement, "DOORS.RI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fakeBoard(fake, usedFakeBoard());
    fake.failCall(c.failing, DosError::writeFault, 1, c.fragment);
    ToolPlatform tool(facesOf(fake));
    DoorLaunch door;
    door.node = 2;
    door.door = 1;
    door.command = {"true"};
    EXPECT_EQ(launchDoor(tool, door), 0);
    const std::vector<std::string> lines = journalLines(fake.fileBytes("\\BBS\\ZALTO.LOG"));
    ASSERT_GE(lines.size(), 2u);
    const std::string& launched = lines[lines.size() - 2];
    EXPECT_NE(launched.find("\tlaunch\t2\t1\tChess\tBOB JONES\t3"), std::string::npos) << launched;
    EXPECT_NE(lines.back().find("\tend\t2\t1\t"), std::string::npos) << lines.back();
    EXPECT_EQ(fake.fileBytes("\\BBS\\ZALTO.LOG").find("\tfailed\t"), std::string::npos);
    EXPECT_EQ(storedCounts(fake.fileBytes("\\BBS\\ZALTO.STA")), (std::vector<long>{3, 0, 1}));
    takeFromFake(filesOf(fake));
    expectViewsAgreeWithTheStatistics();
  }
}

// --- Boards changed between launches -------------------------------------------

// Renames, insertions, removals and a restored ZALTO.STA between launches
// of the real ZALTOM: counts restart, and every launch the statistics
// counted is counted by every view, none left out as a launch they lack.
TEST_F(ViewedBoard, BoardsChangedBetweenLaunchesLoseNoCountedLaunch) {
  struct Step {
    std::size_t node = 0;  // a launch of node and door; 0: the change
    std::size_t door = 0;
    std::function<void()> change;
  };
  const auto on = [](std::size_t node, std::size_t door) { return Step{node, door, {}}; };
  const auto doors = [this](const std::vector<std::string>& names) {
    return Step{0, 0, [this, names] { writeSettings(names); }};
  };
  const Step save{0, 0, [this] {
                    fs::copy_file(root / "ZALTO.STA", root / "saved.sta",
                                  fs::copy_options::overwrite_existing);
                  }};
  const Step restore{0, 0, [this] {
                       fs::copy_file(root / "saved.sta", root / "ZALTO.STA",
                                     fs::copy_options::overwrite_existing);
                     }};
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a door renamed",
       {on(1, 1), on(1, 2), on(2, 2), doors({"Chess", "Words", "Chess"}), on(1, 2), on(2, 1)}},
      {"a door renamed and named back",
       {on(1, 2), on(2, 2), doors({"Chess", "Words", "Chess"}), on(1, 2),
        doors({"Chess", "Word Hunt", "Chess"}), on(2, 2)}},
      {"a door renamed to another door's name",
       {on(1, 1), on(1, 2), doors({"Chess", "Chess", "Chess"}), on(2, 2), on(1, 1)}},
      {"a door put in before door 2",
       {on(1, 2), on(1, 3), on(2, 3), doors({"Chess", "Go", "Word Hunt", "Chess"}), on(1, 3),
        on(1, 4), on(2, 2)}},
      {"door 2 taken out",
       {on(1, 2), on(1, 3), on(2, 3), doors({"Chess", "Chess"}), on(1, 2), on(2, 1)}},
      {"the last door taken out, never launched again",
       {on(1, 3), on(2, 3), on(1, 1), doors({"Chess", "Word Hunt"}), on(1, 1)}},
      {"ZALTO.STA restored from two launches back",
       {on(1, 1), on(2, 1), save, on(1, 1), on(2, 1), restore, on(1, 1), on(2, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_EQ(runProgram(programRun({kInitializer}, root)).status, 0);
    long launches = 0;
    for (const Step& step : c.steps) {
      if (step.change) {
        step.change();
        continue;
      }
      ASSERT_EQ(launch(step.node, step.door).status, 0);
      ++launches;
    }
    SCOPED_TRACE("journal:\n" + fileBytes(root / "ZALTO.LOG").value_or(""));
    EXPECT_EQ(launchesOfEveryView(), std::vector<long>(3, launches));
    EXPECT_EQ(launchesSinceReset(), launches);
  }
}

}  // namespace
