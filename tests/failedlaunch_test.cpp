// Launches zalto launch could not count, on boards made by ZAINITM and run
// by the real programs: the door runs all the same, the journal holds a
// failed line with the failure and its location, no view counts it, zalto
// recent shows it and zalto check names it while it is a node's latest
// launch. Events of a later version are passed over by every view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The journal's event lines, each split into its fields, the notes left out.
std::vector<std::vector<std::string>> journalEvents(const fs::path& journal) {
  std::vector<std::vector<std::string>> events;
  std::istringstream lines(bytesOf(journal));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() != '#') events.push_back(fieldsOf(line));
  }
  return events;
}

// A board of two doors and two nodes with their callers, its statistics
// and journal made by ZAINITM.
class FailedLaunch : public ::testing::Test {
 public:
  void SetUp() override {
    folders = layOutBoard(
        {.prefix = "fl", .doors = {"Chess", "Word Hunt"}, .callers = {"ALICE SMITH", "BOB JONES"}});
    root = folders.root;
  }

  void TearDown() override { removeBoard(folders); }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments) const {
    return runProgram(programRun(commandLine(program, arguments), root.string()));
  }

  Outcome zalto(const std::vector<std::string>& arguments) const { return run(kTool, arguments); }

  // zalto launch [OPTIONS] NODE DOOR -- sh -c 'touch ran; exit 7'
  Outcome launchDoor(const std::vector<std::string>& launch) const {
    std::vector<std::string> arguments = {"launch"};
    arguments.insert(arguments.end(), launch.begin(), launch.end());
    arguments.insert(arguments.end(), {"--", "sh", "-c", "touch ran; exit 7"});
    return zalto(arguments);
  }

  nlohmann::json json(const std::vector<std::string>& arguments) const {
    const Outcome shown = zalto(arguments);
    EXPECT_EQ(shown.err, "");
    return nlohmann::json::parse(shown.out);
  }

  std::vector<std::vector<std::string>> events() const { return journalEvents(root / "ZALTO.LOG"); }

  void appendToJournal(const std::string& line) const {
    std::ofstream(root / "ZALTO.LOG", std::ios::app) << line;
  }

  HostFolders folders;
  fs::path root;
};

// Each launch that fails before the statistics count it: the door runs
// with its own status, the journal gets the failed line and no end, and
// the statistics and menus stay as they were.
TEST_F(FailedLaunch, TheJournalHoldsTheFailureAndTheDoorRuns) {
  const struct {
    const char* what;
    std::vector<std::string> launch;
    std::string failure;
    std::string location;
  } cases[] = {
      {"a door the settings do not have", {"1", "5"}, "9", "0001:0005"},
      {"a drop file that is not there",
       {"--drop-file", (root / "NOPE.SYS").string(), "2", "1"},
       "53",
       "0001:0003"},
      {"a node without its folder", {"3", "1"}, "76", "0001:0003"},
  };
  const std::string statistics = bytesOf(root / "ZALTO.STA");
  const std::string menu = bytesOf(fs::path(folders.display) / "DOORS.BBS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "ran");
    const Outcome door = launchDoor(c.launch);
    EXPECT_EQ(door.status, 7);
    EXPECT_EQ(door.out, "");
    EXPECT_EQ(door.err, "");
    EXPECT_TRUE(fs::exists(root / "ran"));
    const std::vector<std::vector<std::string>> journal = events();
    ASSERT_FALSE(journal.empty());
    const std::vector<std::string>& failed = journal.back();
    ASSERT_EQ(failed.size(), 6u);
    EXPECT_EQ(failed[1], "failed");
    EXPECT_EQ(failed[2], c.launch[c.launch.size() - 2]);
    EXPECT_EQ(failed[3], c.launch.back());
    EXPECT_EQ(failed[4], c.failure);
    EXPECT_EQ(failed[5], c.location);
    EXPECT_EQ(failed[0].substr(0, 10), todayAs("%Y-%m-%d"));
  }
  EXPECT_EQ(events().size(), 1u + std::size(cases));  // the reset, then one line each
  EXPECT_EQ(bytesOf(root / "ZALTO.STA"), statistics);
  EXPECT_EQ(bytesOf(fs::path(folders.display) / "DOORS.BBS"), menu);
}

