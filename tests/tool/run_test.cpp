// zalto lock and zalto launch on boards the real programs made: the run
// lock held around a command, through signals and a killed tool and when
// it stays taken, and a door launched as ZALTOM counts it, with its own
// status and its journal lines, whatever happens to the launch.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux_platform.h"
#include "tests/tool/tool_board.h"
#include "tool/base/findings.h"
#include "tool/base/toolplatform.h"
#include "tool/check/statistics.h"
#include "tool/run/lockrunner.h"

namespace fs = std::filesystem;

namespace {

// --- zalto lock -----------------------------------------------------------------

// A recorder that starts while the command runs waits for it, and then
// counts its launch.
TEST_F(ToolTree, LockHoldsOffARecorder) {
  const std::string before = bytesOf(root / "ZALTO.STA");
  const pid_t locked = startQuietly(
      kTool, {"lock", "--", "sh", "-c", "touch held; sleep 1; cp ZALTO.STA seen.sta; exit 3"},
      root);
  ASSERT_TRUE(appearsWithin(root / "held", std::chrono::seconds(10)));
  const pid_t recorder = startQuietly(kRecorder, {"01", "2"}, root);
  const auto end = std::chrono::steady_clock::now() + kRunTimeLimit;
  EXPECT_EQ(waitForChild(locked, end), 3);
  EXPECT_EQ(waitForChild(recorder, end), 0);
  EXPECT_EQ(bytesOf(root / "seen.sta"), before);
  const std::vector<std::string> lines = linesOf(bytesOf(root / "ZALTO.STA"));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[5], "ALICE SMITH");
  EXPECT_EQ(lines[7], " 1 ");
}

TEST_F(ToolTree, LockExitsWithTheCommandsStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"lock", "--", "sh", "-c", "echo out; echo err >&2; exit 7"}, 7, "err\n"},
      {{"lock", "sh", "-c", "exit 0"}, 0, ""},
      {{"lock", "--", "sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, ""},
      {{"lock", "--", "no-such-command-here"},
       127,
       "zalto: cannot run no-such-command-here: No such file or directory\n"},
      {{"lock", "--", "./ZALTO.STA"}, 126, "zalto: cannot run ./ZALTO.STA: Permission denied\n"},
  };
  for (const Case& c : cases) {
    // A search path of the test's own: a folder of the path that the user
    // may not search turns "not found" into "permission denied".
    const Outcome run = zalto(c.arguments, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(zalto({"lock", "--", "sh", "-c", "echo out"}).out, "out\n");
  // The command holds the lock's handle too, so the lock lasts as long as it does.
  EXPECT_EQ(zalto({"lock", "--", "sh", "-c", "ls -l /proc/$$/fd | grep -c ZALTO.LCK"}).out, "1\n");
  const Outcome none = zalto({"lock"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "zalto: lock needs a command: zalto lock -- cp ZALTO.STA backup/\n");
}

// TERM, HUP and INT sent to zalto alone neither end it nor let go of the lock:
// they go on to the command, which here takes them and goes on, and a
// launch that waits meanwhile finds the files as they were until the
// command has ended.
TEST_F(ToolTree, LockOutlastsSignalsToTheTool) {
  const std::string before = bytesOf(root / "ZALTO.STA");
  const std::string command =
      "trap 'echo TERM >>got' TERM; trap 'echo HUP >>got' HUP; trap 'echo INT >>got' INT; "
      "touch held; sleep 1; cp ZALTO.STA seen.sta; exit 5";
  const pid_t locked = startQuietly(kTool, {"lock", "--", "sh", "-c", command}, root);
  ASSERT_TRUE(appearsWithin(root / "held", std::chrono::seconds(10)));
  const pid_t recorder = startQuietly(kRecorder, {"01", "2"}, root);
  EXPECT_EQ(kill(locked, SIGTERM), 0);
  EXPECT_EQ(kill(locked, SIGHUP), 0);
  EXPECT_EQ(kill(locked, SIGINT), 0);
  const auto end = std::chrono::steady_clock::now() + kRunTimeLimit;
  EXPECT_EQ(waitForChild(locked, end), 5);
  EXPECT_EQ(waitForChild(recorder, end), 0);
  EXPECT_EQ(bytesOf(root / "seen.sta"), before);
  std::vector<std::string> got = outputLines(bytesOf(root / "got"));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"HUP", "INT", "TERM"}));
  EXPECT_EQ(linesOf(bytesOf(root / "ZALTO.STA"))[7], " 1 ");
}

