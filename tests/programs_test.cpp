// The real programs, run as the host runs them, on host trees in temporary
// directories.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/journal.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrompt = "\r\nHit any key to return to system";

// --- Bytes ------------------------------------------------------------------

std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Today as the programs write it: local date, "MM-DD-YYYY".
std::string todayText() { return todayAs("%m-%d-%Y"); }

// The first lines of a menu, with their line ends.
std::string firstLinesOf(const std::string& bytes, std::size_t count) {
  std::string lines;
  for (std::size_t k = 0; k < count; ++k) lines += linesOf(bytes).at(k) + "\r\n";
  return lines;
}

std::string lastLineOf(const std::string& bytes) { return linesOf(bytes).back() + "\r\n"; }

// The frames of the menus, from the golden menus: both recorder menus share
// theirs, behind the RIPscrip menu's preamble.
const std::string kRecorderHeader = firstLinesOf(goldenBytes("recorder.bbs"), 5);
const std::string kRecorderBottom = lastLineOf(goldenBytes("recorder.bbs"));
const std::string kRipPreamble = firstLinesOf(goldenBytes("recorder.rip"), 1);

// --- Running the programs -----------------------------------------------------

// In a child: becomes the program, started in `directory`.
[[noreturn]] void becomeProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const fs::path& directory) {
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

void redirect(int handle, const char* path, int flags) {
  const int opened = open(path, flags);
  if (opened < 0 || dup2(opened, handle) < 0) _exit(125);
  close(opened);
}

// Reads everything until the writer is gone. A pseudo-terminal's master
// reports the end as EIO.
std::string readAll(int handle) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(handle, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// The exit status once the child has ended, or -1 while it still runs
// after the time given.
int endedWithin(pid_t child, std::chrono::milliseconds timeLimit) {
  const auto end = std::chrono::steady_clock::now() + timeLimit;
  do {
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, WNOHANG) == child) return exitStatusOf(waitStatus);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// A run that has not ended by then hangs; it is killed, and the test sees
// the status of a killed process.
constexpr std::chrono::seconds kRunTimeLimit{20};

// Runs a program with standard input from /dev/null and its outputs into
// pipes, so that a failed run reports and ends without a prompt.
// `closedHandle`, when given, is closed instead for the run.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, int closedHandle = -1,
                   const Identity* identity = nullptr) {
  ProgramRun run = programRun(commandLine(program, arguments), directory);
  run.timeLimit = kRunTimeLimit;
  if (closedHandle >= 0) run.closedHandle = closedHandle;
  if (identity != nullptr) run.identity = *identity;
  return ::runProgram(run);
}

// Starts a program with every standard handle on /dev/null, not waiting.
pid_t startQuietly(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
  return startProgram(programRun(commandLine(program, arguments), directory));
}

// One run among many, with the moments it started and ended on one clock
// of starts and ends.
struct Job {
  std::string program;
  std::vector<std::string> arguments;
  int status = -1;
  long started = 0;
  long ended = 0;
};

// Runs the jobs in order, `inFlight` of them at any moment.
void runJobs(std::vector<Job>& jobs, std::size_t inFlight, const fs::path& directory) {
  long clock = 0;
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (running.size() < inFlight && next < jobs.size()) {
      Job& job = jobs[next];
      job.started = ++clock;
      running[startQuietly(job.program, job.arguments, directory)] = next++;
    }
    int waitStatus = 0;
    const pid_t ended = waitpid(-1, &waitStatus, 0);
    ASSERT_GT(ended, 0);
    const auto found = running.find(ended);
    ASSERT_NE(found, running.end());
    jobs[found->second].status = exitStatusOf(waitStatus);
    jobs[found->second].ended = ++clock;
    running.erase(found);
  }
}

// --- Reading the files back -------------------------------------------------

struct StoredRecord {
  std::string name;
  std::string user;
  std::string date;
  long count = -1;
};

// The records of a statistics file the recorder wrote, every count in its
// printed form (" 12 "). Fails the test on anything else.
std::vector<StoredRecord> storedRecords(const std::string& bytes) {
  const std::vector<std::string> lines = linesOf(bytes);
  EXPECT_EQ(lines.size() % 4, 0u) << bytes;
  std::vector<StoredRecord> records;
  for (std::size_t k = 0; k + 3 < lines.size(); k += 4) {
    StoredRecord record{lines[k], lines[k + 1], lines[k + 2]};
    const std::string& count = lines[k + 3];
    const bool printed = count.size() >= 3 && count.front() == ' ' && count.back() == ' ' &&
                         count.find_first_not_of("0123456789", 1) == count.size() - 1;
    const bool fresh = count == "0000";
    EXPECT_TRUE(printed || fresh) << "count line \"" << count << "\"";
    record.count = printed ? std::stol(count.substr(1)) : 0;
    records.push_back(record);
  }
  return records;
}

// The count a recorder menu row shows, after the last "@0A@".
long shownCount(const std::string& row) {
  const std::size_t start = row.rfind("@0A@");
  const std::size_t end = row.rfind("@0F@");
  if (start == std::string::npos || end == std::string::npos || end < start) return -1;
  return std::stol(row.substr(start + 4, end - start - 4));
}

// Checks a recorder menu: complete, framed, one row per door, and returns
// the counts its rows show.
std::vector<long> menuCounts(const std::string& bytes, const std::string& preamble,
                             std::size_t doors) {
  EXPECT_TRUE(bytes.starts_with(preamble + kRecorderHeader));
  EXPECT_TRUE(bytes.ends_with(kRecorderBottom));
  const std::vector<std::string> lines = linesOf(bytes);
  const std::size_t fixed = linesOf(preamble + kRecorderHeader + kRecorderBottom).size();
  EXPECT_EQ(lines.size(), fixed + doors);
  std::vector<long> counts;
  for (std::size_t k = fixed - 1; k + 1 < lines.size(); ++k) counts.push_back(shownCount(lines[k]));
  return counts;
}

// --- A host tree ---------------------------------------------------------------

// A settings folder with ZALTOM.CFG, and the host under it: three node
// directories with a drop file each, and the display directory.
class HostTree : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = layOutBoard({.prefix = "zp",
                           .doors = {"Chess", "Word Hunt", "Trivia"},
                           .callers = {"ALICE SMITH", "BOB JONES", "CAROL WHITE"},
                           .initialised = false});
    root = folders.root;
    host = folders.host;
    display = folders.display;
    today = todayText();
  }

  void TearDown() override {
    if (immutable) {
      EXPECT_TRUE(clearImmutable(immutable->string()));
    }
    removeBoard(folders);
  }

  void writeSettings(const std::vector<std::string>& names) { writeSettings(names, host.string()); }

  void writeSettings(const std::vector<std::string>& names, const std::string& hostRoot) {
    writeSettingsFile(folders, hostRoot, std::to_string(names.size()), names);
  }

  void addDropFile(std::size_t node, const std::string& bytes) {
    writeDropFile(folders, node, bytes);
  }

  Outcome record(const std::vector<std::string>& arguments) {
    return runProgram(kRecorder, arguments, root);
  }
  Outcome initialize() { return runProgram(kInitializer, {}, root); }

  std::optional<std::string> statistics() const { return fileBytes(root / "ZALTO.STA"); }
  std::optional<std::string> textMenu() const { return fileBytes(display / "DOORS.BBS"); }
  std::optional<std::string> ripMenu() const { return fileBytes(display / "DOORS.RIP"); }

  // The three files a run may change.
  struct Files {
    std::optional<std::string> statistics, textMenu, ripMenu;
    bool operator==(const Files&) const = default;
  };
  Files files() const { return {statistics(), textMenu(), ripMenu()}; }

  // Counted statistics and old menus, as a board in use has them.
  void addCountedBoard() {
    writeFile(root / "ZALTO.STA",
              statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                  statisticsRecord("Word Hunt", "BOB RAY", "03-31-1995", " 7 ") +
                  statisticsRecord("Trivia", "CY DEE", "03-29-1995", " 9 "));
    writeFile(display / "DOORS.BBS", "old text menu\r\n");
    writeFile(display / "DOORS.RIP", "old rip menu\r\n");
  }

  std::set<std::string> entriesOf(const fs::path& directory) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  HostFolders folders;
  fs::path root;
  fs::path host;
  fs::path display;
  std::string today;
  std::optional<fs::path> immutable;
};

// --- The whole job ----------------------------------------------------------------