// A launch whose run failed after ZALTO.STA took its place is counted:
// its launch line and its end, with the door's status, are there.
TEST_F(FailedLaunch, ALaunchCountedBeforeItsRunFailedKeepsItsEnd) {
  const fs::path display = folders.display;
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      // 76 at 0001:0007: the text menu has no folder.
      {"no DISP", [&] { fs::remove_all(display); }},
      // 75 at 0001:0008: DISP made again, a folder where the RIP menu goes.
      {"a folder as DOORS.RIP", [&] { fs::create_directories(display / "DOORS.RIP"); }},
  };
  long long launches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(launchDoor({"1", "2"}).status, 7);
    ++launches;
    const std::vector<std::vector<std::string>> journal = events();
    ASSERT_GE(journal.size(), 3u);
    const std::vector<std::string>& launch = journal[journal.size() - 2];
    const std::vector<std::string>& end = journal.back();
    EXPECT_EQ(launch[1], "launch");
    EXPECT_EQ(launch[4], "Word Hunt");
    EXPECT_EQ(launch[5], "ALICE SMITH");
    EXPECT_EQ(end[1], "end");
    EXPECT_EQ(end[2], "1");
    EXPECT_EQ(end[3], "2");
    EXPECT_EQ(end[5], "7");
    const nlohmann::json report = json({"report", "--format", "json"});
    EXPECT_EQ(report["total_launches"], launches);
    EXPECT_EQ(json({"recent", "--format", "json"})["launches"][0]["exit"], 7);
  }
}

// Without a journal a failed launch leaves no trace in the folder; the
// journal is on only while its file is there.
TEST_F(FailedLaunch, NoJournalNoLine) {
  fs::remove(root / "ZALTO.LOG");
  EXPECT_EQ(launchDoor({"1", "5"}).status, 7);
  EXPECT_FALSE(fs::exists(root / "ZALTO.LOG"));
}

// A run that failed waiting for the lock is not journalled: the line would
// wait for that lock again while the caller waits for the door.
TEST_F(FailedLaunch, ALockThatStaysTakenIsNotWaitedForTwice) {
  const int held = open((root / "ZALTO.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(launchDoor({"1", "1"}).status, 7);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  close(held);
  EXPECT_EQ(events().size(), 1u);
}

// recent shows a failed launch in every form, the failure where the caller
// stands; the launches keep their fields and places.
TEST_F(FailedLaunch, RecentShowsTheFailure) {
  ASSERT_EQ(launchDoor({"2", "2"}).status, 7);
  ASSERT_EQ(launchDoor({"1", "5"}).status, 7);

  const nlohmann::json launches = json({"recent", "--format", "json"})["launches"];
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0]["event"], "failed");
  EXPECT_EQ(launches[0]["node"], 1);
  EXPECT_EQ(launches[0]["door"], 5);
  EXPECT_EQ(launches[0]["failure"], 9);
  EXPECT_EQ(launches[0]["location"], "0001:0005");
  for (const char* none : {"name", "caller", "seconds", "exit"}) {
    EXPECT_TRUE(launches[0][none].is_null()) << none;
  }
  EXPECT_EQ(launches[1]["event"], "launch");
  EXPECT_EQ(launches[1]["caller"], "BOB JONES");
  EXPECT_EQ(launches[1]["exit"], 7);
  EXPECT_TRUE(launches[1]["failure"].is_null());
  EXPECT_TRUE(launches[1]["location"].is_null());

  const Outcome csv = zalto({"recent", "--format", "csv"});
  const std::vector<std::string> rows = linesOf(csv.out);
  ASSERT_EQ(rows.size(), 3u) << csv.out;
  EXPECT_EQ(rows[0], "time,node,door,name,caller,seconds,exit,event,failure,location");
  EXPECT_EQ(rows[1].substr(rows[1].find(',')), ",1,5,,,,,failed,9,0001:0005");
  EXPECT_EQ(rows[2].substr(rows[2].find(',')), ",2,2,Word Hunt,BOB JONES,0,7,launch,,");

  const Outcome table = zalto({"recent"});
  const std::vector<std::string> lines = outputLines(table.out);
  ASSERT_EQ(lines.size(), 3u) << table.out;
  EXPECT_NE(lines[1].find("1     5  -          not counted: failure 9 at 0001:0005"),
            std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2].find("not counted"), std::string::npos) << lines[2];
}

