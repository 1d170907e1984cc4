// The run lock's file, ZALTO.LCK, on boards the real programs make and
// meet: who may open it, how a run mends one an earlier build made open to
// everybody, and what zalto tells of its mode and of whoever holds it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Two node users of the board's group, and a user who shares nothing
// with the board. A run of root takes no settings from a folder its group
// may write, so the nodes of a shared-group board run as its members.
constexpr gid_t kBoardGroup = 4242;
constexpr uid_t kNodeUser = 4343;
constexpr uid_t kSecondNodeUser = 4444;
const Identity kNode{kNodeUser, kBoardGroup};
const Identity kSecondNode{kSecondNodeUser, kBoardGroup};
const Identity kStranger{4545, 4545};

constexpr std::chrono::seconds kRunTimeLimit{30};

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

uid_t ownerOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_uid;
}

// The process mask for the programs started while it lives.
struct ProcessMask {
  mode_t saved;
  explicit ProcessMask(mode_t mask) : saved(umask(mask)) {}
  ProcessMask(const ProcessMask&) = delete;
  ProcessMask& operator=(const ProcessMask&) = delete;
  ~ProcessMask() { umask(saved); }
};

// The errno an opening of `path` as `who` meets; 0 when it opens.
int openingError(const Identity& who, const fs::path& path, int flags) {
  int answer[2];
  if (pipe(answer) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(answer[0]);
    int error = 0;
    if (setgroups(0, nullptr) != 0 || setgid(who.group) != 0 || setuid(who.user) != 0) {
      error = -1;
    } else if (open(path.c_str(), flags | O_CLOEXEC) < 0) {
      error = errno;
    }
    const ssize_t ignored = write(answer[1], &error, sizeof error);
    static_cast<void>(ignored);
    _exit(0);
  }
  close(answer[1]);
  int error = -1;
  if (read(answer[0], &error, sizeof error) != sizeof error) error = -1;
  close(answer[0]);
  waitpid(child, nullptr, 0);
  return error;
}

// A process of another user that opens the lock file read-only and holds
// a read lock on it, as any user who may read the file can, until it is
// ended; it names itself `name`.
struct ReadLockHolder {
  pid_t process = -1;
  int error = -1;  // 0 once the lock is held, else why it is not

  ReadLockHolder(const Identity& who, const fs::path& lockFile, const char* name) {
    int answer[2];
    if (pipe(answer) != 0) return;
    process = fork();
    if (process == 0) {
      close(answer[0]);
      prctl(PR_SET_NAME, name);
      int failed = 0;
      const bool identity =
          setgroups(0, nullptr) == 0 && setgid(who.group) == 0 && setuid(who.user) == 0;
      const int handle = identity ? open(lockFile.c_str(), O_RDONLY) : -1;
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      if (!identity) {
        failed = -1;
      } else if (handle < 0 || fcntl(handle, F_OFD_SETLK, &lock) != 0) {
        failed = errno;
      }
      const ssize_t ignored = write(answer[1], &failed, sizeof failed);
      static_cast<void>(ignored);
      close(answer[1]);
      if (failed != 0) _exit(1);
      for (;;) pause();
    }
    close(answer[1]);
    if (read(answer[0], &error, sizeof error) != sizeof error) error = -1;
    close(answer[0]);
  }
  ReadLockHolder(const ReadLockHolder&) = delete;
  ReadLockHolder& operator=(const ReadLockHolder&) = delete;
  ~ReadLockHolder() {
    if (process <= 0) return;
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
  }
};