// Even a zalto killed outright leaves the lock with the command.
TEST_F(ToolTree, LockOutlastsAKilledTool) {
  const std::string before = bytesOf(root / "ZALTO.STA");
  const pid_t locked = startQuietly(
      kTool, {"lock", "--", "sh", "-c", "touch held; sleep 1; cp ZALTO.STA seen.sta"}, root);
  ASSERT_TRUE(appearsWithin(root / "held", std::chrono::seconds(10)));
  EXPECT_EQ(kill(locked, SIGKILL), 0);
  const auto end = std::chrono::steady_clock::now() + kRunTimeLimit;
  EXPECT_EQ(waitForChild(locked, end), 128 + SIGKILL);
  EXPECT_EQ(launch("01", "2").status, 0);
  ASSERT_TRUE(appearsWithin(root / "seen.sta", std::chrono::seconds(10)));
  EXPECT_EQ(bytesOf(root / "seen.sta"), before);
}

// A clock that moves only by its pauses, so that a wait of ten seconds
// passes at once; the date and time are the system's.
class InstantClock : public Clock {
 public:
  explicit InstantClock(Clock& system) : system_(system) {}
  CalendarDate today() override { return system_.today(); }
  LocalTime localTime() override { return system_.localTime(); }
  void sleepMilliseconds(int milliseconds) override { waited += milliseconds; }
  std::int64_t monotonicMilliseconds() override { return waited; }

  std::int64_t waited = 0;

 private:
  Clock& system_;
};

// The system's locks, with the lock file's opening refused as asked.
class RefusingLocks : public Locks {
 public:
  explicit RefusingLocks(Locks& system) : system_(system) {}
  OpenResult openLockFile(const std::string& name) override {
    if (refusal != DosError::none) return OpenResult{-1, refusal};
    return system_.openLockFile(name);
  }
  LockResult tryLock(int handle) override { return system_.tryLock(handle); }
  void releaseLock(int handle) override { system_.releaseLock(handle); }

  DosError refusal = DosError::none;

 private:
  Locks& system_;
};

// The tool's own platform on Linux with the instant clock and the locks
// that refuse as asked.
struct InstantToolPlatform {
  explicit InstantToolPlatform(DosError lockFileRefusal) { locks.refusal = lockFileRefusal; }

  LinuxPlatform system{0, nullptr};
  InstantClock clock{system};
  RefusingLocks locks{system};
  ToolPlatform tool{RunFaces{system, clock, system, locks}};
};

// Runs zalto lock's and zalto check's own parts in the statistics folder.
class InstantLock : public ToolTree {
 protected:
  void SetUp() override {
    ToolTree::SetUp();
    before = fs::current_path();
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(before);
    ToolTree::TearDown();
  }

  struct LockOutcome {
    int status = -1;
    std::string err;
    std::int64_t waited = 0;
    std::string checked;
  };

  LockOutcome lockAndCheck(DosError refusal) {
    LockOutcome outcome;
    {
      InstantToolPlatform platform(refusal);
      testing::internal::CaptureStderr();
      outcome.status = runHoldingLock(platform.tool, {"touch", "ran"});
      outcome.err = testing::internal::GetCapturedStderr();
      outcome.waited = platform.clock.waited;
    }
    InstantToolPlatform platform(refusal);
    std::vector<Finding> findings;
    checkLockFile(platform.tool, findings);
    for (const Finding& finding : findings) outcome.checked += findingLine(finding, false);
    return outcome;
  }