// A golden menu as a run writes it today: in the rows given (0 the first
// line), today's date in place of the golden file's `date`.
std::string goldenOfToday(const std::string& name, const std::string& date,
                          const std::set<std::size_t>& rows, const std::string& today) {
  std::vector<std::string> lines = linesOf(goldenBytes(name));
  for (const std::size_t row : rows) {
    const std::size_t at = lines.at(row).find(date);
    EXPECT_NE(at, std::string::npos) << name << " line " << row;
    if (at != std::string::npos) lines[row].replace(at, date.size(), today);
  }
  return crLfLines(lines);
}

// The golden board: three doors, of which the second has no name.
TEST_F(HostTree, FirstInitializationThenALaunch) {
  writeSettings({"Chess", "", "Word Hunt"});
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 0);
  EXPECT_EQ(initialized.out, "");
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("Word Hunt", "PELVARIN SOFTWARE", today, "0000"));
  EXPECT_EQ(textMenu(), goldenOfToday("initial.bbs", "05-14-1994", {5, 6, 7}, today));
  EXPECT_EQ(ripMenu(), std::nullopt);

  // The fresh counts read back as 0.
  const Outcome launched = record({"02", "2"});
  EXPECT_EQ(launched.status, 0);
  EXPECT_EQ(launched.out, "");
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "PELVARIN SOFTWARE", today, " 0 ") +
                              statisticsRecord("", "BOB JONES", today, " 1 ") +
                              statisticsRecord("Word Hunt", "PELVARIN SOFTWARE", today, " 0 "));
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", 3), (std::vector<long>{0, 1, 0}));
  EXPECT_EQ(menuCounts(ripMenu().value_or(""), kRipPreamble, 3), (std::vector<long>{0, 1, 0}));

  // The golden board's counts, and a launch of its first door.
  writeFile(root / "ZALTO.STA",
            statisticsRecord("Chess", "JOHN DOE", "03-30-1995", " 4 ") +
                statisticsRecord("", "PELVARIN SOFTWARE", "04-01-1995", " 0 ") +
                statisticsRecord("Word Hunt", "JOHN SMITH", "05-14-1994", " 42 "));
  addDropFile(1, dropFile("JOHN DOE"));
  const Outcome counted = record({"01", "1"});
  EXPECT_EQ(counted.status, 0);
  EXPECT_EQ(counted.out, "");
  EXPECT_EQ(textMenu(), goldenOfToday("recorder.bbs", "04-01-1995", {5}, today));
  EXPECT_EQ(ripMenu(), goldenOfToday("recorder.rip", "04-01-1995", {6}, today));
  // The lock file stays for the next run; nothing else is left beside it.
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK", "ZALTO.LOG"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
}

// The journal's lines with their times put as "TIME", once each time is
// checked to be today's by the local clock.
std::string withoutTimes(const std::string& journal, const std::string& today) {
  const std::string isoToday =
      today.substr(6, 4) + "-" + today.substr(0, 2) + "-" + today.substr(3, 2);
  std::string lines;
  std::size_t start = 0;
  while (start < journal.size()) {
    std::size_t end = journal.find('\n', start);
    end = end == std::string::npos ? journal.size() : end + 1;
    std::string line = journal.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab == 25 && line.starts_with(isoToday + "T")) {
      line.replace(0, tab, "TIME");
    }
    lines += line;
    start = end;
  }
  return lines;
}

// The journal, byte for byte: made by the initializer with its version
// and its reset of every record, a line for each launch counted with the
// door's count as ZALTO.STA then holds it, none for one that fails, a
// fragment a killed run left ended and marked before the next line, and
// left alone when it is not there.
TEST_F(HostTree, TheJournalOfLaunches) {
  addDropFile(2, dropFile("\x8E"
                          "RIC FAUR\x90"));
  ASSERT_EQ(initialize().status, 0);
  const fs::path journalPath = root / "ZALTO.LOG";
  std::string expected = "#zalto-journal\t2\nTIME\treset\t\t\t3\n";
  EXPECT_EQ(withoutTimes(fileBytes(journalPath).value_or(""), today), expected);

  ASSERT_EQ(record({"02", "3"}).status, 0);
  ASSERT_EQ(record({"01", "3"}).status, 0);
  expected +=
      "TIME\tlaunch\t2\t3\tTrivia\t\xC3\x84RIC FAUR\xC3\x89\t1\n"
      "TIME\tlaunch\t1\t3\tTrivia\tALICE SMITH\t2\n";
  EXPECT_EQ(withoutTimes(fileBytes(journalPath).value_or(""), today), expected);

  // A launch that is not counted is not in the journal.
  EXPECT_EQ(record({"01", "9"}).status, 9);
  EXPECT_EQ(withoutTimes(fileBytes(journalPath).value_or(""), today), expected);

  // A count past seven digits goes in the form ZALTO.STA holds it; a line
  // a killed run cut short is ended and marked before the next line.
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 9999999 ") +
                                    statisticsRecord("Word Hunt", "BOB RAY", "03-31-1995", " 7 ") +
                                    statisticsRecord("Trivia", "CY DEE", "03-29-1995", " 2 "));
  const std::string fragment = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tTrivia\tJOHN Q CAL";
  writeFile(journalPath, fileBytes(journalPath).value_or("") + fragment);
  ASSERT_EQ(record({"01", "1"}).status, 0);
  EXPECT_NE(statistics().value_or("").find("\r\n 1E+07 \r\n"), std::string::npos);
  expected += fragment + "\n#torn\tthe line above was cut short\n" +
              "TIME\tlaunch\t1\t1\tChess\tALICE SMITH\t1E+07\n";
  EXPECT_EQ(withoutTimes(fileBytes(journalPath).value_or(""), today), expected);

  // Without the file there is no journal, and no run makes one.
  fs::remove(journalPath);
  EXPECT_EQ(record({"01", "1"}).status, 0);
  EXPECT_FALSE(fs::exists(journalPath));
}