// The lines of the output about one subject, each starting with its label.
std::vector<std::string> findingsAbout(const std::string& output, const std::string& subject) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    if (line.find(" " + subject + ": ") != std::string::npos) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class LockFileBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the programs as other users";
    folders = layOutBoard({.prefix = "zk",
                           .doors = {"Chess", "Trivia"},
                           .callers = {"ALICE SMITH"},
                           .initialised = false});
    root = folders.root;
    lockFile = root / "ZALTO.LCK";
    // Every user may reach the board, so that what refuses another user
    // is the lock file's own mode.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(run(kInitializer, {}).status, 0);
  }

  void TearDown() override { removeBoard(folders); }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments,
              const Identity* identity = nullptr) {
    ProgramRun started = programRun(commandLine(program, arguments), root.string());
    started.timeLimit = kRunTimeLimit;
    if (identity != nullptr) started.identity = *identity;
    return runProgram(started);
  }
  Outcome launch(const Identity* identity = nullptr) {
    return run(kRecorder, {"01", "1"}, identity);
  }
  Outcome check(const Identity* identity = nullptr) { return run(kTool, {"check"}, identity); }

  // Door 1's count in ZALTO.STA.
  std::string chessCount() {
    const std::vector<std::string> lines = linesOf(fileBytes(root / "ZALTO.STA").value_or(""));
    return lines.size() > 3 ? lines[3] : "";
  }

  // The shared-group set-up of the README: the board's group on every
  // folder and file, set-group-ID folders the group may write, files it
  // may write; all of them `owner`'s.
  void shareWithTheGroup(uid_t owner = 0, mode_t folderMode = 02775) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      ASSERT_EQ(chown(entry.path().c_str(), owner, kBoardGroup), 0);
      ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? folderMode : 0664), 0);
    }
    ASSERT_EQ(chown(root.c_str(), owner, kBoardGroup), 0);
    ASSERT_EQ(chmod(root.c_str(), folderMode), 0);
  }

  HostFolders folders;
  fs::path root;
  fs::path lockFile;
};

// A new lock file is its owner's, and its group's only in a folder shared
// with that group, less the process mask and never more: a user beyond
// the board opens it neither for reading nor for writing, while the
// statistics beside it stay readable to them. On a shared-group board the
// other node's user takes the lock the first one's run made.
TEST_F(LockFileBoard, ANewLockFileIsOpenToNobodyBeyondTheBoard) {
  struct Case {
    std::string what;
    mode_t folderMode;  // 0: as the set-up left it, 0755 and root's
    Identity maker;     // who makes the lock file, when not root
    mode_t mask;
    mode_t expected;
    bool secondNodeLocks;
  };
  const std::vector<Case> cases = {
      {"a folder of its owner", 0, {0, 0}, 022, 0600, false},
      {"a folder of its owner, under umask 000", 0, {0, 0}, 0, 0600, false},
      {"a shared-group folder", 02775, kNode, 002, 0660, true},
      {"a shared-group folder, under umask 000", 02775, kNode, 0, 0660, true},
      {"a shared-group folder, under umask 022", 02775, kNode, 022, 0640, false},
      // The new file gets its maker's own group, which the folder is not
      // shared with.
      {"a group-writable folder without the set-group-ID bit",
       0775,
       {kNodeUser, kNodeUser},
       002,
       0600,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folderMode != 0) shareWithTheGroup(c.maker.user, c.folderMode);
    fs::remove(lockFile);
    {
      const ProcessMask mask(c.mask);
      const Outcome made = run(kInitializer, {}, c.maker.user != 0 ? &c.maker : nullptr);
      ASSERT_EQ(made.status, 0) << made.out;
    }
    EXPECT_EQ(modeOf(lockFile), c.expected);
    EXPECT_EQ(openingError(kStranger, root / "ZALTO.STA", O_RDONLY), 0);
    EXPECT_EQ(openingError(kStranger, lockFile, O_RDONLY), EACCES);
    EXPECT_EQ(openingError(kStranger, lockFile, O_WRONLY), EACCES);
    if (c.secondNodeLocks) {
      const Outcome launched = launch(&kSecondNode);
      EXPECT_EQ(launched.status, 0) << launched.out;
    }
  }
}

// A lock file of the running user that an earlier build left open to
// others is narrowed by the next launch, which counts as ever; group bits
// stay only where the folder is shared with the file's group.
TEST_F(LockFileBoard, TheNextLaunchNarrowsALockFileOfItsOwnUser) {
  struct Case {
    std::string what;
    bool shared;  // a node user's run on a shared-group board, else root's
    gid_t group;
    mode_t before;
    mode_t after;
  };
  const std::vector<Case> cases = {
      {"0644, as an earlier build made it", false, 0, 0644, 0600},
      {"0666, under umask 000", false, 0, 0666, 0600},
      {"an execute bit for others", false, 0, 0601, 0600},
      {"group bits in a folder of its owner", false, 0, 0660, 0600},
      {"0664 in a shared-group folder", true, kBoardGroup, 0664, 0660},
      {"0660 in a shared-group folder", true, kBoardGroup, 0660, 0660},
      {"0664 of another group in a shared-group folder", true, kNodeUser, 0664, 0600},
  };
  int launches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shared) shareWithTheGroup(kNodeUser);
    ASSERT_EQ(chown(lockFile.c_str(), c.shared ? kNodeUser : 0, c.group), 0);
    ASSERT_EQ(chmod(lockFile.c_str(), c.before), 0);
    const Outcome launched = launch(c.shared ? &kNode : nullptr);
    EXPECT_EQ(launched.status, 0) << launched.out;
    EXPECT_EQ(chessCount(), " " + std::to_string(++launches) + " ");
    EXPECT_EQ(modeOf(lockFile), c.after);
    EXPECT_EQ(openingError(kStranger, lockFile, O_RDONLY), EACCES);
  }
}