// check names a node whose latest launch failed as a problem until a later
// launch on it counts; another node's failure stays named.
TEST_F(FailedLaunch, CheckNamesTheNodesLatestFailedLaunch) {
  ASSERT_EQ(launchDoor({"1", "5"}).status, 7);
  ASSERT_EQ(launchDoor({"--drop-file", (root / "NOPE.SYS").string(), "2", "1"}).status, 7);
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 1);
  const std::string today = todayAs("%Y-%m-%d");
  EXPECT_NE(checked.out.find("problem node 1: the latest launch, door 5 at " + today),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(", was not counted: it failed at 0001:0005, door 5 is not in "
                             "ZALTOM.CFG (failure 9, Subscript out of range)"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("problem node 2: the latest launch, door 1 at " + today),
            std::string::npos);
  EXPECT_NE(checked.out.find("failed at 0001:0003, the drop file is not there (failure 53"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(zalto({"check", "--quiet"}).status, 1);
  const nlohmann::json findings = json({"check", "--format", "json"})["findings"];
  int failedNamed = 0;
  for (const nlohmann::json& finding : findings) {
    if (finding["subject"] == "node 1" && finding["severity"] == "problem") {
      EXPECT_EQ(finding["failure"], 9);
      ++failedNamed;
    }
  }
  EXPECT_EQ(failedNamed, 1);

  // The failure the counts compare with is no launch: the journal and the
  // statistics still agree.
  EXPECT_NE(checked.out.find("ZALTO.LOG: 0 launches since its last reset, the statistics count "
                             "0: the same"),
            std::string::npos)
      << checked.out;

  ASSERT_EQ(launchDoor({"1", "1"}).status, 7);
  const Outcome mended = zalto({"check"});
  EXPECT_EQ(mended.out.find("problem node 1"), std::string::npos) << mended.out;
  EXPECT_NE(mended.out.find("problem node 2"), std::string::npos) << mended.out;
  EXPECT_EQ(zalto({"check", "--quiet"}).status, 1);
  ASSERT_EQ(launchDoor({"2", "2"}).status, 7);
  const Outcome good = zalto({"check"});
  EXPECT_EQ(good.out.find("was not counted"), std::string::npos) << good.out;
  EXPECT_EQ(zalto({"check", "--quiet"}).status, 0) << good.out;
}

// The views that count see the counted launch alone.
TEST_F(FailedLaunch, ReportAndWebCountNoFailedLine) {
  ASSERT_EQ(launchDoor({"1", "1"}).status, 7);
  ASSERT_EQ(launchDoor({"1", "5"}).status, 7);
  ASSERT_EQ(launchDoor({"2", "9"}).status, 7);
  for (const std::vector<std::string>& query : std::vector<std::vector<std::string>>{
           {"report", "--format", "json"},
           {"report", "--format", "json", "--days", "1"},
           {"report", "--format", "json", "--by", "caller"},
           {"report", "--format", "json", "--by", "day"},
       }) {
    SCOPED_TRACE(testing::PrintToString(query));
    const Outcome report = zalto(query);
    EXPECT_EQ(report.err, "");
    EXPECT_EQ(nlohmann::json::parse(report.out)["total_launches"], 1);
  }
  const fs::path page = root / "page.html";
  ASSERT_EQ(zalto({"web", page.string()}).status, 0);
  const std::string html = bytesOf(page);
  EXPECT_NE(html.find("<caption>1 launch in all, at most 1 a day;"), std::string::npos);
  EXPECT_EQ(html.find("could not be read"), std::string::npos);
}

// An event of a later version, and one this version knows among fields it
// does not, are passed over by every view; a line that is no event at all
// is still named.
TEST_F(FailedLaunch, AnEventOfALaterVersionIsPassedOver) {
  ASSERT_EQ(launchDoor({"1", "1"}).status, 7);
  const std::string time = events().back()[0];
  appendToJournal(time + "\tfuture\t1\t1\tsomething\n" + time + "\tpaused\n");
  const std::string recentBefore = zalto({"recent", "--format", "csv"}).out;

  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out.find("cannot be read"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("1 launch since its last reset, the statistics count 1: the same"),
            std::string::npos)
      << checked.out;
  const Outcome report = zalto({"report", "--days", "1"});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.err, "");
  const fs::path page = root / "page.html";
  ASSERT_EQ(zalto({"web", page.string()}).status, 0);
  EXPECT_EQ(bytesOf(page).find("could not be read"), std::string::npos);
  const nlohmann::json launches = json({"recent", "--format", "json"})["launches"];
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["event"], "launch");

  // Upper case, a digit or nothing at all in the event's place is no event.
  appendToJournal(time + "\tFuture\t1\t1\n" + time + "\tv2\t1\t1\n" + time + "\t\t1\t1\n");
  const Outcome named = zalto({"check"});
  EXPECT_NE(named.out.find("3 lines cannot be read and are left out"), std::string::npos)
      << named.out;
  EXPECT_EQ(zalto({"report", "--days", "1"}).err,
            "zalto: ZALTO.LOG: 3 lines cannot be read and are left out; zalto check tells more\n");
  EXPECT_EQ(zalto({"recent", "--format", "csv"}).out, recentBefore);
}