TEST_F(HostTree, CommandLineFromTheArguments) {
  addDropFile(5, dropFile("EVE FIVE"));
  addDropFile(12, dropFile("LEO TWELVE"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::size_t door;  // 0: none counted
    std::string caller;
  };
  const std::vector<Case> table = {
      {{"01", "2"}, 0, 2, "ALICE SMITH"},
      {{"01 2"}, 0, 2, "ALICE SMITH"},
      {{"   02 3"}, 0, 3, "BOB JONES"},
      {{"03x1"}, 0, 1, "CAROL WHITE"},
      {{"12-3"}, 0, 3, "LEO TWELVE"},
      {{"-5", "1"}, 0, 1, "EVE FIVE"},
      {{"01", "2.5"}, 0, 2, "ALICE SMITH"},
      {{"1", "3"}, 0, 0, ""},        // the door field starts at the fourth character
      {{"01", "0"}, 0, 0, ""},       // the entry no file shows
      {{"01", ".5"}, 0, 0, ""},      // rounds to 0
      {{"01", "1", "2"}, 9, 0, ""},  // door 12
      {{}, 76, 0, ""},               // node 0 has no directory
  };
  for (const Case& c : table) {
    std::string label;
    for (const std::string& argument : c.arguments) label += "[" + argument + "]";
    initialize();
    const Outcome outcome = record(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << label;
    const std::vector<StoredRecord> records = storedRecords(statistics().value_or(""));
    ASSERT_EQ(records.size(), 3u) << label;
    for (std::size_t door = 1; door <= 3; ++door) {
      const StoredRecord& stored = records[door - 1];
      EXPECT_EQ(stored.count, door == c.door ? 1 : 0) << label << " door " << door;
      EXPECT_EQ(stored.user, door == c.door ? c.caller : "PELVARIN SOFTWARE") << label;
    }
  }
}

TEST_F(HostTree, StatisticsFollowTheConfiguredDoors) {
  struct Case {
    std::string change;
    std::vector<std::string> doors;
    std::string launchedDoor;
    std::string statistics;
  };
  const std::string chess = statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ");
  const std::string wordHunt = statisticsRecord("Word Hunt", "BOB RAY", "03-31-1995", " 7 ");
  const std::string trivia = statisticsRecord("Trivia", "CY DEE", "03-29-1995", " 9 ");
  const std::string launchedChess = statisticsRecord("Chess", "ALICE SMITH", today, " 6 ");
  auto fresh = [&](const std::string& name) {
    return statisticsRecord(name, "PELVARIN SOFTWARE", today, " 0 ");
  };
  const std::vector<Case> table = {
      {"rename",
       {"Chess", "Word Search", "Trivia"},
       "1",
       launchedChess + fresh("Word Search") + trivia},
      {"letter case",
       {"Chess", "Word hunt", "Trivia"},
       "1",
       launchedChess + fresh("Word hunt") + trivia},
      // Statistics belong to positions: every door after the new one
      // restarts.
      {"insertion",
       {"Chess", "Poker", "Word Hunt", "Trivia"},
       "1",
       launchedChess + fresh("Poker") + fresh("Word Hunt") + fresh("Trivia")},
      {"added at the end",
       {"Chess", "Word Hunt", "Trivia", "Go", "Empire"},
       "5",
       chess + wordHunt + trivia + fresh("Go") +
           statisticsRecord("Empire", "ALICE SMITH", today, " 1 ")},
      {"removed at the end",
       {"Chess", "Word Hunt"},
       "2",
       chess + statisticsRecord("Word Hunt", "ALICE SMITH", today, " 8 ")},
  };
  const std::string before = chess + wordHunt + trivia;
  for (const Case& c : table) {
    writeFile(root / "ZALTO.STA", before);
    writeSettings(c.doors);
    const Outcome outcome = record({"01", c.launchedDoor});
    EXPECT_EQ(outcome.status, 0) << c.change;
    EXPECT_EQ(statistics(), c.statistics) << c.change;
    EXPECT_EQ(menuCounts(textMenu().value_or(""), "", c.doors.size()).size(), c.doors.size())
        << c.change;
  }
}

TEST_F(HostTree, DoorZeroRewritesWithoutCounting) {
  addCountedBoard();
  const std::string before = statistics().value();
  EXPECT_EQ(record({"01", "0"}).status, 0);
  EXPECT_EQ(statistics(), before);
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", 3), (std::vector<long>{5, 7, 9}));
  EXPECT_EQ(menuCounts(ripMenu().value_or(""), kRipPreamble, 3), (std::vector<long>{5, 7, 9}));
}

TEST_F(HostTree, DoorOutsideTheTableChangesNothing) {
  for (const std::string door : {"-3", "99", "3.5", "-0.6"}) {
    addCountedBoard();
    const Files before = files();
    const Outcome outcome = record({"01", door});
    EXPECT_EQ(outcome.status, 9) << door;
    EXPECT_EQ(outcome.out, reportBytes("Subscript out of range", "ZALTOM  ", "0001:0005")) << door;
    EXPECT_TRUE(files() == before) << door;
  }
}

TEST_F(HostTree, DropFileProblems) {
  struct Case {
    std::string problem;
    std::optional<std::string> dropFile;  // none: missing
    int status;
    std::string report;
  };
  const std::vector<Case> table = {
      {"missing", std::nullopt, 53, reportBytes("File not found", "ZALTOM  ", "0001:0003")},
      {"nine lines", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n", 62,
       reportBytes("Input past end of file", "ZALTOM  ", "0001:0003")},
      // A host writing Linux line ends gives one long line 1.
      {"LF line ends", "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJOHN DOE\n", 62,
       reportBytes("Input past end of file", "ZALTOM  ", "0001:0003")},
  };
  for (const Case& c : table) {
    addCountedBoard();
    const fs::path dropPath = host / "WCWORK" / "NODE2" / "DOOR.SYS";
    fs::remove(dropPath);
    if (c.dropFile) writeFile(dropPath, *c.dropFile);
    const Files before = files();
    const Outcome outcome = record({"02", "1"});
    EXPECT_EQ(outcome.status, c.status) << c.problem;
    EXPECT_EQ(outcome.out, c.report) << c.problem;
    EXPECT_TRUE(files() == before) << c.problem;
  }
}

TEST_F(HostTree, CallerNameAsItReachesTheFiles) {
  struct Case {
    std::string line10;
    std::string user;
  };
  const std::vector<Case> table = {
      {"", "PELVARIN SOFTWARE"},
      {"\x1B[5mBLINKING\x1B[0m", " [5mBLINKING [0m"},
      {"RIP\x14MARKER", "RIP MARKER"},
      {"A NAME OF TWENTY-TWO B", "A NAME OF TWENTY-"},
      // The host's display codes would clear or colour everybody's menu.
      {"@CLS@ HACKER", " CLS  HACKER"},
      {"EVE @0C@RED@07@", "EVE  0C RED 07 "},
  };
  for (const Case& c : table) {
    initialize();
    addDropFile(2, dropFile(c.line10));
    EXPECT_EQ(record({"02", "3"}).status, 0);
    const std::vector<StoredRecord> records = storedRecords(statistics().value_or(""));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].user, c.user);
    EXPECT_EQ(records[2].count, 1);
    const std::string userCell =
        "@0B@" + c.user + spaces(17 - static_cast<int>(c.user.size())) + " @0F@\xB3@0C@";
    for (const std::string& menu : {textMenu().value_or(""), ripMenu().value_or("")}) {
      const std::vector<std::string> lines = linesOf(menu);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[lines.size() - 2].find(userCell), std::string::npos) << c.user;
      EXPECT_EQ(menu.find('\x1B'), std::string::npos);
    }
  }
}

// A reset is all or nothing: without the menu's folder the counts stay as
// they were, byte for byte. A launch still counts, as it writes the
// statistics before the menus.
TEST_F(HostTree, MissingDisplayDirectory) {
  fs::remove_all(display);
  const std::string counted = statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                              statisticsRecord("Word Hunt", "BOB RAY", "03-31-1995", " 7 ");
  writeFile(root / "ZALTO.STA", counted);
  const Outcome reset = initialize();
  EXPECT_EQ(reset.status, 76);
  EXPECT_EQ(reset.out, reportBytes("Path not found", "ZAINITM ", "0002:0004"));
  EXPECT_EQ(statistics(), counted);
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));

  const Outcome launched = record({"01", "1"});
  EXPECT_EQ(launched.status, 76);
  EXPECT_EQ(launched.out, reportBytes("Path not found", "ZALTOM  ", "0001:0007"));
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "ALICE SMITH", today, " 6 ") +
                              statisticsRecord("Word Hunt", "BOB RAY", "03-31-1995", " 7 ") +
                              statisticsRecord("Trivia", "PELVARIN SOFTWARE", today, " 0 "));
  EXPECT_FALSE(fs::exists(display));
}

// A menu the run may not replace fails the reset at the menu's step, and
// the counts stay as they were.
TEST_F(HostTree, AResetWhoseMenuIsRefusedKeepsTheCounts) {
  addCountedBoard();
  const fs::path menu = display / "DOORS.BBS";
  fs::remove(menu);
  ASSERT_EQ(mkfifo(menu.c_str(), 0666), 0);
  const std::optional<std::string> counted = statistics();
  const Outcome reset = initialize();
  EXPECT_EQ(reset.status, 75);
  EXPECT_EQ(reset.out, reportBytes("Path/File access error", "ZAINITM ", "0002:0004"));
  EXPECT_EQ(statistics(), counted);
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
}

// A path that crosses a plain file leads to no folder: "path not found",
// whether the host root crosses one or an operator's link does, and the
// files stay as they were.
TEST_F(HostTree, APathThroughAPlainFileIsPathNotFound) {
  addCountedBoard();
  const fs::path plain = root / "plain";
  writeFile(plain, "a plain file\r\n");
  writeSettings({"Chess", "Word Hunt", "Trivia"}, (plain / "sub").string());
  const Files before = files();
  const Outcome launched = record({"01", "1"});
  EXPECT_EQ(launched.status, 76);
  EXPECT_EQ(launched.out, reportBytes("Path not found", "ZALTOM  ", "0001:0003"));
  const Outcome reset = initialize();
  EXPECT_EQ(reset.status, 76);
  EXPECT_EQ(reset.out, reportBytes("Path not found", "ZAINITM ", "0002:0004"));
  EXPECT_TRUE(files() == before);

  writeSettings({"Chess", "Word Hunt", "Trivia"});
  fs::remove(display / "DOORS.BBS");
  fs::create_symlink(plain / "DOORS.BBS", display / "DOORS.BBS");
  const Outcome throughLink = record({"01", "1"});
  EXPECT_EQ(throughLink.status, 76);
  EXPECT_EQ(throughLink.out, reportBytes("Path not found", "ZALTOM  ", "0001:0007"));
  EXPECT_EQ(fileBytes(plain), "a plain file\r\n");
  EXPECT_TRUE(fs::is_symlink(display / "DOORS.BBS"));
}

TEST_F(HostTree, MissingSettingsFile) {
  fs::remove(root / "ZALTOM.CFG");
  const Outcome launched = record({"01", "2"});
  EXPECT_EQ(launched.status, 53);
  EXPECT_EQ(launched.out, "\r\nFile not found in module ZALTOM   at address 0001:0002\r\n");
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 53);
  EXPECT_EQ(initialized.out, "\r\nFile not found in module ZAINITM  at address 0002:0002\r\n");
  EXPECT_EQ(entriesOf(root), (std::set<std::string>{"HOST"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{}));
}