// A lock file the file system will not narrow (bindfs --chmod-ignore, as
// a mount that keeps no modes) serves all the same: the launch
// counts, and zalto check names the file as a problem of the mount.
TEST_F(LockFileBoard, ALockFileThatCannotBeNarrowedStillServes) {
  if (std::system("command -v bindfs >/dev/null && command -v fusermount3 >/dev/null") != 0) {
    GTEST_SKIP() << "bindfs and fuse3 are not installed";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  const fs::path mounted = root.string() + "-mounted";
  fs::create_directories(mounted);
  if (std::system(
          ("bindfs --chmod-ignore '" + root.string() + "' '" + mounted.string() + "' 2>/dev/null")
              .c_str()) != 0) {
    fs::remove(mounted);
    GTEST_SKIP() << "bindfs could not mount here";
  }
  ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
  ProgramRun launched = programRun(commandLine(kRecorder, {"01", "1"}), mounted.string());
  const Outcome counted = runProgram(launched);
  ProgramRun checked = programRun(commandLine(kTool, {"check"}), mounted.string());
  const Outcome found = runProgram(checked);
  EXPECT_EQ(std::system(("fusermount3 -u '" + mounted.string() + "'").c_str()), 0);
  fs::remove(mounted);
  EXPECT_EQ(counted.status, 0) << counted.out;
  EXPECT_EQ(chessCount(), " 1 ");
  EXPECT_EQ(modeOf(lockFile), 0644u);
  EXPECT_EQ(found.status, 1) << found.out;
  EXPECT_EQ(findingsAbout(found.out, "ZALTO.LCK"),
            (std::vector<std::string>{
                "problem ZALTO.LCK: users of its group, which the folder is not shared with, and "
                "other users may open it (mode 0644), so any of them can hold off every launch "
                "with a read lock, and the file system does not narrow it. Keep the "
                "statistics folder on a file system that keeps modes, or close its mount to "
                "other users",
                "ok      ZALTO.LCK: there, and held by no run now"}))
      << found.out;
}

// Another user's lock file is used as it is, whoever else may open it, so
// that a shared board an earlier build made keeps running; zalto check
// names it as a problem with the chmod its owner runs. One of the user's
// own is only a note: the check's look at the lock narrows it as a run
// does.
TEST_F(LockFileBoard, AnotherUsersOpenLockFileIsUsedAndNamed) {
  struct Case {
    std::string what;
    bool shared;  // a node user's run on a shared-group board, else root's
    uid_t owner;
    mode_t mode;
    std::string words;  // the finding before the usual one, if any
  };
  // The shared-group board comes last: a run of root takes no settings
  // there.
  const std::vector<Case> cases = {
      {"another user's, 0644", false, kNodeUser, 0644,
       "problem ZALTO.LCK: users of its group, which the folder is not shared with, and other "
       "users may open it (mode 0644, owner user 4343), so any of them can hold off every "
       "launch with a read lock; a run narrows only a lock file of its own user. Close it to "
       "them as its owner: sudo -u '#4343' chmod go-rw ZALTO.LCK"},
      {"the user's own, 0644", false, 0, 0644,
       "note    ZALTO.LCK: users of its group, which the folder is not shared with, and other "
       "users could open it (mode 0644), so any of them could hold off every launch; narrowed "
       "to 0600 now, as every run narrows a lock file of its own"},
      {"the other node user's, 0664, in a shared-group folder", true, kSecondNodeUser, 0664,
       "problem ZALTO.LCK: other users may open it (mode 0664, owner user 4444), so any of them "
       "can hold off every launch with a read lock; a run narrows only a lock file of its own "
       "user. Close it to them as its owner: sudo -u '#4444' chmod o-rw ZALTO.LCK"},
      // The README's set-up: made 0600 by the board's own user, then
      // given the group and its write bit. A run needs no read access.
      {"the board user's, 0620, in a shared-group folder", true, kSecondNodeUser, 0620, ""},
  };
  int launches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Identity* runner = c.shared ? &kNode : nullptr;
    if (c.shared) shareWithTheGroup(kNodeUser);
    ASSERT_EQ(chown(lockFile.c_str(), c.owner, c.shared ? kBoardGroup : 0), 0);
    ASSERT_EQ(chmod(lockFile.c_str(), c.mode), 0);
    const Outcome checked = check(runner);
    EXPECT_EQ(checked.status, c.words.starts_with("problem") ? 1 : 0) << checked.out;
    std::vector<std::string> expected = {"ok      ZALTO.LCK: there, and held by no run now"};
    if (!c.words.empty()) expected.insert(expected.begin(), c.words);
    EXPECT_EQ(findingsAbout(checked.out, "ZALTO.LCK"), expected) << checked.out;
    const Outcome launched = launch(runner);
    EXPECT_EQ(launched.status, 0) << launched.out;
    EXPECT_EQ(chessCount(), " " + std::to_string(++launches) + " ");
    EXPECT_EQ(modeOf(lockFile), c.owner == 0 ? 0600u : c.mode);
    EXPECT_EQ(ownerOf(lockFile), c.owner);
  }
}

