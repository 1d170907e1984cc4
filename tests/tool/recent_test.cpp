// zalto recent on boards the real programs made: the journal's launches,
// newest first, in each form, read past what it cannot read, and an
// oversized journal refused; those of a door, a caller or a node; the
// launches and ends that come while it follows the journal; and a launch
// whose door still runs told from one whose end nobody knows. The reading
// of filters and following also on journals written here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/journal.h"
#include "platform/fake_platform.h"
#include "tests/test_support.h"
#include "tests/tool/tool_board.h"
#include "tool/base/processes.h"
#include "tool/base/systemfiles.h"
#include "tool/history/recentlaunches.h"

namespace fs = std::filesystem;

namespace {

// --- zalto recent ---------------------------------------------------------------

TEST_F(Journal, RecentShowsTheLaunchesOfBothNewestFirst) {
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("02", "2").status, 0);
  // The node as a host writes it, with a leading zero, which is no octal.
  addDropFile(8, dropFile("CAROL KING"));
  const Outcome door = launchDoor("08", "3", "sleep 1; exit 7");
  EXPECT_EQ(door.status, 7) << door.err;
  EXPECT_EQ(door.out, "");
  EXPECT_EQ(door.err, "");

  const nlohmann::json launches = recent();
  ASSERT_EQ(launches.size(), 3u) << launches.dump();
  struct Expected {
    int node;
    int door;
    std::string name;
    std::string caller;
  };
  const std::vector<Expected> expected = {{8, 3, "Trivia", "CAROL KING"},
                                          {2, 2, "Word Hunt", "BOB JONES"},
                                          {1, 1, "Chess", "ALICE SMITH"}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    const nlohmann::json& shown = launches[k];
    EXPECT_EQ(shown["node"], expected[k].node);
    EXPECT_EQ(shown["door"], expected[k].door);
    EXPECT_EQ(shown["name"], expected[k].name);
    EXPECT_EQ(shown["caller"], expected[k].caller);
    const std::string time = shown["time"];
    EXPECT_TRUE(isJournalTime(time)) << time;
    EXPECT_EQ(time.substr(0, 10), todayIso());
  }
  EXPECT_GE(launches[0]["seconds"].get<long long>(), 1);
  EXPECT_EQ(launches[0]["exit"], 7);
  for (const std::size_t k : {1u, 2u}) {
    EXPECT_TRUE(launches[k]["seconds"].is_null());
    EXPECT_TRUE(launches[k]["exit"].is_null());
  }
  EXPECT_EQ(recent({"--limit", "2"}).size(), 2u);

  const std::vector<std::vector<std::string>> records =
      csvRecords(zalto({"recent", "--format", "csv"}).out);
  ASSERT_EQ(records.size(), 4u);
  // The columns of earlier versions first, in their places; the event and
  // a failed launch's failure after them.
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"time", "node", "door", "name", "caller", "seconds", "exit",
                                      "event", "failure", "location"}));
  EXPECT_EQ(std::vector<std::string>(records[1].begin() + 1, records[1].begin() + 5),
            (std::vector<std::string>{"8", "3", "Trivia", "CAROL KING"}));
  EXPECT_EQ(records[1][7], "launch");
  EXPECT_EQ(records[1][6], "7");
  EXPECT_EQ(records[2][5], "");

  const std::vector<std::string> table = outputLines(zalto({"recent"}).out);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "Time              Node  Door  Name       Caller       In door  Exit");
  EXPECT_EQ(table[1].substr(0, 17),
            todayIso() + " " + launches[0]["time"].get<std::string>().substr(11, 5) + " ");
  EXPECT_NE(table[1].find("  Trivia     CAROL KING     0 min     7"), std::string::npos)
      << table[1];
  EXPECT_NE(table[2].find("  Word Hunt  BOB JONES          -     -"), std::string::npos)
      << table[2];
}