TEST_F(HostTree, StatisticsThatMayNotBeWritten) {
  addCountedBoard();
  const fs::path statisticsPath = root / "ZALTO.STA";
  // Permission bits refuse nothing to root; an immutable file refuses
  // everyone.
  if (geteuid() != 0) GTEST_SKIP() << "only root may set the immutable flag";
  if (!setImmutable(statisticsPath.string())) {
    GTEST_SKIP() << immutableFlagRefusal(statisticsPath.string());
  }
  immutable = statisticsPath;
  const Files before = files();
  const Outcome launched = record({"01", "2"});
  EXPECT_EQ(launched.status, 75);
  EXPECT_EQ(launched.out, reportBytes("Path/File access error", "ZALTOM  ", "0001:0006"));
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 75);
  EXPECT_EQ(initialized.out, reportBytes("Path/File access error", "ZAINITM ", "0002:0003"));
  EXPECT_TRUE(files() == before);
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));
}

// A journal that is there but may not be written fails the launch as the
// statistics would, before they are written: counted and in the journal, or
// neither.
TEST_F(HostTree, AJournalThatMayNotBeWrittenFailsTheLaunch) {
  addCountedBoard();
  const fs::path journalPath = root / "ZALTO.LOG";
  writeFile(journalPath, "#zalto-journal\t1\n");
  if (geteuid() != 0) GTEST_SKIP() << "only root may set the immutable flag";
  if (!setImmutable(journalPath.string())) {
    GTEST_SKIP() << immutableFlagRefusal(journalPath.string());
  }
  immutable = journalPath;
  const Files before = files();
  const Outcome launched = record({"01", "2"});
  EXPECT_EQ(launched.status, 75);
  EXPECT_EQ(launched.out, reportBytes("Path/File access error", "ZALTOM  ", "0001:0006"));
  EXPECT_TRUE(files() == before);
  EXPECT_EQ(fileBytes(journalPath), "#zalto-journal\t1\n");
}

// --- Files that are not what they seem --------------------------------------------

// A group other than root's, and owners other than root, given by number:
// no such user or group needs to exist.
constexpr gid_t kOtherGroup = 4242;
constexpr uid_t kOtherUser = 4343;

// What a shell command prints.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[256];
  for (std::size_t read; (read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    output.append(chunk, read);
  }
  pclose(pipe);
  return output;
}

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// What is no regular file ends a run at once, before it writes that file or
// any later one: a FIFO would block the run while it holds the lock, and
// /dev/zero would never end.
TEST_F(HostTree, WhatIsNoRegularFileEndsTheRunAtOnce) {
  enum class Kind { fifo, zeroDevice };
  struct Case {
    std::string what;
    fs::path path;
    Kind kind;
    bool recorder;
    std::string location;
    std::size_t writtenBefore;  // of the statistics, text and RIP menus, in that order
  };
  const fs::path dropPath = host / "WCWORK" / "NODE1" / "DOOR.SYS";
  const std::vector<Case> table = {
      {"settings FIFO", root / "ZALTOM.CFG", Kind::fifo, true, "0001:0002", 0},
      {"settings /dev/zero", root / "ZALTOM.CFG", Kind::zeroDevice, true, "0001:0002", 0},
      {"drop file FIFO", dropPath, Kind::fifo, true, "0001:0003", 0},
      {"drop file /dev/zero", dropPath, Kind::zeroDevice, true, "0001:0003", 0},
      {"lock file FIFO", root / "ZALTO.LCK", Kind::fifo, true, "0001:0004", 0},
      {"statistics FIFO", root / "ZALTO.STA", Kind::fifo, true, "0001:0004", 0},
      {"text menu FIFO", display / "DOORS.BBS", Kind::fifo, true, "0001:0007", 1},
      {"RIP menu /dev/zero", display / "DOORS.RIP", Kind::zeroDevice, true, "0001:0008", 2},
      {"statistics FIFO, reset", root / "ZALTO.STA", Kind::fifo, false, "0002:0003", 0},
      {"text menu FIFO, reset", display / "DOORS.BBS", Kind::fifo, false, "0002:0004", 0},
      {"journal FIFO", root / "ZALTO.LOG", Kind::fifo, true, "0001:0006", 0},
      {"journal /dev/zero, reset", root / "ZALTO.LOG", Kind::zeroDevice, false, "0002:0003", 0},
  };
  for (const Case& c : table) {
    addCountedBoard();
    fs::remove(c.path);
    if (c.kind == Kind::fifo) {
      ASSERT_EQ(mkfifo(c.path.c_str(), 0666), 0) << c.what;
    } else {
      fs::create_symlink("/dev/zero", c.path);
    }
    const Files before = files();
    const Outcome outcome = c.recorder ? record({"01", "1"}) : initialize();
    EXPECT_EQ(outcome.status, 75) << c.what;
    EXPECT_EQ(outcome.out, reportBytes("Path/File access error",
                                       c.recorder ? "ZALTOM  " : "ZAINITM ", c.location))
        << c.what;
    const Files after = files();
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> states = {
        {before.statistics, after.statistics},
        {before.textMenu, after.textMenu},
        {before.ripMenu, after.ripMenu}};
    for (std::size_t k = c.writtenBefore; k < states.size(); ++k) {
      EXPECT_TRUE(states[k].first == states[k].second) << c.what << ": file " << k;
    }
    for (const fs::path& folder : {root, display}) {
      for (const std::string& name : entriesOf(folder)) {
        EXPECT_NE(name.back(), '$') << c.what << ": " << name;
      }
    }
    fs::remove(c.path);
    writeSettings({"Chess", "Word Hunt", "Trivia"});
    addDropFile(1, dropFile("ALICE SMITH"));
  }
}