// The attack: any user who may read the lock file holds every run off
// with a read lock through a read-only handle. On a new board nobody
// beyond it may open the file; on an earlier build's board, zalto check
// and zalto lock name the holder and its command, made visible. A handle
// opened before the file was narrowed keeps its lock; once it is gone,
// nobody beyond the board opens the file again.
TEST_F(LockFileBoard, AReadLockOfAnotherUser) {
  {
    const ReadLockHolder refused(kStranger, lockFile, "readlocker");
    EXPECT_EQ(refused.error, EACCES);
  }
  ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
  {
    const ReadLockHolder holder(kStranger, lockFile, "rd\x1b[2Jlock");
    ASSERT_EQ(holder.error, 0);
    const std::string named = "process " + std::to_string(holder.process) + " (rd<ESC>[2Jlock)";
    const Outcome checked = check();
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_EQ(checked.out.find('\x1b'), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("problem ZALTO.LCK: locked for reading right now, which no run "
                               "does, by " +
                               named +
                               ": every launch waits 10 seconds for it and fails (failure 70, "
                               "Permission denied). End the process that holds it"),
              std::string::npos)
        << checked.out;
    const Outcome locked = run(kTool, {"lock", "--", "true"});
    EXPECT_EQ(locked.status, 70);
    EXPECT_EQ(locked.err,
              "zalto: the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits "
              "for it (failure 70, Permission denied): locked for reading, which no run does, by " +
                  named +
                  "; end it, and let nobody beyond the board open ZALTO.LCK (zalto check says "
                  "how); the command was not run\n");
  }
  EXPECT_EQ(launch().status, 0);
  EXPECT_EQ(modeOf(lockFile), 0600u);
  const ReadLockHolder refused(kStranger, lockFile, "readlocker");
  EXPECT_EQ(refused.error, EACCES);
}

// A run's write lock: named with its process where the tool may look at
// every process, said to be beyond telling where it may not (a node
// user's check, the holder being root's).
TEST_F(LockFileBoard, TheHolderOfAWriteLockOrWhyItCannotBeTold) {
  const int handle = open(lockFile.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(handle, F_OFD_SETLK, &lock), 0);
  const Outcome asRoot = check();
  shareWithTheGroup(kNodeUser);
  ASSERT_EQ(chmod(lockFile.c_str(), 0660), 0);
  const Outcome asNode = check(&kNode);
  close(handle);
  const std::vector<std::string> byRoot = findingsAbout(asRoot.out, "ZALTO.LCK");
  ASSERT_EQ(byRoot.size(), 1u) << asRoot.out;
  EXPECT_EQ(byRoot[0].find("warning ZALTO.LCK: held by a run right now: process " +
                           std::to_string(getpid()) + " (lockfile_test). "),
            0u)
      << byRoot[0];
  const std::vector<std::string> byNode = findingsAbout(asNode.out, "ZALTO.LCK");
  ASSERT_EQ(byNode.size(), 1u) << asNode.out;
  EXPECT_EQ(byNode[0].find("warning ZALTO.LCK: held right now by a process zalto may not look "
                           "at, so which one cannot be told here. Run zalto check as root to "
                           "name it; "),
            0u)
      << byNode[0];
}

}  // namespace
