// The real programs, run as the host runs them, on host trees in temporary
// directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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

namespace fs = std::filesystem;

namespace {

const std::string kRecorder = ZALTOM_PATH;
const std::string kInitializer = ZAINITM_PATH;

constexpr const char* kPrompt = "\r\nHit any key to return to system";

// --- Bytes ------------------------------------------------------------------

std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }
std::string bars(int count) { return std::string(static_cast<std::size_t>(count), '\xC4'); }

// Today as the programs write it: local date, "MM-DD-YYYY".
std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::optional<std::string> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size()) lines.push_back("<cut>" + bytes.substr(start));
  return lines;
}

std::string statisticsRecord(const std::string& name, const std::string& user,
                             const std::string& date, const std::string& count) {
  return name + "\r\n" + user + "\r\n" + date + "\r\n" + count + "\r\n";
}

// A drop file as the host writes it, the caller's name on line 10.
std::string dropFile(const std::string& callerName) {
  return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n" + callerName +
         "\r\nSPRINGFIELD, IL\r\n555 123-4567\r\n555 765-4321\r\nSECRET\r\n";
}

std::string failureReport(const std::string& message, const std::string& module,
                          const std::string& location) {
  return "\r\n" + message + " in module " + module + " at address " + location + "\r\n";
}

// The frame lines both recorder menus share, and their last line.
const std::string kRecorderHeader =
    "@CLS@" + spaces(23) + "@0F@\xDA" + bars(32) + "\xBF\r\n" + spaces(23) +
    "\xB3@4F@ ZaltoM v3.1  Pelvarin Software @0F@\xB3\r\n" + "  \xDA" + bars(20) + "\xC1" +
    bars(32) + "\xC1" + bars(21) + "\xBF\r\n" + "  \xB3@1F@  Door Name" + spaces(24) + "Last User" +
    spaces(11) + "Date" + spaces(9) + "# Uses @0F@\xB3\r\n" + "  \xC3" + bars(33) + "\xC2" +
    bars(18) + "\xC2" + bars(13) + "\xC2" + bars(8) + "\xB4\r\n";
const std::string kRecorderBottom =
    "  \xC0" + bars(33) + "\xC1" + bars(18) + "\xC1" + bars(13) + "\xC1" + bars(8) + "\xD9\r\n";
const std::string kRipPreamble = "!|*|1K|w0000270N12|#|#|#\r\n";

const std::string kInitialHeader =
    "@07@" + spaces(24) + "@0F@\xDA" + bars(30) + "\xBF\r\n" + spaces(24) +
    "\xB3@4F@ Zalto v3.1 Pelvarin Software @0F@\xB3\r\n" + "  \xDA" + bars(21) + "\xC1" + bars(30) +
    "\xC1" + bars(21) + "\xBF\r\n" + "  \xB3@1F@  Door Name" + spaces(24) + "Last User" +
    spaces(11) + "Date" + spaces(8) + "# Uses @0F@\xB3\r\n" + "  \xC3" + bars(34) + "\xC2" +
    bars(18) + "\xC2" + bars(13) + "\xC2" + bars(6) + "\xB4\r\n";
const std::string kInitialBottom =
    "  \xC0" + bars(34) + "\xC1" + bars(18) + "\xC1" + bars(13) + "\xC1" + bars(6) + "\xD9\r\n";

// --- Running the programs -----------------------------------------------------

int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return 128 + WTERMSIG(waitStatus);
}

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

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs a program with standard input from /dev/null and standard output
// into a pipe, so that a failed run reports and ends without a prompt.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    dup2(output[1], STDOUT_FILENO);
    close(output[1]);
    becomeProgram(program, arguments, directory);
  }
  close(output[1]);
  Outcome outcome;
  outcome.output = readAll(output[0]);
  close(output[0]);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  outcome.status = exitStatusOf(waitStatus);
  return outcome;
}