TEST_F(HostTree, LinksOfTheOperatorAreFollowedAndStay) {
  // The menus and the statistics kept elsewhere, as an operator may keep them.
  const fs::path elsewhere = root / "kept-elsewhere";
  fs::create_directories(elsewhere);
  writeFile(elsewhere / "menu.bbs", "old text menu\r\n");
  writeFile(elsewhere / "menu.rip", "old rip menu\r\n");
  fs::create_symlink(elsewhere / "menu.bbs", display / "DOORS.BBS");
  fs::create_symlink("../../kept-elsewhere/menu.rip", display / "DOORS.RIP");
  fs::create_symlink("kept-elsewhere/statistics", root / "ZALTO.STA");

  ASSERT_EQ(initialize().status, 0);
  const Outcome launched = record({"02", "3"});
  EXPECT_EQ(launched.status, 0);
  EXPECT_EQ(launched.out, "");
  for (const fs::path& link : {display / "DOORS.BBS", display / "DOORS.RIP", root / "ZALTO.STA"}) {
    EXPECT_TRUE(fs::is_symlink(link)) << link;
  }
  EXPECT_EQ(storedRecords(fileBytes(elsewhere / "statistics").value_or("")).at(2).user,
            "BOB JONES");
  EXPECT_EQ(menuCounts(fileBytes(elsewhere / "menu.bbs").value_or(""), "", 3),
            (std::vector<long>{0, 0, 1}));
  EXPECT_EQ(menuCounts(fileBytes(elsewhere / "menu.rip").value_or(""), kRipPreamble, 3),
            (std::vector<long>{0, 0, 1}));
  EXPECT_EQ(entriesOf(elsewhere), (std::set<std::string>{"menu.bbs", "menu.rip", "statistics"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
}

// Only root can give a link to another user, so this runs as root alone.
TEST_F(HostTree, ALinkOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  struct Case {
    fs::path link;
    std::string location;
  };
  const std::vector<Case> table = {
      {root / "ZALTO.STA", "0001:0004"},
      {root / "ZALTO.LOG", "0001:0006"},
      {display / "DOORS.BBS", "0001:0007"},
      {display / "DOORS.RIP", "0001:0008"},
  };
  const fs::path victim = root / "victim";
  for (const Case& c : table) {
    addCountedBoard();
    writeFile(victim, "a file of root's\n");
    ASSERT_EQ(chmod(victim.c_str(), 06755), 0);
    fs::remove(c.link);
    fs::create_symlink(victim, c.link);
    ASSERT_EQ(lchown(c.link.c_str(), kOtherUser, kOtherUser), 0);
    const Outcome outcome = record({"01", "1"});
    EXPECT_EQ(outcome.status, 75) << c.link;
    EXPECT_EQ(outcome.out, reportBytes("Path/File access error", "ZALTOM  ", c.location));
    EXPECT_EQ(fileBytes(victim), "a file of root's\n") << c.link;
    EXPECT_EQ(statusOf(victim).st_mode & 07777, 06755u) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link));
    fs::remove(c.link);
  }
}

// A link on the way to a file counts as much as one in the file's place: a
// folder of root's alone, reached through somebody else's link, is never
// read or written. Only root can give a link to another user.
TEST_F(HostTree, ALinkOfAnotherUserOnTheWayIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  // Root's own folder, with a menu and a drop file nobody else may read.
  const fs::path rootsOwn = root / "roots-own";
  const fs::path theirs = root / "theirs";
  struct Case {
    std::string what;
    fs::path link;  // made a link to rootsOwn, of another user
    std::string location;
  };
  const std::vector<Case> table = {
      {"DISP", display, "0001:0007"},
      {"the node folder", host / "WCWORK" / "NODE1", "0001:0003"},
      // The operator's own link leads into another user's folder, whose
      // "menus" that user has made a link of theirs.
      {"a folder inside the operator's link", theirs / "menus", "0001:0007"},
  };
  for (const Case& c : table) {
    addCountedBoard();
    fs::create_directories(rootsOwn);
    ASSERT_EQ(chmod(rootsOwn.c_str(), 0700), 0);
    writeFile(rootsOwn / "DOORS.BBS", "root's secret\r\n");
    writeFile(rootsOwn / "DOOR.SYS", dropFile("ROOT'S SECRET"));
    fs::create_directories(theirs);
    if (c.link == theirs / "menus") {
      fs::remove(display / "DOORS.BBS");
      fs::create_symlink(theirs / "menus" / "DOORS.BBS", display / "DOORS.BBS");
    } else {
      fs::rename(c.link, root / "moved-away");
    }
    fs::create_symlink(rootsOwn, c.link);
    ASSERT_EQ(lchown(c.link.c_str(), kOtherUser, kOtherUser), 0);
    const Files before = files();

    const Outcome outcome = record({"01", "1"});
    EXPECT_EQ(outcome.status, 75) << c.what;
    EXPECT_EQ(outcome.out, reportBytes("Path/File access error", "ZALTOM  ", c.location)) << c.what;
    EXPECT_EQ(entriesOf(rootsOwn), (std::set<std::string>{"DOORS.BBS", "DOOR.SYS"})) << c.what;
    EXPECT_EQ(fileBytes(rootsOwn / "DOORS.BBS"), "root's secret\r\n") << c.what;
    if (c.location == "0001:0003") {
      EXPECT_TRUE(files() == before) << c.what;
    }
    EXPECT_EQ(statistics()->find("ROOT'S SECRET"), std::string::npos) << c.what;

    fs::remove(c.link);
    fs::remove_all(rootsOwn);
    fs::remove_all(theirs);
    if (fs::exists(root / "moved-away")) fs::rename(root / "moved-away", c.link);
  }
}

// A second name of one of root's links sits where its maker chose: where
// the kernel lets anybody make one (fs.protected_hardlinks=0), such a link
// would otherwise lead root's runs anywhere.
TEST_F(HostTree, ASecondNameOfRootsLinkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root's links count as root's";
  addCountedBoard();
  const fs::path rootsOwn = root / "roots-own";
  fs::create_directories(rootsOwn);
  fs::create_symlink(rootsOwn, root / "roots-link");
  fs::rename(display, root / "moved-away");
  // A hard link of the symbolic link itself, not of what it leads to.
  ASSERT_EQ(linkat(AT_FDCWD, (root / "roots-link").c_str(), AT_FDCWD, display.c_str(), 0), 0);
  ASSERT_EQ(statusOf(display).st_nlink, 2u);
  const Outcome outcome = record({"01", "1"});
  EXPECT_EQ(outcome.status, 75);
  EXPECT_EQ(outcome.out, reportBytes("Path/File access error", "ZALTOM  ", "0001:0007"));
  EXPECT_TRUE(fs::is_empty(rootsOwn));
  // Its only name is root's own link, which is followed.
  fs::remove(root / "roots-link");
  EXPECT_EQ(record({"01", "1"}).status, 0);
  EXPECT_TRUE(fs::exists(rootsOwn / "DOORS.BBS"));
}

// The settings say where a run writes. A run of root takes them only from a
// file, and a folder, that nobody but root could have changed; a run of
// anybody else trusts its group with the board, as the set-up has it.
TEST_F(HostTree, ARootRunTakesNoSettingsOthersCouldHaveWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule holds for runs of root";
  const fs::path settings = root / "ZALTOM.CFG";
  struct Case {
    std::string what;
    fs::path path;
    uid_t owner;
    mode_t mode;
  };
  const std::vector<Case> table = {
      {"settings of another user", settings, kOtherUser, 0644},
      {"settings the group may write", settings, 0, 0664},
      {"settings anybody may write", settings, 0, 0646},
      {"a folder the group may write", root, 0, 02775},
      {"a folder of another user", root, kOtherUser, 0755},
  };
  for (const Case& c : table) {
    addCountedBoard();
    const struct stat kept = statusOf(c.path);
    ASSERT_EQ(chown(c.path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    const Files before = files();
    const Outcome launched = record({"01", "1"});
    EXPECT_EQ(launched.status, 75) << c.what;
    EXPECT_EQ(launched.out, reportBytes("Path/File access error", "ZALTOM  ", "0001:0002"))
        << c.what;
    const Outcome reset = initialize();
    EXPECT_EQ(reset.status, 75) << c.what;
    EXPECT_EQ(reset.out, reportBytes("Path/File access error", "ZAINITM ", "0002:0002")) << c.what;
    EXPECT_TRUE(files() == before) << c.what;
    ASSERT_EQ(chown(c.path.c_str(), kept.st_uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(c.path.c_str(), kept.st_mode & 07777), 0);
  }
  EXPECT_EQ(record({"01", "1"}).status, 0);
}

// A run of anybody but root trusts the group it shares the board with, as
// the shared-group set-up has it: settings of another member, in a folder
// the group may write, are read. A link of its own user on the way is
// followed; one of another member is not.
TEST_F(HostTree, ARunOfANodeUserTrustsItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the programs as another user";
  const Identity node{kOtherUser, kOtherGroup};
  constexpr uid_t kThirdUser = 4444;
  addCountedBoard();
  // The set-up of the README: a shared group, set-group-ID folders, and
  // files the group may write; the settings are root's.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), 0, kOtherGroup), 0);
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 02775 : 0664), 0);
  }
  ASSERT_EQ(chown(root.c_str(), 0, kOtherGroup), 0);
  ASSERT_EQ(chmod(root.c_str(), 02775), 0);
  const Outcome trusted = runProgram(kRecorder, {"01", "2"}, root, -1, &node);
  EXPECT_EQ(trusted.status, 0) << trusted.out;
  EXPECT_EQ(storedRecords(statistics().value_or("")).at(1).user, "ALICE SMITH");
  EXPECT_EQ(statusOf(root / "ZALTO.STA").st_gid, kOtherGroup);

  const fs::path menus = root / "menus";
  fs::rename(display, menus);
  for (const uid_t owner : {kOtherUser, kThirdUser}) {
    fs::create_symlink(menus, display);
    ASSERT_EQ(lchown(display.c_str(), owner, kOtherGroup), 0);
    const Outcome launched = runProgram(kRecorder, {"01", "2"}, root, -1, &node);
    EXPECT_EQ(launched.status, owner == kOtherUser ? 0 : 75) << owner;
    fs::remove(display);
  }
  EXPECT_EQ(menuCounts(fileBytes(menus / "DOORS.BBS").value_or(""), "", 3),
            (std::vector<long>{5, 9, 9}));
}

// A node user who may not give a replacement the owner of the file it
// replaces still gives it the file's group, one of the user's own, where
// the folder hands down no group: the board's group keeps its access.
TEST_F(HostTree, AReplacementOfANodeUserKeepsTheBoardsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the programs as another user";
  const Identity node{kOtherUser, kOtherUser, {kOtherGroup}};
  addCountedBoard();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), 0, kOtherGroup), 0);
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0775 : 0664), 0);
  }
  ASSERT_EQ(chown(root.c_str(), 0, kOtherGroup), 0);
  ASSERT_EQ(chmod(root.c_str(), 0775), 0);
  const Outcome launched = runProgram(kRecorder, {"01", "2"}, root, -1, &node);
  ASSERT_EQ(launched.status, 0) << launched.out;
  for (const fs::path& replaced : {root / "ZALTO.STA", display / "DOORS.BBS"}) {
    const struct stat status = statusOf(replaced);
    EXPECT_EQ(status.st_uid, kOtherUser) << replaced;
    EXPECT_EQ(status.st_gid, kOtherGroup) << replaced;
    EXPECT_EQ(status.st_mode & 07777, 0664u) << replaced;
  }
}