// A journal edited by hand or cut short by a killed run: recent shows what
// it can read and never stops at what it cannot.
TEST_F(Journal, RecentReadsPastWhatItCannotRead) {
  writeFile(
      root / "ZALTO.LOG",
      std::string("#zalto-journal\t1\n"
                  "2026-12-24T16:00:00+01:00\tend\t1\t1\t60\t0\n"  // no launch before it
                  "garbage\n"
                  "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tTrade Wars\tCALLER \xff\n"
                  "2026-12-24T16:08:00+01:00\tlaunch\t2\t1\tCheckers\tANN LEE\t4\tlater field\n"
                  "2026-12-24T16:08:01+01:00\tfuture\t2\t1\n"
                  "2026-12-24T16:20:09+01:00\tend\t1\t3\t754\t129\n"
                  "2026-12-24T16:21:00+01:00\tlaunch\t2\t2\tTorn") +
          std::string(1, '\0'));
  const nlohmann::json launches = recent();
  ASSERT_EQ(launches.size(), 2u) << launches.dump();
  EXPECT_EQ(launches[0]["caller"], "ANN LEE");
  EXPECT_TRUE(launches[0]["exit"].is_null());
  EXPECT_EQ(launches[1]["name"], "Trade Wars");
  EXPECT_EQ(launches[1]["caller"], "CALLER \xEF\xBF\xBD");
  EXPECT_EQ(launches[1]["seconds"], 754);
  EXPECT_EQ(launches[1]["exit"], 129);
  const std::vector<std::string> table = outputLines(zalto({"recent"}).out);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NE(table[2].find("2026-12-24 16:07     1     3  Trade Wars"), std::string::npos)
      << table[2];
  EXPECT_NE(table[2].find("12 min   129"), std::string::npos) << table[2];
}

// A journal larger than years of launches make it is not read.
TEST_F(Journal, RecentRefusesAnOversizedJournal) {
  fs::resize_file(root / "ZALTO.LOG", (std::uintmax_t{4} << 30) + 1);
  const Outcome refused = zalto({"recent"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.find("zalto: ZALTO.LOG: 4294967297 bytes, more than the tool reads of a "
                             "launch journal"),
            0u)
      << refused.err;
  EXPECT_NE(refused.err.find("; not read\n"), std::string::npos) << refused.err;
}

}  // namespace

namespace {

using SteadyClock = std::chrono::steady_clock;

// A launch at minute 0 to 59 of an hour, its count one more than the
// minute unless given, so that no two lines of a journal share one and
// the accounting takes each.
std::string launchLine(int minute, int node, int door, const std::string& name,
                       const std::string& caller, int count = 0) {
  return "2026-12-24T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
         ":00+01:00\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" + name +
         "\t" + caller + "\t" + std::to_string(count > 0 ? count : minute + 1) + "\n";
}

std::string endLine(int minute, int node, int door, long long seconds) {
  return "2026-12-24T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
         ":30+01:00\tend\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" +
         std::to_string(seconds) + "\t0\n";
}

// Each launch shown as "node/door caller seconds", the order kept.
std::vector<std::string> shownAs(const std::vector<RecentLaunch>& launches) {
  std::vector<std::string> shown;
  shown.reserve(launches.size());
  for (const RecentLaunch& launch : launches) {
    shown.push_back(std::to_string(launch.node) + "/" + std::to_string(launch.door) + " " +
                    (launch.event == JournalEvent::failed ? "failed" : launch.caller) + " " +
                    (launch.seconds ? std::to_string(*launch.seconds) : "-"));
  }
  return shown;
}

// --- The filters ------------------------------------------------------------

// Launches of two nodes and two doors, callers whose names differ in
// letter case alone, a failed launch, and an end for node 1's door 3.
const std::string kFilteredJournal =
    std::string(kJournalHeader) + launchLine(1, 1, 3, "Trivia", "ANN") +
    launchLine(2, 2, 3, "Trivia", "BOB") + launchLine(3, 1, 2, "Chess", "ann") +
    "2026-12-24T10:04:00+01:00\tfailed\t2\t2\t9\t0001:0005\n" +
    launchLine(5, 2, 2, "Chess", "BOB") + endLine(6, 1, 3, 60);

// A filter of the numbers and name given; 0 and "" for none.
RecentFilter filterOf(int door, const std::string& caller, int node) {
  RecentFilter filter;
  if (door > 0) filter.door = door;
  if (!caller.empty()) filter.caller = caller;
  if (node > 0) filter.node = node;
  return filter;
}

TEST(RecentFilter, OnlyTheLaunchesThatMatchEveryOneGiven) {
  const struct {
    const char* what;
    std::string caller;
    std::vector<std::string> shown;  // the newest first
    int door;
    int node;
  } cases[] = {
      {"none", "", {"2/2 BOB -", "2/2 failed -", "1/2 ann -", "2/3 BOB -", "1/3 ANN 60"}, 0, 0},
      {"a door", "", {"2/3 BOB -", "1/3 ANN 60"}, 3, 0},
      {"a node, its failed launch too", "", {"2/2 BOB -", "2/2 failed -", "2/3 BOB -"}, 0, 2},
      {"a caller, in its letter case", "ANN", {"1/3 ANN 60"}, 0, 0},
      {"the other letter case", "ann", {"1/2 ann -"}, 0, 0},
      {"a caller and a door", "BOB", {"2/2 BOB -"}, 2, 0},
      {"a door and a node", "", {"2/2 BOB -", "2/2 failed -"}, 2, 2},
      {"all three", "ANN", {"1/3 ANN 60"}, 3, 1},
      {"a part of a name", "AN", {}, 0, 0},
      {"a door nobody launched", "", {}, 7, 0},
      {"a node whose launches are of another caller", "ANN", {}, 0, 2},
  };
  const std::string bytes = kFilteredJournal;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecentFilter filter = filterOf(c.door, c.caller, c.node);
    EXPECT_EQ(shownAs(recentLaunches(kFilteredJournal, 10, nullptr, {}, {}, filter)), c.shown);
    // Read from the journal's end, in blocks smaller than a line, alike.
    const auto fromEnd = recentLaunchesFromEnd(
        readingFromEnd(bytes, 16), [] { return nullptr; }, 10, {}, {}, filter);
    ASSERT_TRUE(fromEnd.has_value());
    EXPECT_EQ(shownAs(*fromEnd), c.shown);
  }
  // The limit counts the launches shown, not those passed over.
  EXPECT_EQ(shownAs(recentLaunches(kFilteredJournal, 1, nullptr, {}, {}, filterOf(3, "", 0))),
            std::vector<std::string>{"2/3 BOB -"});
}