  fs::path before;
};

TEST_F(InstantLock, LockThatStaysTakenEndsWithTheRunsFailure) {
  const int lock = holdRunLock(root / "ZALTO.LCK");
  const LockOutcome run = lockAndCheck(DosError::none);
  close(lock);
  EXPECT_EQ(run.status, 70);
  EXPECT_EQ(run.waited, 10000);
  EXPECT_FALSE(fs::exists(root / "ran"));
  EXPECT_EQ(run.err,
            "zalto: the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits "
            "for it (failure 70, Permission denied): a ZALTOM, ZAINITM or zalto lock that hangs "
            "may hold it; the command was not run\n");
  EXPECT_EQ(run.checked.find("warning ZALTO.LCK: held by a run right now"), 0u) << run.checked;
}

// A lock file that cannot be had at all fails at once, and neither zalto
// lock nor zalto check says that it stayed taken.
TEST_F(InstantLock, LockFileThatCannotBeOpenedFailsAtOnce) {
  struct Case {
    DosError refusal;
    int status;
    std::string err;
    std::string checked;
  };
  const std::vector<Case> cases = {
      {DosError::writeProtected, 70,
       "zalto: ZALTO.LCK cannot be opened for writing or locked (failure 70, Permission "
       "denied), at once, without a wait: a file system mounted read-only, or a lock service "
       "that does not answer; the command was not run\n",
       "problem ZALTO.LCK: cannot be opened for writing or locked: every launch fails at once, "
       "without waiting for the lock (failure 70, Permission denied)"},
      {DosError::accessDenied, 75,
       "zalto: ZALTO.LCK cannot be used as the lock: a symbolic link, no regular file, or not "
       "writable (failure 75, Path/File access error); the command was not run\n",
       "problem ZALTO.LCK: cannot be used as the lock: a symbolic link, no regular file, or not "
       "writable; every launch fails at once (failure 75, Path/File access error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const LockOutcome run = lockAndCheck(c.refusal);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.waited, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.checked.find(c.checked), 0u) << run.checked;
    EXPECT_EQ(run.checked.find("10 seconds"), std::string::npos) << run.checked;
  }
  EXPECT_FALSE(fs::exists(root / "ran"));
  // A free lock: the command runs.
  EXPECT_EQ(lockAndCheck(DosError::none).status, 0);
  EXPECT_TRUE(fs::exists(root / "ran"));
}

// --- zalto launch and zalto journal start -----------------------------------------

// A second tree made as the test's own is, beside it.
class TwinTree : public Journal {
 public:
  TwinTree() { SetUp(); }
  ~TwinTree() override { TearDown(); }
  void TestBody() override {}
};

// The same launches through ZALTOM and through zalto launch, on two trees
// made alike, leave the same statistics, menus and journal lines.
TEST_F(Journal, LaunchWritesWhatTheRecorderWrites) {
  TwinTree twin;
  for (const auto& [node, door] :
       std::vector<std::pair<std::string, std::string>>{{"1", "2"}, {"2", "3"}, {"1", "2"}}) {
    ASSERT_EQ(launch("0" + node, door).status, 0);
    ASSERT_EQ(twin.launchDoor(node, door, "exit 0").status, 0);
  }
  EXPECT_EQ(twin.launchFiles(), launchFiles());
  // The journals too, but for the times, and the ends and the door's
  // process (two fields after the count) only zalto launch sees.
  auto withoutTimes = [](const std::string& journal, std::size_t launchFields) {
    std::vector<std::string> lines;
    for (const std::string& line : outputLines(journal)) {
      if (line.find("\tend\t") != std::string::npos) continue;
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
      if (fields.size() > 1 && fields[1] == "launch") {
        EXPECT_EQ(fields.size(), launchFields) << line;
        fields.resize(std::min<std::size_t>(fields.size(), 7));
      }
      std::string shown;
      for (std::size_t k = 1; k < fields.size(); ++k) shown += fields[k] + "|";
      lines.push_back(line.front() == '#' ? line : shown);
    }
    return lines;
  };
  EXPECT_EQ(withoutTimes(bytesOf(twin.root / "ZALTO.LOG"), 9),
            withoutTimes(bytesOf(root / "ZALTO.LOG"), 7));
  EXPECT_EQ(withoutTimes(bytesOf(root / "ZALTO.LOG"), 7).size(), 5u);
}

// The door's status is zalto's and the end's, a signal's as a shell gives it.
TEST_F(Journal, LaunchEndsWithTheDoorsStatus) {
  struct Case {
    std::vector<std::string> command;
    int status;
  };
  const std::vector<Case> cases = {
      {{"sh", "-c", "exit 0"}, 0},
      {{"sh", "-c", "exit 42"}, 42},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"no-such-door-here"}, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::vector<std::string> arguments = {"launch", "1", "2", "--"};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    EXPECT_EQ(zalto(arguments, {"PATH=/usr/bin:/bin"}).status, c.status);
    const nlohmann::json latest = recent({"--limit", "1"});
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0]["exit"], c.status);
    EXPECT_EQ(latest[0]["seconds"], 0);
  }
  EXPECT_EQ(recent().size(), cases.size());
}