// A replaced file keeps its access control list, and one that had none
// gets none, even where its folder hands one down to new files.
TEST_F(HostTree, AccessListsOfTheFilesStay) {
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl and getfacl (package acl) are not installed";
  }
  addCountedBoard();
  const auto run = [](const std::string& command) { return std::system(command.c_str()); };
  const auto aclOf = [](const fs::path& path) {
    return commandOutput("getfacl --omit-header --absolute-names '" + path.string() + "'");
  };
  const fs::path statisticsPath = root / "ZALTO.STA";
  const fs::path menuPath = display / "DOORS.BBS";
  if (run("setfacl -m u:4343:r,g:4242:- '" + statisticsPath.string() + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "the file system of " << root << " keeps no access control lists";
  }
  ASSERT_EQ(run("setfacl -d -m u:4343:rw '" + display.string() + "'"), 0);
  const std::string statisticsAcl = aclOf(statisticsPath);
  const std::string menuAcl = aclOf(menuPath);
  ASSERT_NE(statisticsAcl.find("user:4343:r--"), std::string::npos) << statisticsAcl;
  for (const bool recorder : {true, false}) {
    ASSERT_EQ((recorder ? record({"01", "1"}) : initialize()).status, 0);
    EXPECT_EQ(aclOf(statisticsPath), statisticsAcl);
    EXPECT_EQ(aclOf(menuPath), menuAcl);
    EXPECT_EQ(aclOf(display / "DOORS.RIP").find("4343"), std::string::npos);
  }
}

// Under the mask 000 a run of root makes nothing others may write: not
// the statistics, the journal, the lock file nor the menus, however
// another user could then steer the next run of root.
TEST_F(HostTree, NoNewFileIsWritableByOthersWhateverTheMask) {
  const mode_t mask = umask(0);
  const Outcome reset = initialize();
  const Outcome launched = record({"01", "1"});
  umask(mask);
  ASSERT_EQ(reset.status, 0) << reset.out;
  ASSERT_EQ(launched.status, 0) << launched.out;
  for (const fs::path& made : {root / "ZALTO.STA", root / "ZALTO.LOG", root / "ZALTO.LCK",
                               display / "DOORS.BBS", display / "DOORS.RIP"}) {
    EXPECT_EQ(statusOf(made).st_mode & S_IWOTH, 0u) << made;
    EXPECT_NE(statusOf(made).st_mode & S_IRUSR, 0u) << made;
  }
}

// A menu the run's user may replace but not read keeps its list all the
// same: a list is read without reading the file.
TEST_F(HostTree, TheAccessListOfAFileTheUserCannotReadStays) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the programs as another user";
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl and getfacl (package acl) are not installed";
  }
  addCountedBoard();
  const Identity node{kOtherUser, kOtherGroup};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), kOtherUser, kOtherGroup), 0);
  }
  ASSERT_EQ(chown(root.c_str(), kOtherUser, kOtherGroup), 0);
  const fs::path ripPath = display / "DOORS.RIP";
  ASSERT_EQ(chmod(ripPath.c_str(), 0200), 0);
  const std::string grant = "setfacl -m u:4444:r '" + ripPath.string() + "' 2>/dev/null";
  if (std::system(grant.c_str()) != 0) {
    GTEST_SKIP() << "the file system of " << root << " keeps no access control lists";
  }
  const std::string before =
      commandOutput("getfacl --omit-header --absolute-names '" + ripPath.string() + "'");
  ASSERT_NE(before.find("user:4444:r--"), std::string::npos) << before;
  const Outcome launched = runProgram(kRecorder, {"01", "1"}, root, -1, &node);
  EXPECT_EQ(launched.status, 0) << launched.out;
  EXPECT_NE(ripMenu(), "old rip menu\r\n");
  EXPECT_EQ(commandOutput("getfacl --omit-header --absolute-names '" + ripPath.string() + "'"),
            before);
}

TEST_F(HostTree, TheLockFileIsNeverFollowed) {
  const fs::path passwd = root / "passwd";
  const std::string accounts = "root:x:0:0:root:/root:/bin/sh\n";
  for (const bool dangling : {true, false}) {
    addCountedBoard();
    writeFile(passwd, accounts);
    fs::remove(root / "ZALTO.LCK");
    fs::create_symlink(dangling ? root / "made-through-the-link" : passwd, root / "ZALTO.LCK");
    const Files before = files();
    const Outcome launched = record({"01", "1"});
    EXPECT_EQ(launched.status, 75) << dangling;
    EXPECT_EQ(launched.out, reportBytes("Path/File access error", "ZALTOM  ", "0001:0004"));
    const Outcome reset = initialize();
    EXPECT_EQ(reset.status, 75) << dangling;
    EXPECT_EQ(reset.out, reportBytes("Path/File access error", "ZAINITM ", "0002:0003"));
    EXPECT_TRUE(files() == before) << dangling;
    EXPECT_EQ(fileBytes(passwd), accounts);
    EXPECT_FALSE(fs::exists(root / "made-through-the-link"));
  }
}

// The report of a run started with standard output closed goes nowhere,
// never into the lock file, which the run would otherwise get as its
// standard output.
TEST_F(HostTree, AClosedStandardOutputNeverBecomesAFile) {
  addCountedBoard();
  fs::remove_all(display);
  for (const int closed : {STDIN_FILENO, STDOUT_FILENO}) {
    const Outcome launched = runProgram(kRecorder, {"01", "1"}, root, closed);
    EXPECT_EQ(launched.status, 76) << closed;
    EXPECT_EQ(fileBytes(root / "ZALTO.LCK"), "") << closed;
  }
}

TEST_F(HostTree, OwnerGroupAndModeOfTheFilesStay) {
  // Only root may give a file to another group than its own ones.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the files to a group of another user";
  addCountedBoard();
  const std::vector<fs::path> written = {root / "ZALTO.STA", display / "DOORS.BBS",
                                         display / "DOORS.RIP"};
  for (const fs::path& path : written) {
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  }
  for (const bool recorder : {true, false}) {
    const Outcome outcome = recorder ? record({"01", "1"}) : initialize();
    EXPECT_EQ(outcome.status, 0);
    for (const fs::path& path : written) {
      const struct stat status = statusOf(path);
      EXPECT_EQ(status.st_uid, kOtherUser) << path;
      EXPECT_EQ(status.st_gid, kOtherGroup) << path;
      EXPECT_EQ(status.st_mode & 07777, 0640u) << path;
    }
  }
  EXPECT_EQ(menuCounts(ripMenu().value_or(""), kRipPreamble, 3), (std::vector<long>{6, 7, 9}));
}

// --- Names ---------------------------------------------------------------------

// A copy an operator keeps beside a file, or leaves in its place, is never
// read or written for it: a name finds an entry by its full spelling or by
// its 8.3 form, never by a cut of the entry's name.
TEST_F(HostTree, ABackupNeverStandsInForTheFile) {
  const fs::path node1 = host / "WCWORK" / "NODE1";
  struct Case {
    fs::path file;
    fs::path backup;
    bool initializer;  // which program runs: ZAINITM or ZALTOM 01 1
    int status;
    std::string report;
  };
  const std::vector<Case> table = {
      {root / "ZALTO.STA", root / "ZALTO.STA.bak", false, 53,
       reportBytes("File not found", "ZALTOM  ", "0001:0004")},
      {root / "ZALTO.STA", root / "ZALTO.STA.old", true, 0, ""},
      {display / "DOORS.BBS", display / "DOORS.BBS.orig", false, 0, ""},
      {display / "DOORS.RIP", display / "doors.rip.bak", false, 0, ""},
      {node1 / "DOOR.SYS", node1 / "door.sys.yesterday", false, 53,
       reportBytes("File not found", "ZALTOM  ", "0001:0003")},
      {root / "ZALTOM.CFG", root / "zaltom.cfg.bak", false, 53,
       reportBytes("File not found", "ZALTOM  ", "0001:0002")},
  };
  const std::string kept = "an operator's copy\r\n";
  for (const Case& c : table) {
    SCOPED_TRACE(c.backup.filename().string() + " instead of " + c.file.filename().string());
    addCountedBoard();
    writeSettings({"Chess", "Word Hunt", "Trivia"});
    addDropFile(1, dropFile("ALICE SMITH"));
    fs::remove(c.file);
    writeFile(c.backup, kept);
    const Outcome outcome = c.initializer ? initialize() : record({"01", "1"});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.report);
    EXPECT_EQ(fileBytes(c.backup), kept);
    // A run that does its job writes the file itself, under its own name.
    EXPECT_EQ(fs::exists(c.file), c.status == 0);
    fs::remove(c.backup);
  }

  // Beside the files, the copies change nothing either.
  addCountedBoard();
  writeSettings({"Chess", "Word Hunt", "Trivia"});
  const std::vector<fs::path> copies = {root / "zalto.sta.bak", root / "ZALTOM.CFG.old",
                                        display / "DOORS.BBS.orig", display / "DOORS.RIP.bak",
                                        node1 / "DOOR.SYS.yesterday"};
  for (const fs::path& copy : copies) writeFile(copy, kept);
  addDropFile(1, dropFile("ALICE SMITH"));
  EXPECT_EQ(record({"01", "1"}).status, 0);
  EXPECT_EQ(storedRecords(statistics().value_or("")).at(0).count, 6);
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", 3), (std::vector<long>{6, 7, 9}));
  EXPECT_EQ(menuCounts(ripMenu().value_or(""), kRipPreamble, 3), (std::vector<long>{6, 7, 9}));
  for (const fs::path& copy : copies) EXPECT_EQ(fileBytes(copy), kept) << copy;
}