// A launch the filter passes over still takes its end: the end of BOB's
// launch never becomes that of ANN's before it on the same node's door.
TEST(RecentFilter, AnEndStaysWithItsOwnLaunch) {
  const std::string journal = std::string(kJournalHeader) + launchLine(1, 1, 3, "Trivia", "ANN") +
                              launchLine(2, 1, 3, "Trivia", "BOB") + endLine(9, 1, 3, 420);
  EXPECT_EQ(shownAs(recentLaunches(journal, 10, nullptr, {}, {}, filterOf(0, "ANN", 0))),
            std::vector<std::string>{"1/3 ANN -"});
  EXPECT_EQ(shownAs(recentLaunches(journal, 10, nullptr, {}, {}, filterOf(0, "BOB", 0))),
            std::vector<std::string>{"1/3 BOB 420"});
}

// --- Following, on lines given one after another ------------------------------

TEST(RecentFollowing, NewLaunchesAndTheEndsOfLaunchesShown) {
  const std::string journal = std::string(kJournalHeader) + launchLine(1, 1, 3, "Trivia", "ANN") +
                              launchLine(2, 1, 2, "Chess", "BOB") + endLine(3, 1, 2, 30);
  FollowedStart start = startFollowing(journal, 10, nullptr, {});
  // The oldest first, so that what comes next follows on.
  EXPECT_EQ(shownAs(start.launches), (std::vector<std::string>{"1/3 ANN -", "1/2 BOB 30"}));
  RecentFollowing& following = start.following;
  EXPECT_EQ(shownAs(followedLaunches(following, endLine(4, 1, 3, 180))),
            std::vector<std::string>{"1/3 ANN 180"});
  // A second end for the door, or one of a node that runs nothing, shows nothing.
  EXPECT_TRUE(followedLaunches(following, endLine(5, 1, 3, 5) + endLine(5, 4, 4, 5)).empty());
  // CAROL's launch waits for an end, which DAVE's later launch of that
  // door on that node takes; a failed launch takes none.
  EXPECT_EQ(
      shownAs(followedLaunches(
          following,
          launchLine(6, 2, 1, "Word Hunt", "CAROL") + launchLine(7, 2, 1, "Word Hunt", "DAVE") +
              "2026-12-24T10:08:00+01:00\tfailed\t3\t1\t53\t0001:0003\n" + endLine(9, 2, 1, 90))),
      (std::vector<std::string>{"2/1 CAROL -", "2/1 DAVE -", "3/1 failed -", "2/1 DAVE 90"}));
  EXPECT_TRUE(following.waiting.empty());
}