// TERM and HUP sent to zalto go on to the door, which here takes them and
// ends in its own time; its end is still in the journal.
TEST_F(Journal, SignalsToTheToolGoOnToTheDoor) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(root / "held");
    const std::string script =
        "trap 'kill $!; echo got >>got; exit 9' TERM HUP; touch held; "
        "sleep 20 & wait $!";
    const pid_t tool = startQuietly(kTool, {"launch", "1", "1", "--", "sh", "-c", script}, root);
    ASSERT_TRUE(appearsWithin(root / "held", std::chrono::seconds(10)));
    EXPECT_EQ(kill(tool, signal), 0);
    EXPECT_EQ(waitForChild(tool, std::chrono::steady_clock::now() + kRunTimeLimit), 9);
    const nlohmann::json latest = recent({"--limit", "1"});
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0]["exit"], 9);
  }
  EXPECT_EQ(outputLines(bytesOf(root / "got")), (std::vector<std::string>{"got", "got"}));
}

// The host hangs up on zalto launch at any moment, while it records the
// launch or while the door runs: the launch is counted and journalled, or
// neither, however many were cut short.
TEST_F(Journal, HangUpsAtAnyMomentLeaveTheJournalAndTheCountsAgreeing) {
  constexpr int kLaunches = 150;
  for (int k = 0; k < kLaunches; ++k) {
    const pid_t tool = startQuietly(kTool, {"launch", "1", "1", "--", "true"}, root);
    ASSERT_GT(tool, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(k % 50 * 120));
    kill(tool, k % 2 == 0 ? SIGHUP : SIGTERM);
    waitForChild(tool, std::chrono::steady_clock::now() + kRunTimeLimit);
  }
  const std::string journal = bytesOf(root / "ZALTO.LOG");
  long journalled = 0;
  for (std::size_t at = journal.find("\tlaunch\t1\t1\t"); at != std::string::npos;
       at = journal.find("\tlaunch\t1\t1\t", at + 1)) {
    ++journalled;
  }
  const Outcome report = zalto({"report", "--format", "csv"});
  ASSERT_EQ(report.status, 0) << report.err;
  const std::vector<std::string> rows = outputLines(report.out);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind("1,Chess," + std::to_string(journalled) + ",", 0), 0u)
      << rows[1] << " against " << journalled << " journalled";
}

