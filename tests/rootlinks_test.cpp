// Links of root's that the real programs meet on host trees in temporary
// folders: a run follows one only where nobody but root, or the run's own
// user, could have put it. Another user who may write in a folder could
// rename a link root once left there (LOGO.BBS to a file of root's alone)
// to DOORS.BBS, and root's next launch would replace that file with the
// menu. Only root can give folders and links away and run a program as
// another user, so every case here runs as root alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Another user and a group of theirs, by number: no account is needed.
constexpr uid_t kUser = 4343;
constexpr gid_t kGroup = 4242;
const Identity kOtherUser{kUser, kGroup};

constexpr const char* kSecret = "root's alone\r\n";
constexpr mode_t kSecretMode = 0600;

const std::string kAccessError = "Path/File access error";

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

void giveTo(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

// The lines of a check's output on problems of `subject`.
std::vector<std::string> problemsOf(const std::string& output, const std::string& subject) {
  std::vector<std::string> found;
  const std::string start = "problem " + subject + ": ";
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = std::min(output.find('\n', at), output.size());
    if (output.compare(at, start.size(), start) == 0) found.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// Entries whose names end as a temporary's do, beside a file.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.back() == '$') found.push_back(name);
  }
  return found;
}

// A board of root's that another user may reach but not write: the
// statistics folder and the host root 0755, node 1's drop file in
// place, the settings and the first menus made by ZAINITM. Beside it a
// file of root's alone, which root's links lead to.
class RootLinkBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give links away and run another user";
    folders = layOutBoard({.prefix = "zl",
                           .doors = {"Chess", "Word Hunt", "Trivia"},
                           .callers = {"ALICE SMITH"},
                           .initialised = false});
    root = folders.root;
    display = folders.display;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(initialize().status, 0);
    secret = root / "secret";
    writeFile(secret, kSecret);
    ASSERT_EQ(chmod(secret.c_str(), kSecretMode), 0);
  }

  void TearDown() override {
    if (!root.empty()) removeBoard(folders);
  }

  Outcome record() const { return runProgram(programRun({kRecorder, "01", "2"}, root)); }
  Outcome initialize() const { return runProgram(programRun({kInitializer}, root)); }
  Outcome check() const {
    return runProgram(programRun({kTool, "check", "--color", "never"}, root));
  }

  // Renames `from` to `to` as the other user, with the group's rights, as
  // that user would put a link found in a folder of theirs where a run
  // meets it; whether the kernel let them.
  bool renamedByTheOtherUser(const fs::path& from, const fs::path& to) const {
    ProgramRun run = programRun({"mv", "-T", from.string(), to.string()}, "/");
    run.searchPath = true;
    run.identity = kOtherUser;
    return runProgram(run).status == 0;
  }

  // A link of root's in `folder`, as root once left it there, named by
  // another name than the one the run meets.
  fs::path leftByRoot(const fs::path& folder, const fs::path& target) const {
    fs::path link = folder / "LOGO.BBS";
    fs::create_symlink(target, link);
    EXPECT_EQ(lchown(link.c_str(), 0, 0), 0);
    return link;
  }

  void expectSecretKept(const std::string& what) const {
    EXPECT_EQ(fileBytes(secret), kSecret) << what;
    const struct stat status = statusOf(secret);
    EXPECT_EQ(status.st_mode & 07777, kSecretMode) << what;
    EXPECT_EQ(status.st_uid, 0u) << what;
    EXPECT_TRUE(temporariesIn(root).empty()) << what;
  }

  HostFolders folders;
  fs::path root;
  fs::path display;
  fs::path secret;
};