TEST(RecentFollowing, TheFilterHoldsForWhatComes) {
  const std::string journal = std::string(kJournalHeader) + launchLine(1, 1, 3, "Trivia", "ANN") +
                              launchLine(2, 1, 2, "Chess", "ANN");
  // Only the latest launch is shown: the end of the one before it is not.
  FollowedStart latest = startFollowing(journal, 1, nullptr, {});
  EXPECT_EQ(shownAs(latest.launches), std::vector<std::string>{"1/2 ANN -"});
  EXPECT_TRUE(followedLaunches(latest.following, endLine(3, 1, 3, 60)).empty());

  FollowedStart carol = startFollowing(journal, 10, nullptr, filterOf(0, "CAROL", 0));
  EXPECT_TRUE(carol.launches.empty());
  EXPECT_EQ(
      shownAs(followedLaunches(carol.following,
                               launchLine(4, 2, 1, "Word Hunt", "CAROL") +
                                   launchLine(5, 2, 1, "Word Hunt", "DAVE") + endLine(6, 2, 1, 90) +
                                   launchLine(7, 3, 1, "W", "CAROL") + endLine(8, 3, 1, 60))),
      (std::vector<std::string>{"2/1 CAROL -", "3/1 CAROL -", "3/1 CAROL 60"}));

  // A caller left out is so in what comes too, and keeps its end.
  FollowedStart withoutDave = startFollowing(journal, 10, nullptr, {}, {"dave"});
  EXPECT_EQ(
      shownAs(followedLaunches(withoutDave.following, launchLine(4, 2, 1, "Word Hunt", "CAROL") +
                                                          launchLine(5, 2, 1, "Word Hunt", "DAVE") +
                                                          endLine(6, 2, 1, 90))),
      std::vector<std::string>{"2/1 CAROL -"});
}

// --- A process's start, from its stat line ---------------------------------------

// A stat line: id, name, state, then fields 4 to 21, the start and more.
std::string statLine(const std::string& name, const std::string& state, const std::string& start) {
  std::string line = "4242 (" + name + ") " + state;
  for (int field = 4; field <= 21; ++field) line += " " + std::to_string(field);
  return line + " " + start + " 9999 88\n";
}

TEST(Processes, TheStartOfARunningProcess) {
  const struct {
    const char* what;
    std::string line;
    std::optional<long long> start;
  } cases[] = {
      {"sleeping", statLine("sleep", "S", "1202847"), 1202847},
      {"running", statLine("door", "R", "7"), 7},
      {"a name with blanks and parentheses", statLine("a) (b c) 5 6", "S", "31337"), 31337},
      {"the start last on its line", "1 (x) S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 77\n",
       77},
      {"a zombie", statLine("sleep", "Z", "1202847"), std::nullopt},
      {"a dead one", statLine("sleep", "X", "1202847"), std::nullopt},
      {"a start that is no number", statLine("sleep", "S", "12x"), std::nullopt},
      {"a line cut short", "4242 (sleep) S 1 2 3", std::nullopt},
      {"no name", "4242 sleep S 1 2 3", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runningStartOf(c.line), c.start);
  }
  const std::optional<DoorProcess> self = runningProcess(getpid());
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(isRunning(*self));
  EXPECT_FALSE(isRunning(DoorProcess{self->id, self->startTicks + 1}));
}

// --- The real programs --------------------------------------------------------------

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream parts(line);
  for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
  return fields;
}

// zalto recent --follow, its output read as it comes.
class Follower {
 public:
  Follower(const std::vector<std::string>& arguments) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) return;
    std::vector<std::string> words = {kTool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    id_ = fork();
    if (id_ == 0) {
      dup2(ends[1], STDOUT_FILENO);
      dup2(ends[1], STDERR_FILENO);
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, STDIN_FILENO);
      unsetenv("ZALTO_DIR");
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ends[1]);
    output_ = ends[0];
  }
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;
  ~Follower() {
    if (id_ > 0) {
      kill(id_, SIGKILL);
      waitpid(id_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  // Whether what it wrote came to hold `text` within the limit.
  bool shows(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = SteadyClock::now() + limit;
    while (written.find(text) == std::string::npos) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) {
        if (SteadyClock::now() > end) return false;
        continue;
      }
      char block[4096];
      const ssize_t read = ::read(output_, block, sizeof block);
      if (read <= 0) return false;
      written.append(block, static_cast<std::size_t>(read));
    }
    return true;
  }

  // Its exit status once the signal has ended it.
  int endedBy(int signal) {
    kill(id_, signal);
    const int status = waitForProgram(id_, std::chrono::seconds(20));
    id_ = -1;
    return status;
  }

  std::string written;

 private:
  pid_t id_ = -1;
  int output_ = -1;
};

// The table's row of the newest launch whose caller is given.
std::string rowOf(const Journal& board, const std::string& caller) {
  for (const std::string& line : outputLines(board.zalto({"recent"}).out)) {
    if (line.find(caller) != std::string::npos) return line;
  }
  return "";
}