// A launch that cannot be counted still runs the door, quietly: nothing
// on the caller's terminal, the statistics as they were, and in the
// journal no launch, only the failure where there is a journal to hold it.
TEST_F(Journal, DoorRunsWhenTheLaunchCannotBeCounted) {
  const std::vector<std::string> before = launchFiles();
  const std::string journal = bytesOf(root / "ZALTO.LOG");
  struct Case {
    std::vector<std::string> arguments;
    std::string failedLine;  // what the journal gains, after the time
  };
  const std::vector<Case> cases = {
      // Node 3 has no drop file.
      {{"launch", "3", "1", "--", "sh", "-c", "touch ran; exit 4"},
       "\tfailed\t3\t1\t76\t0001:0003\n"},
      // A door beyond those of the board.
      {{"launch", "1", "999", "--", "sh", "-c", "touch ran; exit 4"},
       "\tfailed\t1\t999\t9\t0001:0005\n"},
      // No statistics folder there: no journal either.
      {{"launch", "--dir", (root / "missing").string(), "1", "1", "--", "sh", "-c",
        "touch ran; exit 4"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    fs::remove(root / "ran");
    const std::string journalBefore = bytesOf(root / "ZALTO.LOG");
    const Outcome door = zalto(c.arguments);
    EXPECT_EQ(door.status, 4);
    EXPECT_EQ(door.out, "");
    EXPECT_EQ(door.err, "");
    EXPECT_TRUE(fs::exists(root / "ran"));
    EXPECT_EQ(launchFiles(), before);
    const std::string journalAfter = bytesOf(root / "ZALTO.LOG");
    ASSERT_TRUE(journalAfter.starts_with(journalBefore));
    const std::string added = journalAfter.substr(journalBefore.size());
    EXPECT_EQ(added.empty() ? "" : added.substr(added.find('\t')), c.failedLine);
  }
  EXPECT_TRUE(bytesOf(root / "ZALTO.LOG").starts_with(journal));
}

// The door starts where the host started zalto, whatever --dir says.
TEST_F(Journal, DoorStartsInTheFolderZaltoWasStartedIn) {
  const Outcome door = runProgram(
      kTool, {"launch", "--dir", root.string(), "1", "1", "--", "sh", "-c", "pwd > where"}, host);
  EXPECT_EQ(door.status, 0) << door.err;
  EXPECT_EQ(bytesOf(host / "where"), host.string() + "\n");
  EXPECT_EQ(recent().size(), 1u);
}

// Without the journal everything works and none is made, until zalto
// journal start makes one on the running board.
TEST_F(Journal, NoJournalUntilItIsStarted) {
  fs::remove(root / "ZALTO.LOG");
  EXPECT_EQ(launch("01", "1").status, 0);
  EXPECT_EQ(launchDoor("1", "2", "exit 3").status, 3);
  EXPECT_FALSE(fs::exists(root / "ZALTO.LOG"));
  const std::vector<std::string> counted = linesOf(bytesOf(root / "ZALTO.STA"));
  ASSERT_EQ(counted.size(), 12u);
  EXPECT_EQ(counted[3], " 1 ");
  EXPECT_EQ(counted[7], " 1 ");
  const Outcome none = zalto({"recent"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "zalto: ZALTO.LOG: not found (failure 53, File not found): no launch journal here; "
            "zalto journal start begins one\n");

  const Outcome started = zalto({"journal", "start"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.out, "ZALTO.LOG made: every launch from now on is journalled\n");
  EXPECT_EQ(bytesOf(root / "ZALTO.LOG"), "#zalto-journal\t2\n");
  EXPECT_EQ(recent().size(), 0u);
  EXPECT_EQ(launchDoor("2", "3", "exit 0").status, 0);
  const nlohmann::json launches = recent();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["caller"], "BOB JONES");
  EXPECT_EQ(launches[0]["exit"], 0);

  const std::string journal = bytesOf(root / "ZALTO.LOG");
  const Outcome again = zalto({"journal", "start"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "ZALTO.LOG is there already: the journal is on\n");
  EXPECT_EQ(bytesOf(root / "ZALTO.LOG"), journal);
}

}  // namespace