// Whoever may rename one of root's links into DOORS.BBS could have put it
// there, and then root's runs refuse it: exactly where the other user's
// own rename goes through. In root's own DISP, or a sticky one of root's,
// the rename is refused to them, so the link there is root's word, and
// the run follows it.
TEST_F(RootLinkBoard, ARunOfRootFollowsItsLinkOnlyWhereNobodyElseCouldHavePutIt) {
  struct Case {
    std::string what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool followed;
    std::string why;  // what check says of a refused one
  };
  const std::vector<Case> cases = {
      {"root's own DISP", 0, 0, 0755, true, ""},
      {"a sticky DISP of root's that anybody may write", 0, 0, 01777, true, ""},
      {"a DISP of another user", kUser, kGroup, 0755, false, ", a folder of user 4343, who "},
      {"a sticky DISP of another user", kUser, kGroup, 01777, false,
       ", a folder of user 4343, who "},
      {"a DISP of root's its group may write", 0, kGroup, 02775, false,
       ", which its group may write in (mode 2775), so that any member of its group could "},
      {"a DISP of root's anybody may write", 0, 0, 0777, false,
       ", which its group and others may write in (mode 777), so that anybody could "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    giveTo(display, c.owner, c.group, c.mode);
    fs::remove(display / "DOORS.BBS");
    const fs::path left = leftByRoot(display, secret);
    const fs::path link = display / "DOORS.BBS";
    EXPECT_EQ(renamedByTheOtherUser(left, link), !c.followed);
    if (c.followed) fs::rename(left, link);
    ASSERT_EQ(statusOf(link).st_uid, 0u);
    ASSERT_TRUE(fs::is_symlink(link));

    const Outcome checked = check();
    const std::vector<std::string> problems = problemsOf(checked.out, "DISP");
    const Outcome recorded = record();
    if (c.followed) {
      EXPECT_TRUE(problems.empty()) << checked.out;
      EXPECT_EQ(recorded.status, 0) << recorded.out;
      // The menu in the file the link leads to, which keeps its mode.
      EXPECT_NE(fileBytes(secret).value_or("").find("Word Hunt"), std::string::npos);
      EXPECT_EQ(statusOf(secret).st_mode & 07777, kSecretMode);
    } else {
      EXPECT_EQ(checked.status, 1) << checked.out;
      ASSERT_EQ(problems.size(), 1u) << checked.out;
      EXPECT_NE(problems[0].find("leads through " + link.string() +
                                 ", a symbolic link of root's in " + display.string() + c.why),
                std::string::npos)
          << problems[0];
      EXPECT_NE(problems[0].find("no run of root follows it"), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find("(failure 75, "), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find("See where it leads first"), std::string::npos) << problems[0];
      EXPECT_EQ(recorded.status, 75);
      EXPECT_EQ(recorded.out, reportBytes(kAccessError, "ZALTOM  ", "0001:0007"));
      const Outcome reset = initialize();
      EXPECT_EQ(reset.status, 75);
      EXPECT_EQ(reset.out, reportBytes(kAccessError, "ZAINITM ", "0002:0004"));
      expectSecretKept(c.what);
      EXPECT_TRUE(temporariesIn(display).empty());
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A link of root's in the place of a folder on the way counts as much: a
// folder of root's alone, reached through it, is neither read nor
// written while the folder that holds the link is another user's, and is
// once that folder is root's again.
TEST_F(RootLinkBoard, ALinkOfRootOnTheWayIsJudgedByTheFolderThatHoldsIt) {
  struct Case {
    std::string what;
    fs::path folder;   // given to the other user
    std::string part;  // the folder the link stands for
    std::string location;
  };
  const std::vector<Case> cases = {
      {"DISP in a host root of another user", "HOST", "DISP", "0001:0007"},
      {"a node folder in a WCWORK of another user", "HOST/WCWORK", "NODE1", "0001:0003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Root's own folder, with a menu and a drop file nobody else may read.
    const fs::path rootsOwn = root / "roots-own";
    fs::create_directories(rootsOwn);
    ASSERT_EQ(chmod(rootsOwn.c_str(), 0700), 0);
    writeFile(rootsOwn / "DOORS.BBS", kSecret);
    writeFile(rootsOwn / "DOOR.SYS", dropFile("ROOT'S SECRET"));
    const fs::path folder = root / c.folder;
    const fs::path link = folder / c.part;
    fs::rename(link, root / "moved-away");
    giveTo(folder, kUser, kGroup, 0755);
    ASSERT_TRUE(renamedByTheOtherUser(leftByRoot(folder, rootsOwn), link));

    const Outcome refused = record();
    EXPECT_EQ(refused.status, 75);
    EXPECT_EQ(refused.out, reportBytes(kAccessError, "ZALTOM  ", c.location));
    EXPECT_EQ(fileBytes(rootsOwn / "DOORS.BBS"), kSecret);
    EXPECT_EQ(fileBytes(root / "ZALTO.STA").value_or("").find("ROOT'S SECRET"), std::string::npos);
    const std::vector<std::string> problems =
        problemsOf(check().out, c.part == "DISP" ? "DISP" : "node 1");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(link.string() + ", a symbolic link of root's in " + folder.string() +
                               ", a folder of user 4343"),
              std::string::npos)
        << problems[0];

    giveTo(folder, 0, 0, 0755);
    const Outcome followed = record();
    EXPECT_EQ(followed.status, 0) << followed.out;
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A run of another user: a link of root's in a folder of that user's own,
// which nobody else may write in, is followed, since only root or the user
// could have put it there and the user could only point their own run at
// a file root chose. In the folders a shared group writes, as the
// README's set-up has them, only the user's own links are followed: any
// member could have renamed one of root's there.
TEST_F(RootLinkBoard, ARunOfAnotherUserFollowsRootsLinkInItsOwnFolderAlone) {
  const Identity node = kOtherUser;
  const fs::path menus = root / "menus";
  fs::create_directories(menus);
  writeFile(menus / "menu.bbs", "the node user's menu\r\n");
  // The whole board the node user's, as the README gives a board to its
  // user.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    giveTo(entry.path(), kUser, kGroup, entry.is_directory() ? 0755 : 0644);
  }
  giveTo(root, kUser, kGroup, 0755);
  const fs::path link = display / "DOORS.BBS";
  fs::remove(link);
  fs::create_symlink(menus / "menu.bbs", link);
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
  ProgramRun run = programRun({kRecorder, "01", "2"}, root);
  run.identity = node;
  const Outcome own = runProgram(run);
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_NE(fileBytes(menus / "menu.bbs").value_or("").find("Word Hunt"), std::string::npos);

  // The shared group's folders: root's, the group's to write, set-group-ID.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    giveTo(entry.path(), 0, kGroup, entry.is_directory() ? 02775 : 0664);
  }
  giveTo(root, 0, kGroup, 02775);
  const Outcome shared = runProgram(run);
  EXPECT_EQ(shared.status, 75);
  EXPECT_EQ(shared.out, reportBytes(kAccessError, "ZALTOM  ", "0001:0007"));
  ASSERT_EQ(lchown(link.c_str(), kUser, kGroup), 0);
  const Outcome usersOwn = runProgram(run);
  EXPECT_EQ(usersOwn.status, 0) << usersOwn.out;
}

}  // namespace