std::string journalOf(const Journal& board) { return bytesOf(board.root / "ZALTO.LOG"); }

void appendToJournal(const Journal& board, const std::string& line) {
  std::ofstream(board.root / "ZALTO.LOG", std::ios::app) << line;
}

// The fields of the journal's latest launch line; none before one.
std::vector<std::string> latestLaunch(const Journal& board) {
  std::vector<std::string> latest;
  for (const std::string& line : outputLines(journalOf(board))) {
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() > 1 && fields[1] == "launch") latest = fields;
  }
  return latest;
}

std::string commandOf(pid_t process) {
  return fileBytes("/proc/" + std::to_string(process) + "/comm").value_or("");
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The door started by zalto launch is being played while it runs, even
// after the tool was killed; once it is gone without an end in the
// journal, nobody knows its end, as of every launch ZALTOM counted.
TEST_F(Journal, PlayingWhileTheDoorRuns) {
  ASSERT_EQ(launch("02", "2").status, 0);
  const pid_t launcher = startQuietly(kTool, {"launch", "1", "1", "--", "sleep", "60"}, root);
  ASSERT_GT(launcher, 0);
  ASSERT_TRUE(waitUntil([&] { return latestLaunch(*this).size() == 9; }, std::chrono::seconds(20)))
      << journalOf(*this);
  const std::vector<std::string> launch = latestLaunch(*this);
  EXPECT_EQ(launch[5], "ALICE SMITH");
  const pid_t door = std::stoi(launch[7]);
  const std::optional<DoorProcess> running = runningProcess(door);
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(std::to_string(running->startTicks), launch[8]);

  EXPECT_TRUE(endsWith(rowOf(*this, "ALICE SMITH"), "playing     -"))
      << rowOf(*this, "ALICE SMITH");
  EXPECT_TRUE(endsWith(rowOf(*this, "BOB JONES"), "-     -")) << rowOf(*this, "BOB JONES");
  // The tool gone, the door plays on, once it runs (the process is held
  // until the launch is counted: the tool killed before would take it).
  ASSERT_TRUE(waitUntil([&] { return commandOf(door) == "sleep\n"; }, std::chrono::seconds(20)));
  kill(launcher, SIGKILL);
  waitForProgram(launcher, std::chrono::seconds(20));
  EXPECT_TRUE(endsWith(rowOf(*this, "ALICE SMITH"), "playing     -"))
      << rowOf(*this, "ALICE SMITH");
  kill(door, SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !isRunning(*running); }, std::chrono::seconds(20)));
  EXPECT_EQ(journalOf(*this).find("\tend\t"), std::string::npos) << journalOf(*this);
  EXPECT_TRUE(endsWith(rowOf(*this, "ALICE SMITH"), "-     -")) << rowOf(*this, "ALICE SMITH");
}

// A launch is the process of its id that started when its line says: a
// process given the same id later is another.
TEST_F(Journal, AProcessOfTheSameIdStartedLaterIsNotTheDoor) {
  const std::optional<DoorProcess> running = runningProcess(getpid());
  ASSERT_TRUE(running.has_value());
  // Lines of this test's own process, under a name ZALTO.STA does not
  // hold at the number, so that they are counted.
  const std::string self = std::to_string(getpid());
  const std::string start = std::to_string(running->startTicks);
  const std::string later = std::to_string(running->startTicks + 1);
  appendToJournal(*this, "2026-12-24T10:00:00+01:00\tlaunch\t1\t2\tOld Hunt\tSAME START\t1\t" +
                             self + "\t" + start + "\n");
  appendToJournal(*this, "2026-12-24T10:01:00+01:00\tlaunch\t2\t2\tOld Hunt\tLATER START\t2\t" +
                             self + "\t" + later + "\n");
  EXPECT_TRUE(endsWith(rowOf(*this, "SAME START"), "playing     -")) << rowOf(*this, "SAME START");
  EXPECT_TRUE(endsWith(rowOf(*this, "LATER START"), "-     -")) << rowOf(*this, "LATER START");
}