// A long name in the host root stands for its 8.3 form under DOS, and finds
// the directory of a tree copied from DOS in either case; a directory with a
// long Linux name is found by that name, never by a cut of it.
TEST_F(HostTree, HostRootDirectoryNames) {
  struct Case {
    std::string onDisk;
    std::string written;
    int status;
  };
  const std::vector<Case> table = {
      {"LONGHOST.DIR", "LongHostDirectory", 0}, {"longhost.dir", "LONGHOSTDIRECTORY", 0},
      {"longhost.dir", "longhost.dir", 0},      {"bulletin-board", "bulletin-board", 0},
      {"bulletin-board", "Bulletin-Board", 0},  {"bulletin-board", "BULLETIN", 76},
      {"hostdirectory", "HOSTDIRE.CTO", 76},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.written + " for " + c.onDisk);
    const fs::path directory = root / c.onDisk;
    fs::rename(host, directory);
    writeSettings({"Chess", "Word Hunt", "Trivia"}, (root / c.written).string());
    const Outcome initialized = initialize();
    const Outcome launched = record({"01", "1"});
    if (c.status == 0) {
      EXPECT_EQ(initialized.status, 0);
      EXPECT_EQ(launched.status, 0);
      EXPECT_EQ(launched.out, "");
      EXPECT_EQ(menuCounts(fileBytes(directory / "DISP" / "DOORS.BBS").value_or(""), "", 3),
                (std::vector<long>{1, 0, 0}));
    } else {
      EXPECT_EQ(initialized.out, reportBytes("Path not found", "ZAINITM ", "0002:0004"));
      EXPECT_EQ(launched.status, c.status);
      EXPECT_EQ(launched.out, reportBytes("Path not found", "ZALTOM  ", "0001:0003"));
    }
    EXPECT_EQ(entriesOf(root), (std::set<std::string>{c.onDisk, "ZALTOM.CFG", "ZALTO.STA",
                                                      "ZALTO.LCK", "ZALTO.LOG"}));
    fs::remove_all(directory / "DISP" / "DOORS.BBS");
    fs::remove_all(directory / "DISP" / "DOORS.RIP");
    fs::rename(directory, host);
  }
}

// --- The console ---------------------------------------------------------------