// Starts a program with every standard handle on /dev/null, not waiting.
pid_t startQuietly(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
  const pid_t child = fork();
  if (child == 0) {
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
    redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
    becomeProgram(program, arguments, directory);
  }
  return child;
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
    // Short names: the programs see every directory in its DOS form.
    char folder[] = "/tmp/zpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    host = root / "HOST";
    display = host / "DISP";
    fs::create_directories(display);
    const std::vector<std::string> callers = {"ALICE SMITH", "BOB JONES", "CAROL WHITE"};
    for (std::size_t node = 1; node <= callers.size(); ++node) {
      addDropFile(node, dropFile(callers[node - 1]));
    }
    writeSettings({"Chess", "Word Hunt", "Trivia"});
    today = todayText();
  }

  void TearDown() override {
    if (immutable) {
      const int cleared =
          std::system(("chattr -i '" + immutable->string() + "' 2>/dev/null").c_str());
      EXPECT_EQ(cleared, 0);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void writeSettings(const std::vector<std::string>& names) { writeSettings(names, host.string()); }

  void writeSettings(const std::vector<std::string>& names, const std::string& hostRoot) {
    std::string settings = "Sample board, edited by the operator\r\n" + hostRoot + "\r\n" +
                           std::to_string(names.size()) + "\r\n";
    for (const std::string& name : names) settings += name + "\r\n";
    writeFile(root / "ZALTOM.CFG", settings);
  }

  void addDropFile(std::size_t node, const std::string& bytes) {
    const fs::path directory = host / "WCWORK" / ("NODE" + std::to_string(node));
    fs::create_directories(directory);
    writeFile(directory / "DOOR.SYS", bytes);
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

  fs::path root;
  fs::path host;
  fs::path display;
  std::string today;
  std::optional<fs::path> immutable;
};

// --- The whole job ----------------------------------------------------------------

TEST_F(HostTree, FirstInitializationThenALaunch) {
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 0);
  EXPECT_EQ(initialized.output, "");
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("Word Hunt", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("Trivia", "PELVARIN SOFTWARE", today, "0000"));
  const std::string initialRowEnd =
      "  @0F@\xB3@0B@Pelvarin Software @0F@\xB3@0C@ " + today + "  @0F@\xB3@0A@ 0000 @0F@\xB3\r\n";
  EXPECT_EQ(textMenu(), kInitialHeader + "  @0F@\xB3@0A@   1@0F@ - Chess" + spaces(20) +
                            initialRowEnd + "  @0F@\xB3@0A@   2@0F@ - Word Hunt" + spaces(16) +
                            initialRowEnd + "  @0F@\xB3@0A@   3@0F@ - Trivia" + spaces(19) +
                            initialRowEnd + kInitialBottom);
  EXPECT_EQ(ripMenu(), std::nullopt);

  const Outcome launched = record({"02", "2"});
  EXPECT_EQ(launched.status, 0);
  EXPECT_EQ(launched.output, "");
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "PELVARIN SOFTWARE", today, " 0 ") +
                              statisticsRecord("Word Hunt", "BOB JONES", today, " 1 ") +
                              statisticsRecord("Trivia", "PELVARIN SOFTWARE", today, " 0 "));
  const std::string defaultUser = "PELVARIN SOFTWARE @0F@\xB3@0C@ " + today;
  const std::string bobJones = "BOB JONES" + spaces(8) + " @0F@\xB3@0C@ " + today;
  const std::string none = "  @0F@\xB3@0A@     0  @0F@\xB3\r\n";
  const std::string one = "  @0F@\xB3@0A@     1  @0F@\xB3\r\n";
  EXPECT_EQ(textMenu(),
            kRecorderHeader + "@07@  @0F@\xB3@0A@   1@0F@ - Chess" + spaces(20) + " @0F@\xB3@0B@" +
                defaultUser + none + "@07@  @0F@\xB3@0A@   2@0F@ - Word Hunt" + spaces(16) +
                " @0F@\xB3@0B@" + bobJones + one + "@07@  @0F@\xB3@0A@   3@0F@ - Trivia" +
                spaces(19) + " @0F@\xB3@0B@" + defaultUser + none + kRecorderBottom);
  EXPECT_EQ(ripMenu(), kRipPreamble + kRecorderHeader +
                           "@07@  @0F@\xB3@0A@   \x14"
                           "111@0F@ - Chess\x14" +
                           spaces(20) + " \xB3@0B@" + defaultUser + none +
                           "@07@  @0F@\xB3@0A@   \x14"
                           "122@0F@ - Word Hunt\x14" +
                           spaces(16) + " \xB3@0B@" + bobJones + one +
                           "@07@  @0F@\xB3@0A@   \x14"
                           "133@0F@ - Trivia\x14" +
                           spaces(19) + " \xB3@0B@" + defaultUser + none + kRecorderBottom);
  // The lock file stays for the next run; nothing else is left beside it.
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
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
  for (const Case& c : table) {
    writeFile(root / "ZALTO.STA", chess + wordHunt + trivia);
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
    EXPECT_EQ(outcome.output, failureReport("Subscript out of range", "ZALTOM  ", "0001:0005"))
        << door;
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
      {"missing", std::nullopt, 53, failureReport("File not found", "ZALTOM  ", "0001:0003")},
      {"nine lines", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n", 62,
       failureReport("Input past end of file", "ZALTOM  ", "0001:0003")},
      // A host writing Linux line ends gives one long line 1.
      {"LF line ends", "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJOHN DOE\n", 62,
       failureReport("Input past end of file", "ZALTOM  ", "0001:0003")},
  };
  for (const Case& c : table) {
    addCountedBoard();
    const fs::path dropPath = host / "WCWORK" / "NODE2" / "DOOR.SYS";
    fs::remove(dropPath);
    if (c.dropFile) writeFile(dropPath, *c.dropFile);
    const Files before = files();
    const Outcome outcome = record({"02", "1"});
    EXPECT_EQ(outcome.status, c.status) << c.problem;
    EXPECT_EQ(outcome.output, c.report) << c.problem;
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

TEST_F(HostTree, MissingDisplayDirectory) {
  fs::remove_all(display);
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 "));
  const Outcome reset = initialize();
  EXPECT_EQ(reset.status, 76);
  EXPECT_EQ(reset.output, failureReport("Path not found", "ZAINITM ", "0002:0004"));
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("Word Hunt", "PELVARIN SOFTWARE", today, "0000") +
                              statisticsRecord("Trivia", "PELVARIN SOFTWARE", today, "0000"));

  const Outcome launched = record({"01", "1"});
  EXPECT_EQ(launched.status, 76);
  EXPECT_EQ(launched.output, failureReport("Path not found", "ZALTOM  ", "0001:0007"));
  EXPECT_EQ(statistics(), statisticsRecord("Chess", "ALICE SMITH", today, " 1 ") +
                              statisticsRecord("Word Hunt", "PELVARIN SOFTWARE", today, " 0 ") +
                              statisticsRecord("Trivia", "PELVARIN SOFTWARE", today, " 0 "));
  EXPECT_FALSE(fs::exists(display));
}