// The table of the board's launches, then the launch made after it
// started and its end, until SIGINT ends it with status 0.
TEST_F(Journal, FollowShowsWhatComesUntilInterrupted) {
  ASSERT_EQ(launch("02", "2").status, 0);
  Follower follower({"--dir", root.string(), "recent", "--follow"});
  ASSERT_TRUE(follower.shows("BOB JONES")) << follower.written;
  EXPECT_EQ(follower.written.find("Time "), 0u) << follower.written;
  // A door that plays until the test lets it end.
  const fs::path go = root / "go";
  const pid_t launcher = startQuietly(kTool,
                                      {"launch", "1", "1", "--", "sh", "-c",
                                       "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done"},
                                      root);
  ASSERT_GT(launcher, 0);
  ASSERT_TRUE(follower.shows("playing")) << follower.written;
  writeFile(go, "");
  EXPECT_EQ(waitForProgram(launcher, std::chrono::seconds(20)), 0);
  ASSERT_TRUE(follower.shows("0 min")) << follower.written;
  const std::vector<std::string> lines = outputLines(follower.written);
  ASSERT_EQ(lines.size(), 4u) << follower.written;
  EXPECT_NE(lines[1].find("Word Hunt"), std::string::npos) << lines[1];
  // The launch as it was journalled, its door playing, then with its end.
  EXPECT_NE(lines[2].find("Chess"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("ALICE SMITH"), std::string::npos) << lines[2];
  EXPECT_TRUE(endsWith(lines[2], "playing     -")) << lines[2];
  EXPECT_EQ(lines[3].substr(0, 40), lines[2].substr(0, 40));
  EXPECT_TRUE(endsWith(lines[3], "0 min     0")) << lines[3];
  EXPECT_EQ(follower.endedBy(SIGINT), 0);
}

// A journal cut back below what was read, or another one put in its
// place, is followed from its new end: lines written there afterwards
// come, where reading on from the old place would wait for the file to
// grow past it.
TEST_F(Journal, FollowGoesOnAfterTheJournalIsCutBackOrReplaced) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "cut back");
    // Under a name ZALTO.STA does not hold at the number, so that they are
    // counted; more than the loop below writes.
    std::string lines = kJournalHeader;
    for (int k = 0; k < 200; ++k) {
      lines += launchLine(k % 60, 1, 1, "Old Chess", "EARLIER CALLER " + std::to_string(k), k + 1);
    }
    writeFile(root / "ZALTO.LOG", lines);
    Follower follower({"--dir", root.string(), "recent", "--follow", "--limit", "1"});
    ASSERT_TRUE(follower.shows("EARLIER CALLER 199")) << follower.written;
    if (replaced) {
      writeFile(root / "ZALTO.NEW", kJournalHeader);
      fs::rename(root / "ZALTO.NEW", root / "ZALTO.LOG");
    } else {
      writeFile(root / "ZALTO.LOG", kJournalHeader);
    }
    // Lines until one comes: the first may be written before the tool
    // has looked again, and is then part of what it follows from.
    bool shown = false;
    for (int later = 0; later < 100 && !shown; ++later) {
      appendToJournal(*this, launchLine(1, 2, 2, "Word Hunt", "LATER " + std::to_string(later)));
      shown = follower.shows("LATER ", std::chrono::seconds(0));
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(shown) << follower.written;
    EXPECT_EQ(follower.endedBy(SIGTERM), 0);
  }
}

// A run that takes its journal line back cuts the journal's end while
// recent reads it from there: what is left is read as the journal, the
// launch before the cut its latest, and nothing is refused.
TEST(RecentFromTheEnd, AJournalCutWhileReadIsReadToItsNewEnd) {
  FakePlatform fake;
  fake.workingDirectory = "\\BBS";
  const std::string kept = std::string(kJournalHeader) +
                           "2026-12-24T10:00:00+01:00\tlaunch\t1\t3\tChess\tANN\t1\n" +
                           "2026-12-24T10:05:00+01:00\tend\t1\t3\t300\t0\n";
  fake.addFile("\\BBS\\ZALTO.LOG",
               kept + "2026-12-24T10:06:00+01:00\tlaunch\t2\t3\tChess\tBOB\t2\n");
  std::vector<std::string> read;
  const int status = runOnFake(fake, [&] {
    readFileFromEnd(fake, "ZALTO.LOG", [&](const JournalEndSource& source) {
      // Cut after the opening took the size, before the first block.
      fake.addFile("\\BBS\\ZALTO.LOG", kept);
      scanJournalFromEnd(source, [&read](const JournalEventView& event) {
        read.push_back(std::string(event.time));
        return true;
      });
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read,
            (std::vector<std::string>{"2026-12-24T10:05:00+01:00", "2026-12-24T10:00:00+01:00"}));
  EXPECT_EQ(fake.openHandles(), 0u);
}

}  // namespace