// Every reader leaves out the same lines: check names each by its number
// and counts none of them, and report, recent and web show the one launch
// the statistics count and say how many lines they could not read.
TEST_F(FailedLaunch, EveryViewLeavesOutTheSameUnreadableLines) {
  ASSERT_EQ(zalto({"launch", "1", "1", "--", "sh", "-c", "exit 0"}).status, 0);
  const std::string time = events().back()[0];
  ASSERT_EQ(events().size(), 3u);  // the reset, the launch and its end: lines 2 to 4
  appendToJournal(
      "garbage\n"                                                 // 5
      "2026-13-45T99:00:00+01:00\tlaunch\t1\t1\tChess\tANN\t2\n"  // 6
      "2026-02-29T10:00:00+01:00\tend\t1\t1\t60\t0\n" +           // 7
      time +
      "\tlaunch\t2\t1\tChess\n" +                   // 8
      time + "\tend\t2\t1\tlong\t0\n" +             // 9
      time + "\tlaunch\t2\t1\tChess\tBOB\ttwo\n");  // 10
  const Outcome checked = zalto({"check"});
  EXPECT_NE(checked.out.find("6 lines cannot be read and are left out: line 5, 6, 7, 8, 9 and 1 "
                             "more"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("1 launch since its last reset, the statistics count 1: the same"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(checked.out.find("stopped"), std::string::npos) << checked.out;
  const std::string unread =
      "zalto: ZALTO.LOG: 6 lines cannot be read and are left out; zalto check tells more\n";
  for (const std::vector<std::string>& query : std::vector<std::vector<std::string>>{
           {"report", "--format", "json", "--days", "7"},
           {"report", "--format", "json", "--by", "caller"},
           {"report", "--format", "json", "--by", "day"},
       }) {
    SCOPED_TRACE(testing::PrintToString(query));
    const Outcome report = zalto(query);
    EXPECT_EQ(report.err, unread);
    EXPECT_EQ(nlohmann::json::parse(report.out)["total_launches"], 1);
  }
  const nlohmann::json launches = json({"recent", "--format", "json"})["launches"];
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["caller"], "ALICE SMITH");
  EXPECT_EQ(launches[0]["exit"], 0);
  const fs::path page = root / "page.html";
  ASSERT_EQ(zalto({"web", page.string()}).status, 0);
  const std::string html = bytesOf(page);
  EXPECT_NE(html.find("6 lines of the history could not be read"), std::string::npos);
  EXPECT_NE(html.find("<caption>1 launch in all, at most 1 a day;"), std::string::npos);
}

}  // namespace