TEST_F(HostTree, MissingSettingsFile) {
  fs::remove(root / "ZALTOM.CFG");
  const Outcome launched = record({"01", "2"});
  EXPECT_EQ(launched.status, 53);
  EXPECT_EQ(launched.output, "\r\nFile not found in module ZALTOM   at address 0001:0002\r\n");
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 53);
  EXPECT_EQ(initialized.output, "\r\nFile not found in module ZAINITM  at address 0002:0002\r\n");
  EXPECT_EQ(entriesOf(root), (std::set<std::string>{"HOST"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{}));
}

TEST_F(HostTree, StatisticsThatMayNotBeWritten) {
  addCountedBoard();
  const fs::path statisticsPath = root / "ZALTO.STA";
  // Permission bits refuse nothing to root; an immutable file refuses
  // everyone.
  if (std::system(("chattr +i '" + statisticsPath.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the file system here has no immutable flag";
  }
  immutable = statisticsPath;
  const Files before = files();
  const Outcome launched = record({"01", "2"});
  EXPECT_EQ(launched.status, 75);
  EXPECT_EQ(launched.output, failureReport("Path/File access error", "ZALTOM  ", "0001:0006"));
  const Outcome initialized = initialize();
  EXPECT_EQ(initialized.status, 75);
  EXPECT_EQ(initialized.output, failureReport("Path/File access error", "ZAINITM ", "0002:0003"));
  EXPECT_TRUE(files() == before);
  EXPECT_EQ(entriesOf(root),
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));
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
       failureReport("File not found", "ZALTOM  ", "0001:0004")},
      {root / "ZALTO.STA", root / "ZALTO.STA.old", true, 0, ""},
      {display / "DOORS.BBS", display / "DOORS.BBS.orig", false, 0, ""},
      {display / "DOORS.RIP", display / "doors.rip.bak", false, 0, ""},
      {node1 / "DOOR.SYS", node1 / "door.sys.yesterday", false, 53,
       failureReport("File not found", "ZALTOM  ", "0001:0003")},
      {root / "ZALTOM.CFG", root / "zaltom.cfg.bak", false, 53,
       failureReport("File not found", "ZALTOM  ", "0001:0002")},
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
    EXPECT_EQ(outcome.output, c.report);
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
      {"LONGHOST.DIR", "LongHostDirectory", 0},
      {"longhost.dir", "LONGHOSTDIRECTORY", 0},
      {"longhost.dir", "longhost.dir", 0},
      {"bulletin-board", "bulletin-board", 0},
      {"bulletin-board", "Bulletin-Board", 0},
      {"bulletin-board", "BULLETIN", 76},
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
      EXPECT_EQ(launched.output, "");
      EXPECT_EQ(menuCounts(fileBytes(directory / "DISP" / "DOORS.BBS").value_or(""), "", 3),
                (std::vector<long>{1, 0, 0}));
    } else {
      EXPECT_EQ(initialized.output, failureReport("Path not found", "ZAINITM ", "0002:0004"));
      EXPECT_EQ(launched.status, c.status);
      EXPECT_EQ(launched.output, failureReport("Path not found", "ZALTOM  ", "0001:0003"));
    }
    EXPECT_EQ(entriesOf(root), (std::set<std::string>{c.onDisk, "ZALTOM.CFG", "ZALTO.STA",
                                                      "ZALTO.LCK"}));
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
  EXPECT_EQ(shown, failureReport("File not found", "ZALTOM  ", "0001:0002") + kPrompt + "\r\n");
}

TEST_F(HostTree, NoPromptWhenAHandleIsRedirected) {
  fs::remove(root / "ZALTOM.CFG");
  const std::string report = failureReport("File not found", "ZALTOM  ", "0001:0002");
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
            (std::set<std::string>{"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"}));
  EXPECT_EQ(entriesOf(display), (std::set<std::string>{"DOORS.BBS", "DOORS.RIP"}));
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

TEST_F(Board, KilledRecorderLeavesOldOrNewFiles) {
  const std::set<std::string> settingsFolder = {"HOST", "ZALTOM.CFG", "ZALTO.STA", "ZALTO.LCK"};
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
  EXPECT_EQ(after.output, "");
  EXPECT_EQ(checkedCounts().at(0), count + 1);
  EXPECT_EQ(menuCounts(textMenu().value_or(""), "", kDoors).at(0), count + 1);
  EXPECT_EQ(entriesOf(root), settingsFolder);
  EXPECT_EQ(entriesOf(display), displayFolder);
}

}  // namespace