// Reads from the handle until `wanted` has arrived or the time is up.
void readUntil(int handle, std::string& bytes, const std::string& wanted,
               std::chrono::milliseconds timeLimit) {
  const auto end = std::chrono::steady_clock::now() + timeLimit;
  while (bytes.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd ready{handle, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t count = read(handle, buffer, sizeof buffer);
    if (count <= 0) return;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

bool stillRunning(pid_t child) {
  int waitStatus = 0;
  return waitpid(child, &waitStatus, WNOHANG) == 0;
}

// A pseudo-terminal that passes bytes as they are, without echo.
termios rawTerminal() {
  termios terminal{};
  cfmakeraw(&terminal);
  return terminal;
}

TEST_F(HostTree, KeyPromptAtTheConsole) {
  fs::remove(root / "ZALTOM.CFG");
  termios terminal = rawTerminal();
  int console = -1;
  const pid_t child = forkpty(&console, nullptr, &terminal, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) becomeProgram(kRecorder, {"01", "2"}, root);

  // Typed before the prompt: thrown away, it does not end the wait.
  ASSERT_EQ(write(console, "x", 1), 1);
  std::string shown;
  readUntil(console, shown, kPrompt, std::chrono::seconds(10));
  ASSERT_NE(shown.find(kPrompt), std::string::npos) << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(stillRunning(child));

  // One key ends it; typed again in case the first came before the pause
  // was over.
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    ASSERT_EQ(write(console, "k", 1), 1);
    status = endedWithin(child, std::chrono::milliseconds(500));
  }
  readUntil(console, shown, "never", std::chrono::milliseconds(200));
  close(console);
  EXPECT_EQ(status, 53);
  EXPECT_EQ(shown, reportBytes("File not found", "ZALTOM  ", "0001:0002") + kPrompt + "\r\n");
}

// A failed run whose caller has stopped the console (Ctrl-S) holds up no
// other node: the run lets the lock go before it writes its report, so the
// next launch meets its own failure at once instead of waiting ten seconds
// for the lock and failing with 70.
TEST_F(HostTree, AStoppedConsoleHoldsUpNoOtherNode) {
  addCountedBoard();
  // Every launch counts and then fails at the text menu, under the lock.
  fs::remove_all(display);
  const std::string report = reportBytes("Path not found", "ZALTOM  ", "0001:0007");
  termios terminal = rawTerminal();
  terminal.c_iflag |= IXON;
  terminal.c_cc[VSTOP] = '\x13';
  terminal.c_cc[VSTART] = '\x11';
  int console = -1;
  const pid_t child = forkpty(&console, nullptr, &terminal, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) becomeProgram(kRecorder, {"01", "1"}, root);
  ASSERT_EQ(write(console, "\x13", 1), 1);

  // The stopped run has counted its launch and is held at its report.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (storedRecords(statistics().value_or("")).at(0).count != 6 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Outcome other = record({"02", "2"});
  EXPECT_EQ(other.status, 76);
  EXPECT_EQ(other.out, report);
  EXPECT_EQ(storedRecords(statistics().value_or("")).at(1).count, 8);
  std::string shown;
  readUntil(console, shown, "never", std::chrono::milliseconds(200));
  EXPECT_EQ(shown, "") << "the console was not stopped";
  EXPECT_TRUE(stillRunning(child));

  // Ctrl-Q lets the report out; a key ends the prompt.
  ASSERT_EQ(write(console, "\x11", 1), 1);
  readUntil(console, shown, kPrompt, std::chrono::seconds(10));
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    ASSERT_EQ(write(console, "k", 1), 1);
    status = endedWithin(child, std::chrono::milliseconds(500));
  }
  if (status < 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  readUntil(console, shown, "never", std::chrono::milliseconds(200));
  close(console);
  EXPECT_EQ(status, 76);
  EXPECT_EQ(shown, report + kPrompt + "\r\n");
}

TEST_F(HostTree, NoPromptWhenAHandleIsRedirected) {
  fs::remove(root / "ZALTOM.CFG");
  const std::string report = reportBytes("File not found", "ZALTOM  ", "0001:0002");
  for (const bool inputRedirected : {true, false}) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    termios terminal = rawTerminal();
    int console = -1;
    const pid_t child = forkpty(&console, nullptr, &terminal, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(output[0]);
      if (inputRedirected) {
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
      } else {
        dup2(output[1], STDOUT_FILENO);
      }
      close(output[1]);
      becomeProgram(kRecorder, {"01", "2"}, root);
    }
    close(output[1]);
    // Ends without a key.
    const int status = endedWithin(child, std::chrono::seconds(5));
    if (status < 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    std::string onConsole;
    readUntil(console, onConsole, "never", std::chrono::milliseconds(100));
    const std::string redirected = readAll(output[0]);
    close(output[0]);
    close(console);
    EXPECT_EQ(status, 53);
    EXPECT_EQ(onConsole, inputRedirected ? report : "") << inputRedirected;
    EXPECT_EQ(redirected, inputRedirected ? "" : report) << inputRedirected;
  }
}

// --- Several nodes at once ----------------------------------------------------

constexpr std::size_t kDoors = 4;

class Board : public HostTree {
 protected:
  void SetUp() override {
    HostTree::SetUp();
    writeSettings({"Chess", "Word Hunt", "Trivia", "Empire"});
    ASSERT_EQ(initialize().status, 0);
  }

  // Launches spread over the doors and the three nodes.
  std::vector<Job> launches(std::size_t count) const {
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string node = "0" + std::to_string(k % 3 + 1);
      jobs.push_back(Job{kRecorder, {node, std::to_string(k % kDoors + 1)}});
    }
    return jobs;
  }

  static std::size_t doorOf(const Job& job) { return std::stoul(job.arguments.at(1)); }

  // Every file complete and well-formed; the counts of the statistics.
  std::vector<long> checkedCounts() const {
    const std::vector<StoredRecord> records = storedRecords(statistics().value_or(""));
    EXPECT_EQ(records.size(), kDoors);
    const std::vector<std::string> names = {"Chess", "Word Hunt", "Trivia", "Empire"};
    const std::set<std::string> users = {"PELVARIN SOFTWARE", "ALICE SMITH", "BOB JONES",
                                         "CAROL WHITE"};
    std::vector<long> counts;
    for (std::size_t k = 0; k < records.size() && k < kDoors; ++k) {
      EXPECT_EQ(records[k].name, names[k]);
      EXPECT_TRUE(users.contains(records[k].user)) << records[k].user;
      EXPECT_EQ(records[k].date, today);
      counts.push_back(records[k].count);
    }
    return counts;
  }
};

TEST_F(Board, ManyRecordersAtOnceLoseNoLaunch) {
  // 480 launches, 16 recorders running at any moment.
  std::vector<Job> jobs = launches(480);
  runJobs(jobs, 16, root);
  std::vector<long> expected(kDoors, 0);
  for (const Job& job : jobs) {
    EXPECT_EQ(job.status, 0);
    ++expected[doorOf(job) - 1];
  }
  const std::vector<long> counts = checkedCounts();
  EXPECT_EQ(counts, expected);
  // The last run wrote its menus from the same counts, under the lock.
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", kDoors), counts);
  EXPECT_EQ(menuCounts(ripMenu().value_or(""), kRipPreamble, kDoors), counts);
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK", "ZALTO.LOG"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
  // As many launches in the journal as the statistics counted, each whole.
  const JournalReading journal = readJournal(fileBytes(root / "ZALTO.LOG").value_or(""));
  EXPECT_TRUE(journal.unreadLines.empty());
  EXPECT_FALSE(journal.tornLastLine);
  std::vector<long> journalled(kDoors, 0);
  for (const JournalEntry& entry : journal.entries) {
    if (entry.event == JournalEvent::launch) ++journalled.at(entry.door - 1);
  }
  EXPECT_EQ(journalled, counts);
}

// The host hangs up on a launch at any moment of its run, as it does when
// the caller drops: the run ends before its journal line, counting
// nothing, or once the statistics count the launch, never between, so the
// journal and the counts agree however many runs were cut short.
TEST_F(Board, HangUpsAtAnyMomentLeaveTheJournalAndTheCountsAgreeing) {
  constexpr int kRuns = 240;
  for (int k = 0; k < kRuns; ++k) {
    const pid_t run = startQuietly(kRecorder, {"0" + std::to_string(k % 3 + 1), "1"}, root);
    ASSERT_GT(run, 0);
    // Spread over the run's whole life, from before its start to its end.
    std::this_thread::sleep_for(std::chrono::microseconds(k % 60 * 80));
    kill(run, k % 2 == 0 ? SIGHUP : SIGTERM);
    waitForProgram(run, std::chrono::seconds(10));
  }
  const JournalReading journal = readJournal(fileBytes(root / "ZALTO.LOG").value_or(""));
  EXPECT_TRUE(journal.unreadLines.empty());
  EXPECT_FALSE(journal.tornLastLine);
  long journalled = 0;
  for (const JournalEntry& entry : journal.entries) {
    if (entry.event == JournalEvent::launch) ++journalled;
  }
  const std::vector<long> counts = checkedCounts();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(journalled, counts[0]);
  RecordProperty("launches_counted", static_cast<int>(counts[0]));
}

TEST_F(Board, InitializerAmidLaunchesLeavesWholeLaunches) {
  const std::size_t launchCount = 240;
  std::vector<Job> jobs = launches(launchCount);
  const std::size_t reset = launchCount / 2;
  jobs.insert(jobs.begin() + reset, Job{kInitializer, {}});
  runJobs(jobs, 16, root);
  const Job& initializer = jobs[reset];
  EXPECT_EQ(initializer.status, 0);

  // A launch that ended before the reset began is gone; one that began
  // after the reset ended is counted; one that overlapped it is either.
  std::vector<long> least(kDoors, 0);
  std::vector<long> most(kDoors, 0);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (k == reset) continue;
    const Job& job = jobs[k];
    EXPECT_EQ(job.status, 0);
    if (job.started > initializer.ended) ++least[doorOf(job) - 1];
    if (job.ended > initializer.started) ++most[doorOf(job) - 1];
  }
  const std::vector<long> counts = checkedCounts();
  ASSERT_EQ(counts.size(), kDoors);
  for (std::size_t k = 0; k < kDoors; ++k) {
    EXPECT_GE(counts[k], least[k]) << "door " << k + 1;
    EXPECT_LE(counts[k], most[k]) << "door " << k + 1;
  }
  EXPECT_LT(counts[0] + counts[1] + counts[2] + counts[3], static_cast<long>(launchCount));
}

// The launches of the journal since its last reset.
std::size_t launchesSinceReset(const JournalReading& journal) {
  std::size_t launches = 0;
  for (const JournalEntry& entry : journal.entries) {
    if (entry.event == JournalEvent::reset) launches = 0;
    if (entry.event == JournalEvent::launch) ++launches;
  }
  return launches;
}

TEST_F(Board, KilledRecorderLeavesOldOrNewFiles) {
  const std::set<std::string> settingsFolder = {"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK",
                                                "ZALTO.LOG"};
  const std::set<std::string> displayFolder = {"DOORS.BBS", "DOORS.RIP"};
  ASSERT_EQ(record({"01", "1"}).status, 0);
  long count = checkedCounts().at(0);
  long shownBefore = count;
  long shownRipBefore = count;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = startQuietly(kRecorder, {"01", "1"}, root);
    std::this_thread::sleep_for(std::chrono::microseconds(round % 20 * 250));
    kill(child, SIGKILL);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);

    const std::vector<long> counts = checkedCounts();
    ASSERT_EQ(counts.size(), kDoors);
    EXPECT_TRUE(counts[0] == count || counts[0] == count + 1) << counts[0] << " after " << count;
    EXPECT_EQ(counts[1] + counts[2] + counts[3], 0);
    count = counts[0];
    // A killed run may leave a menu behind the statistics, never ahead.
    const std::vector<long> shown = menuCounts(textMenu().value_or(""), "", kDoors);
    const std::vector<long> shownRip = menuCounts(ripMenu().value_or(""), kRipPreamble, kDoors);
    ASSERT_EQ(shown.size(), kDoors);
    ASSERT_EQ(shownRip.size(), kDoors);
    EXPECT_TRUE(shown[0] >= shownBefore && shown[0] <= count) << shown[0];
    EXPECT_TRUE(shownRip[0] >= shownRipBefore && shownRip[0] <= count) << shownRip[0];
    shownBefore = shown[0];
    shownRipBefore = shownRip[0];
    // Every launch counted is in the journal; a killed run may have left
    // the one it had under way there, uncounted.
    const JournalReading journal = readJournal(fileBytes(root / "ZALTO.LOG").value_or(""));
    EXPECT_TRUE(journal.unreadLines.empty());
    const long journalled = static_cast<long>(launchesSinceReset(journal));
    EXPECT_GE(journalled, count);
    EXPECT_LE(journalled, count + round + 1);
    // At most one temporary file for each target, with a fixed name.
    for (const std::string& name : entriesOf(root)) {
      EXPECT_TRUE(settingsFolder.contains(name) || name == "ZALTO.ST$") << name;
    }
    for (const std::string& name : entriesOf(display)) {
      EXPECT_TRUE(displayFolder.contains(name) || name == "DOORS.BB$" || name == "DOORS.RI$")
          << name;
    }
  }
  // The next run is not confused by what the killed ones left, and clears it.
  const Outcome after = record({"02", "1"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, "");
  EXPECT_EQ(checkedCounts().at(0), count + 1);
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", kDoors).at(0), count + 1);
  EXPECT_EQ(entriesOf(root), settingsFolder);
  EXPECT_EQ(entriesOf(display), displayFolder);
}

}  // namespace
