// zalto, the operator's tool, run as an operator runs it, on host trees in
// temporary directories, beside the real programs whose files it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_platform.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/displaycodes.h"
#include "tool/check/mounts.h"
#include "tool/check/namealignment.h"
#include "tool/check/statistics.h"
#include "tool/commandline.h"
#include "tool/report/textbar.h"
#include "tool/run/lockrunner.h"
#include "tool/subcommands.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kRunTimeLimit{30};

// --- Files ------------------------------------------------------------------

// A file's bytes; none for a missing file.
std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

// --- Running the programs -----------------------------------------------------

// How this file starts a program: in `directory`, standard input from
// /dev/null, with NO_COLOR only when the environment given sets it.
ProgramRun toolRun(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment) {
  ProgramRun run = programRun(commandLine(program, arguments), directory);
  run.removed = {"NO_COLOR"};
  run.added = environment;
  run.timeLimit = kRunTimeLimit;
  return run;
}

// Its two outputs into pipes.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment = {}) {
  return ::runProgram(toolRun(program, arguments, directory, environment));
}

// Its standard handles on a pseudo-terminal, as at the operator's terminal.
Outcome runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& directory, const std::vector<std::string>& environment) {
  return ::runOnTerminal(toolRun(program, arguments, directory, environment));
}

pid_t startQuietly(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
  return startProgram(toolRun(program, arguments, directory, {}));
}

int waitForChild(pid_t child, std::chrono::steady_clock::time_point end) {
  return waitForProgram(child, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   end - std::chrono::steady_clock::now()));
}

bool appearsWithin(const fs::path& path, std::chrono::milliseconds timeLimit) {
  const auto end = std::chrono::steady_clock::now() + timeLimit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Takes the run lock as a run takes it, on its own open file, and keeps it
// until the handle is closed.
int holdRunLock(const fs::path& lockFile) {
  const int handle = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(handle, F_OFD_SETLK, &lock), 0);
  return handle;
}

// --- Reading the output -------------------------------------------------------

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The finding lines that start with the label and subject, such as
// "problem DISP:".
std::vector<std::string> findingsOf(const std::string& output, const std::string& label,
                                    const std::string& subject) {
  std::vector<std::string> found;
  for (const std::string& line : outputLines(output)) {
    const std::string start = line.substr(0, 8);
    if (start.find(label) == 0 && line.compare(8, subject.size() + 1, subject + ":") == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The records of a CSV text by RFC 4180: quoted fields may hold commas,
// doubled quotes and line ends; every record ends with CR LF.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char byte = text[k];
    std::string& field = records.back().back();
    if (quoted) {
      if (byte == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (byte == '"') {
        quoted = false;
      } else {
        field += byte;
      }
    } else if (byte == '"') {
      quoted = true;
    } else if (byte == ',') {
      records.back().emplace_back();
    } else if (byte == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      ++k;
      records.emplace_back(1);
    } else {
      field += byte;
    }
  }
  EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "no CR LF after the last record";
  records.pop_back();
  return records;
}

// --- A host tree ---------------------------------------------------------------

// The statistics folder with ZALTOM.CFG and the host under it: DISP and
// two nodes with a drop file each; ZAINITM has run, so the statistics,
// the first menu and the lock file are there.
class ToolTree : public ::testing::Test {
 public:
  void SetUp() override {
    folders = layOutBoard({.prefix = "zt",
                           .doors = {"Chess", "Word Hunt", "Trivia"},
                           .callers = {"ALICE SMITH", "BOB JONES"}});
    root = folders.root;
    host = folders.host;
    display = folders.display;
  }

  void TearDown() override {
    for (const fs::path& path : immutable) {
      EXPECT_TRUE(clearImmutable(path.string()));
    }
    removeBoard(folders);
  }

  void writeSettings(const std::vector<std::string>& names) {
    writeSettingsWith(host.string(), std::to_string(names.size()), names);
  }

  void writeSettingsWith(const std::string& hostRoot, const std::string& count,
                         const std::vector<std::string>& names) {
    writeSettingsFile(folders, hostRoot, count, names);
  }

  fs::path nodeFolder(int node) const {
    return nodeFolderOf(folders, static_cast<std::size_t>(node));
  }

  void addDropFile(int node, const std::string& bytes) {
    writeDropFile(folders, static_cast<std::size_t>(node), bytes);
  }

  Outcome zalto(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}) const {
    return runProgram(kTool, arguments, root, environment);
  }

  Outcome launch(const std::string& node, const std::string& door) const {
    return runProgram(kRecorder, {node, door}, root);
  }

  HostFolders folders;
  fs::path root;
  fs::path host;
  fs::path display;
  std::vector<fs::path> immutable;
};

// --- zalto check ----------------------------------------------------------------

TEST_F(ToolTree, CheckPassesOnAGoodTreeAndChangesNothing) {
  const auto before = treeState(root);
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.err, "");
  for (const std::string& line : outputLines(checked.out)) {
    EXPECT_FALSE(line.starts_with("problem") || line.starts_with("warning")) << line;
  }
  EXPECT_EQ(findingsOf(checked.out, "ok", "ZALTOM.CFG").size(), 1u) << checked.out;
  EXPECT_NE(checked.out.find("ok      host root: \"" + host.string() + "\" leads to " +
                             host.string() + "\n"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("note    node 1: the host starts the recorder in " + root.string() +
                             " as: ZALTOM 01 <door number>"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("note    node 2: the host starts the recorder in " + root.string() +
                             " as: ZALTOM 02 <door number>"),
            std::string::npos);
  EXPECT_NE(checked.out.find("the menus will show the caller as \"ALICE SMITH\""),
            std::string::npos);
  EXPECT_EQ(findingsOf(checked.out, "ok", "ZALTO.LCK").size(), 1u);
  EXPECT_TRUE(outputLines(checked.out).back().ends_with("a launch on node 1, 2 would succeed"))
      << checked.out;

  // With --dir from anywhere else, and the other read-only sub-commands:
  // nothing in the tree changes, not even a time.
  EXPECT_EQ(runProgram(kTool, {"--dir", root.string(), "check"}, "/").out, checked.out);
  EXPECT_EQ(zalto({"report", "--format", "json"}).status, 0);
  EXPECT_EQ(zalto({"show"}).status, 0);
  EXPECT_EQ(treeState(root), before);
  // And the launches the check promised succeed.
  EXPECT_EQ(launch("01", "1").status, 0);
  EXPECT_EQ(launch("02", "3").status, 0);
}

// Each problem a launch meets is named by the check with the failure the
// launch then ends with, and the launch ends with just that failure.
TEST_F(ToolTree, CheckNamesEachProblemWithTheFailureOfTheLaunch) {
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::string subject;
    std::string words;  // in the finding
    int failure;
    std::string node = "01";  // the node of the launch that shows it
  };
  const std::vector<Case> cases = {
      {"no settings file", [](ToolTree& t) { fs::remove(t.root / "ZALTOM.CFG"); }, "ZALTOM.CFG",
       "not found", 53},
      {"settings with Linux line ends",
       [](ToolTree& t) {
         writeFile(t.root / "ZALTOM.CFG", "note\n" + t.host.string() + "\n1\nChess\n");
       },
       "ZALTOM.CFG", "LF alone", 62},
      {"fewer names than the door count",
       [](ToolTree& t) {
         t.writeSettingsWith(t.host.string(), "5", {"Chess", "Word Hunt"});
       },
       "ZALTOM.CFG", "line 3 counts 5 doors", 62},
      {"a negative door count", [](ToolTree& t) { t.writeSettingsWith(t.host.string(), "-2", {}); },
       "ZALTOM.CFG", "negative", 9},
      {"a host root that leads nowhere",
       [](ToolTree& t) { t.writeSettingsWith((t.root / "GONE").string(), "1", {"Chess"}); },
       "host root", "GONE is not found", 76},
      {"a host root DOS cannot name",
       [](ToolTree& t) { t.writeSettingsWith((t.root / "A.B.C").string(), "1", {"Chess"}); },
       "host root", "DOS cannot have", 64},
      {"no DISP", [](ToolTree& t) { fs::remove_all(t.display); }, "DISP",
       "not found under the host root", 76},
      {"no WCWORK", [](ToolTree& t) { fs::remove_all(t.host / "WCWORK"); }, "WCWORK",
       "no WCWORK directory", 76},
      {"a drop file of nine lines",
       [](ToolTree& t) {
         t.addDropFile(1, crLfLines({"COM1:", "2", "3", "4", "5", "6", "7", "8", "9"}));
       },
       "node 1", "fewer than 10 lines", 62},
      {"a drop file with Linux line ends",
       [](ToolTree& t) { t.addDropFile(2, "COM1:\n2\n3\n4\n5\n6\n7\n8\n9\nBOB JONES\n"); },
       "node 2", "LF alone", 62, "02"},
      {"no statistics file", [](ToolTree& t) { fs::remove(t.root / "ZALTO.STA"); }, "ZALTO.STA",
       "Run ZAINITM", 53},
      {"a statistics file cut inside a record",
       [](ToolTree& t) {
         writeFile(t.root / "ZALTO.STA",
                   statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") + "Word Hunt\r\nBOB\r\n");
       },
       "ZALTO.STA", "inside a record", 62},
      {"a statistics file with Linux line ends",
       [](ToolTree& t) { writeFile(t.root / "ZALTO.STA", "Chess\nANN\n03-30-1995\n 5 \n"); },
       "ZALTO.STA", "LF alone", 62},
      {"a link as the lock file",
       [](ToolTree& t) {
         fs::remove(t.root / "ZALTO.LCK");
         writeFile(t.root / "elsewhere", "");
         fs::create_symlink(t.root / "elsewhere", t.root / "ZALTO.LCK");
       },
       "ZALTO.LCK", "symbolic link", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    const auto before = treeState(root);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    const std::vector<std::string> found = findingsOf(checked.out, "problem", c.subject);
    ASSERT_EQ(found.size(), 1u) << checked.out;
    EXPECT_NE(found[0].find(c.words), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("(failure " + std::to_string(c.failure) + ", "), std::string::npos)
        << found[0];
    EXPECT_EQ(treeState(root), before) << "the check changed the tree";
    EXPECT_EQ(launch(c.node, "1").status, c.failure);
  }
}

// Root may write any directory that is only closed by its mode, so the
// refusal is reached by the immutable flag there.
TEST_F(ToolTree, CheckNamesADisplayDirectoryTheUserMayNotWrite) {
  if (geteuid() == 0) {
    if (!setImmutable(display.string())) {
      GTEST_SKIP() << immutableFlagRefusal(display.string());
    }
    immutable.push_back(display);
  } else {
    fs::permissions(display, fs::perms::owner_write, fs::perm_options::remove);
  }
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 1) << checked.out;
  const std::vector<std::string> found = findingsOf(checked.out, "problem", "DISP");
  ASSERT_EQ(found.size(), 1u) << checked.out;
  EXPECT_NE(found[0].find("may not be written"), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("(failure 75, "), std::string::npos) << found[0];
  EXPECT_EQ(launch("01", "1").status, 75);
}

// What only root can set up: links of another user on the way, and
// settings another user could change, which a run of root refuses.
TEST_F(ToolTree, CheckNamesWhatARunOfRootRefuses) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can make a link of another user, and the "
                    "settings rule holds for runs of root";
  constexpr uid_t kOtherUser = 4343;
  // The folder put elsewhere, and a link of another user in its place.
  const auto linkOfAnother = [](const fs::path& folder) {
    const fs::path moved = folder.parent_path() / "moved-away";
    fs::rename(folder, moved);
    fs::create_symlink(moved, folder);
    ASSERT_EQ(lchown(folder.c_str(), kOtherUser, kOtherUser), 0);
  };
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::string subject;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"DISP as another user's link", [&](ToolTree& t) { linkOfAnother(t.display); }, "DISP",
       "a symbolic link of another user"},
      {"WCWORK as another user's link", [&](ToolTree& t) { linkOfAnother(t.host / "WCWORK"); },
       "WCWORK", "a symbolic link of another user"},
      {"a node folder as another user's link",
       [&](ToolTree& t) { linkOfAnother(t.host / "WCWORK" / "NODE1"); }, "node 1",
       "a symbolic link of another user"},
      {"a statistics folder the group may write",
       [](ToolTree& t) { ASSERT_EQ(chmod(t.root.c_str(), 02775), 0); }, "ZALTOM.CFG",
       "a run of root refuses it"},
      {"settings of another user",
       [](ToolTree& t) { ASSERT_EQ(chown((t.root / "ZALTOM.CFG").c_str(), kOtherUser, 0), 0); },
       "ZALTOM.CFG", "a run of root refuses it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    const std::vector<std::string> found = findingsOf(checked.out, "problem", c.subject);
    ASSERT_EQ(found.size(), 1u) << checked.out;
    EXPECT_NE(found[0].find(c.words), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("(failure 75, "), std::string::npos) << found[0];
    EXPECT_EQ(launch("01", "1").status, 75);
  }
}

namespace {

// The problem found with a subject, from the JSON of a check; null when
// there is none.
nlohmann::json jsonProblemOf(const std::string& checkJson, const std::string& subject) {
  const nlohmann::json checked = nlohmann::json::parse(checkJson);
  for (const auto& finding : checked["findings"]) {
    if (finding["severity"] == "problem" && finding["subject"] == subject) return finding;
  }
  return nullptr;
}

// The text with every "{R}" in it put as `folder`.
std::string withFolder(std::string text, const std::string& folder) {
  for (std::size_t at = text.find("{R}"); at != std::string::npos; at = text.find("{R}", at)) {
    text.replace(at, 3, folder);
    at += folder.size();
  }
  return text;
}

// Gives the folder and everything in it to the user, as the README gives
// a board to its user.
void giveTree(const fs::path& top, const Identity& owner) {
  ASSERT_EQ(lchown(top.c_str(), owner.user, owner.group), 0);
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(lchown(entry.path().c_str(), owner.user, owner.group), 0);
  }
}

// User 65534, nobody on Debian, who has a name, and user 4343, who has
// none; none when this system has them otherwise.
struct OtherUsers {
  std::string namedUserName;
  Identity named;
  Identity nameless;
};

std::optional<OtherUsers> otherUsers() {
  constexpr uid_t kNamed = 65534;
  constexpr uid_t kNameless = 4343;
  const passwd* named = getpwuid(kNamed);
  if (named == nullptr) return std::nullopt;
  // Taken before the next look, which reuses the entry.
  OtherUsers users{named->pw_name, Identity{kNamed, named->pw_gid}, Identity{kNameless, kNameless}};
  if (getpwuid(kNameless) != nullptr) return std::nullopt;
  return users;
}

}  // namespace

// A run of root that refuses the settings is told what fits the board in
// front of it: a statistics folder of another user is that user's board,
// run as that user, named; one of root's is made root's alone, unless
// others share it and one of them owns the settings. Each advice, followed,
// lets the launches it names succeed, none by root's files locking the
// board's user out.
TEST_F(ToolTree, CheckAdvisesARunOfRootByWhoOwnsTheBoard) {
  if (geteuid() != 0) GTEST_SKIP() << "the settings rule holds for runs of root";
  const std::optional<OtherUsers> users = otherUsers();
  if (!users) GTEST_SKIP() << "the test wants user 65534 with a name and user 4343 without one";
  const std::string nobodyName = users->namedUserName;
  const Identity nobodyIdentity = users->named;
  constexpr uid_t kNameless = 4343;
  const std::string rootsAlone =
      "Make the file and its folder root's alone, as a board run by root needs: chown root: "
      "{R}/ZALTOM.CFG {R} && chmod go-w {R}/ZALTOM.CFG {R}";
  enum class Follow { asTheUserNamed, asRoot, not_ };
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> give;
    std::string cause;  // how the finding's text starts
    std::string advice;
    Follow follow;
    Identity named{0, 0};  // the user the advice names
  };
  const std::vector<Case> cases = {
      {"the board user's files, as the README sets them up",
       [&](ToolTree& t) { giveTree(t.root, nobodyIdentity); },
       "it and its folder {R} belong to " + nobodyName,
       "Run the host and ZAINITM as " + nobodyName + ", the owner of {R}, not as root: cd {R} && " +
           "sudo -u " + nobodyName + " ZAINITM",
       Follow::asTheUserNamed, nobodyIdentity},
      {"the files of a user without a name",
       [&](ToolTree& t) { giveTree(t.root, users->nameless); },
       "it and its folder {R} belong to user 4343",
       "Run the host and ZAINITM as user 4343, the owner of {R}, not as root: cd {R} && sudo -u "
       "'#4343' ZAINITM",
       Follow::asTheUserNamed, users->nameless},
      {"settings of another user in a folder of root's alone",
       [](ToolTree& t) { ASSERT_EQ(chown((t.root / "ZALTOM.CFG").c_str(), kNameless, 0), 0); },
       "it belongs to user 4343;", rootsAlone, Follow::asRoot},
      {"a folder of root's that its group may write",
       [](ToolTree& t) { ASSERT_EQ(chmod(t.root.c_str(), 02775), 0); },
       "its folder {R} may be written by its group or others;", rootsAlone, Follow::asRoot},
      {"a shared folder of root's, the settings one sharer's",
       [](ToolTree& t) {
         ASSERT_EQ(chmod(t.root.c_str(), 02775), 0);
         ASSERT_EQ(chown((t.root / "ZALTOM.CFG").c_str(), kNameless, 0), 0);
       },
       "it belongs to user 4343 and its folder {R} may be written by its group or others;",
       "Run the host and ZAINITM as user 4343, the owner of ZALTOM.CFG, not as root: cd {R} && "
       "sudo -u '#4343' ZAINITM",
       Follow::not_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.give(*this);
    const Outcome checked = zalto({"check", "--format", "json"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    const nlohmann::json finding = jsonProblemOf(checked.out, "ZALTOM.CFG");
    ASSERT_FALSE(finding.is_null()) << checked.out;
    EXPECT_EQ(finding["failure"], 75);
    EXPECT_TRUE(finding["text"].get<std::string>().starts_with(withFolder(c.cause, root)))
        << finding["text"];
    EXPECT_EQ(finding["advice"], withFolder(c.advice, root));
    if (c.follow == Follow::asRoot) {
      const std::string advice = finding["advice"];
      ASSERT_EQ(std::system(advice.substr(advice.find(": ") + 2).c_str()), 0) << advice;
      EXPECT_EQ(zalto({"check"}).status, 0);
      EXPECT_EQ(launch("01", "1").status, 0);
    } else if (c.follow == Follow::asTheUserNamed) {
      for (const auto& [program, arguments] :
           std::vector<std::pair<std::string, std::vector<std::string>>>{
               {kInitializer, {}}, {kRecorder, {"01", "1"}}, {kTool, {"check"}}}) {
        ProgramRun run = toolRun(program, arguments, root, {});
        run.identity = c.named;
        const Outcome ran = runProgram(run);
        EXPECT_EQ(ran.status, 0) << program << "\n" << ran.out << ran.err;
      }
    }
  }
}

// zalto journal start run as root on a board of another user's makes no
// journal of root's, which would refuse that user's every launch: it names
// the user to run it as, and run so it makes the journal the launches use.
TEST_F(ToolTree, JournalStartOfRootOnAUsersBoardNamesTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "the refusal holds for runs of root";
  const std::optional<OtherUsers> users = otherUsers();
  if (!users) GTEST_SKIP() << "the test wants user 65534 with a name and user 4343 without one";
  ASSERT_EQ(runProgram(kInitializer, {}, root).status, 0);
  fs::remove(root / "ZALTO.LOG");
  giveTree(root, users->named);
  const Outcome refused = zalto({"journal", "start"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "zalto: the statistics folder belongs to " + users->namedUserName +
                             ", and a ZALTO.LOG made by root would be root's, refusing every "
                             "launch of " +
                             users->namedUserName + "; ZALTO.LOG is not made. Run it as " +
                             users->namedUserName + ": sudo -u " + users->namedUserName +
                             " zalto journal start\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "ZALTO.LOG")));

  for (const auto& [program, arguments] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{kTool, {"journal", "start"}},
                                                                     {kRecorder, {"01", "1"}}}) {
    ProgramRun run = toolRun(program, arguments, root, {});
    run.identity = users->named;
    const Outcome ran = runProgram(run);
    EXPECT_EQ(ran.status, 0) << program << "\n" << ran.out << ran.err;
  }
  EXPECT_NE(bytesOf(root / "ZALTO.LOG").find("\tlaunch\t1\t1\t"), std::string::npos);
}

// A folder the check run as the board's user says to make is made for
// that user, as the statistics folder is: made as told by root, in a host
// root of root's as the README has it, it takes that user's runs.
TEST_F(ToolTree, CheckMakesMissingFoldersTheBoardUsersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the board to another user";
  const std::optional<OtherUsers> users = otherUsers();
  if (!users) GTEST_SKIP() << "the test wants user 65534 with a name";
  const Identity board = users->named;
  const auto asBoardUser = [&](const std::vector<std::string>& command) {
    ProgramRun run = programRun(command, root.string());
    run.searchPath = true;
    run.identity = board;
    return runProgram(run);
  };
  struct Case {
    std::string what;
    fs::path missing;  // under the statistics folder
    std::vector<std::string> check;
    std::string subject;
    std::string before;  // the command stands between these two in the advice
    std::string after;
    std::function<void()> use;  // what the board's user then does there
  };
  const std::vector<Case> cases = {
      {"DISP",
       "HOST/DISP",
       {"check"},
       "DISP",
       "as the statistics folder is: ",
       "",
       [&] { EXPECT_EQ(asBoardUser({kInitializer}).status, 0); }},
      {"a node folder",
       "HOST/WCWORK/NODE2",
       {"check", "--nodes", "2"},
       "node 2",
       "is made (",
       "), or leave",
       [&] {
         const fs::path drop = root / "DOOR.SYS";
         writeFile(drop, dropFile("ANN"));
         ASSERT_EQ(chown(drop.c_str(), board.user, board.group), 0);
         EXPECT_EQ(asBoardUser({"cp", drop.string(), (nodeFolder(2) / "DOOR.SYS").string()}).status,
                   0);
         EXPECT_EQ(asBoardUser({kRecorder, "02", "1"}).status, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    giveTree(root, board);
    ASSERT_EQ(chown(host.c_str(), 0, 0), 0);
    fs::remove_all(root / c.missing);
    std::vector<std::string> arguments = c.check;
    arguments.insert(arguments.end(), {"--format", "json"});
    arguments.insert(arguments.begin(), kTool);
    const Outcome checked = asBoardUser(arguments);
    const nlohmann::json finding = jsonProblemOf(checked.out, c.subject);
    ASSERT_FALSE(finding.is_null()) << checked.out;
    const std::string advice = finding["advice"];
    const std::size_t start = advice.find(c.before);
    ASSERT_NE(start, std::string::npos) << advice;
    const std::string command = advice.substr(
        start + c.before.size(),
        c.after.empty() ? std::string::npos : advice.find(c.after) - start - c.before.size());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    c.use();
  }
}

// What works but may not be what the operator wants: warned of, and the
// check still passes. The recorder then does what the warning says.
TEST_F(ToolTree, CheckWarnsOfDoorsThatStartAfreshAndOtherSurprises) {
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") +
                                    statisticsRecord("Word Hunt", "BOB", "03-31-1995", " 7 ") +
                                    statisticsRecord("Trivia", "CY", "03-29-1995", " 9 ") +
                                    statisticsRecord("Orbit", "DI", "03-28-1995", " 2 ") +
                                    statisticsRecord("Gone", "EL", "03-27-1995", " 1 "));
  // Chess spelled in another case, a door inserted before Word Hunt with a
  // name too long for the menus, Orbit kept, Gone dropped from the end.
  writeSettings({"chess", "Darts and Other Pub Games Deluxe", "Word Hunt", "Orbit"});
  fs::create_directories(host / "WCWORK" / "NODE07");
  fs::create_directories(nodeFolder(3));
  const int lock = holdRunLock(root / "ZALTO.LCK");
  const Outcome checked = zalto({"check"});
  close(lock);
  EXPECT_EQ(checked.status, 0) << checked.out;
  const std::vector<std::pair<std::string, std::string>> warnings = {
      {"door 1", "\"chess\" is stored as \"Chess\", which differs only in letter case"},
      {"door 2",
       "\"Darts and Other Pub Games Deluxe\" is inserted as door 2: the 1 door after it stands 1 "
       "place later than its record in ZALTO.STA, so at the next launch it starts afresh: 7 "
       "launches are lost (\"Word Hunt\" 7)"},
      {"door 2", "they show \"Darts and Other Pub Games\""},
      {"ZALTO.STA",
       "\"Trivia\", door 3 in ZALTO.STA, is no longer in ZALTOM.CFG: its 9 launches are dropped "
       "at the next launch"},
      {"ZALTO.STA", "holds 1 record past the last door (door 5, \"Gone\", on)"},
      {"WCWORK", "NODE07 is reached by no node"},
      {"node 3", "no DOOR.SYS yet"},
      {"ZALTO.LCK", "held by a run right now"},
  };
  for (const auto& [subject, words] : warnings) {
    bool named = false;
    for (const std::string& line : findingsOf(checked.out, "warning", subject)) {
      named = named || line.find(words) != std::string::npos;
    }
    EXPECT_TRUE(named) << subject << ": " << words << "\n" << checked.out;
  }
  EXPECT_NE(checked.out.find("the statistics stay for 1 of 4 doors"), std::string::npos);

  ASSERT_EQ(launch("01", "1").status, 0);
  const std::vector<std::string> lines = linesOf(bytesOf(root / "ZALTO.STA"));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[3], " 1 ");   // chess started afresh, then counted
  EXPECT_EQ(lines[11], " 0 ");  // so did Word Hunt, now door 3
  EXPECT_EQ(lines[15], " 2 ");  // Orbit kept its count
}

TEST_F(ToolTree, CheckTellsWhereTheHostRootLeadsAndByWhichRule) {
  struct Case {
    std::string hostFolder;  // the host's folder as it is on the disk
    std::string written;     // the host root in ZALTOM.CFG, after the statistics folder
    std::string rules;
  };
  const std::vector<Case> cases = {
      {"HOST", "\\HOST", ""},
      {"HOST", "\\host", " (host found HOST ignoring letter case)"},
      {"LONGHOST.DIR", "/LongHostDirectory",
       " (LongHostDirectory found LONGHOST.DIR by its 8.3 form)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    if (!fs::exists(root / c.hostFolder)) fs::rename(host, root / c.hostFolder);
    host = root / c.hostFolder;
    // A drive prefix and backslashes, as a settings file from DOS has them.
    std::string written = "C:" + root.string() + c.written;
    std::replace(written.begin(), written.end(), '/', '\\');
    writeSettingsWith(written, "1", {"Chess"});
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("ok      host root: \"" + written + "\" leads to " + host.string() +
                               c.rules + "\n"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(launch("01", "1").status, 0);
  }
}

TEST_F(ToolTree, CheckShowsTheCallerAsTheMenuWill) {
  addDropFile(1, dropFile("EVE @0C@ESC\x1B LONGER NAME"));
  addDropFile(2, dropFile(""));
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("the menus will show the caller as \"EVE  0C ESC  LONG\" (line 10 is "
                             "\"EVE @0C@ESC\xE2\x86\x90 LONGER NAME\""),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("line 10 is empty, so the menus show PELVARIN SOFTWARE"),
            std::string::npos);
  ASSERT_EQ(launch("01", "1").status, 0);
  EXPECT_EQ(linesOf(bytesOf(root / "ZALTO.STA"))[1], "EVE  0C ESC  LONG");
}

// --- What the menus will show ---------------------------------------------------

// The columns a screen gives a line: one for each UTF-8 character.
std::size_t screenColumns(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// The screen columns at which a line has any of the frame's upright bars
// and tees.
std::vector<std::size_t> barColumns(const std::string& line) {
  const std::vector<std::string> bars = {"\xE2\x94\x82", "\xE2\x94\x9C", "\xE2\x94\xAC",
                                         "\xE2\x94\xA4", "\xE2\x94\xB4", "\xE2\x94\x94",
                                         "\xE2\x94\x98"};
  std::vector<std::size_t> columns;
  for (std::size_t k = 0; k < line.size(); ++k) {
    for (const std::string& bar : bars) {
      if (line.compare(k, bar.size(), bar) == 0)
        columns.push_back(screenColumns(line.substr(0, k)));
    }
  }
  return columns;
}

// The menu as a caller's screen shows it, display codes done, one string a
// line.
std::vector<std::string> shownMenu(const std::string& bytes) {
  return outputLines(renderedMenu(bytes, MenuStyle{}));
}

// The lines of the check that name a finding of the subject with all the words.
std::vector<std::string> findingsWith(const std::string& output, const std::string& label,
                                      const std::string& subject, const std::string& words) {
  std::vector<std::string> found;
  for (const std::string& line : findingsOf(output, label, subject)) {
    if (line.find(words) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Three doors whose records the next launch keeps; door 2's last date and
// count as given.
void storeThreeDoors(ToolTree& t, const std::string& wordHuntDate, const std::string& wordHuntCount,
                     const std::string& wordHuntUser = "BOB",
                     const std::string& wordHuntName = "Word Hunt") {
  writeFile(t.root / "ZALTO.STA",
            statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") +
                statisticsRecord(wordHuntName, wordHuntUser, wordHuntDate, wordHuntCount) +
                statisticsRecord("Trivia", "CY", "03-29-1995", " 9 "));
}

std::vector<std::string> doorNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= count; ++k) names.push_back("Door " + std::to_string(k));
  return names;
}

// Every finding line of the check but the oks, the notes of how each node
// starts the recorder, and the summary: what a tree adds to a fresh one.
std::vector<std::string> findingsBeyondAFreshTree(const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& line : outputLines(output)) {
    const bool nodeNote = line.starts_with("note    node ") &&
                          line.find(": the host starts the recorder in ") != std::string::npos;
    const bool summary = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0;
    if (!line.starts_with("ok") && !nodeNote && !summary) {
      found.push_back(line);
    }
  }
  return found;
}

// The journal's warning when the statistics were stored behind its back.
std::string journalBehind(int counted) {
  return "warning ZALTO.LOG: 0 launches since its last reset, the statistics count " +
         std::to_string(counted) +
         ": the counts were changed outside the programs, or the journal was put back from an "
         "older copy";
}

std::string renamedDoor(int door, const std::string& name, const std::string& stored) {
  return "warning door " + std::to_string(door) + ": \"" + name + "\" is stored as \"" + stored +
         "\": renamed, it starts afresh at the next launch. Keep door names and their order as "
         "they were and add new doors at the end, or accept the fresh start";
}

// The warning on door 2's last date "date" that is no date.
std::string noDate(const std::string& date, const std::string& more = "") {
  return "warning ZALTO.STA: the last date of door 2 \"" + date +
         "\" is no date of the form MM-DD-YYYY: the menus show it as it stands and zalto report "
         "sorts it last" +
         more +
         ". Write the date as MM-DD-YYYY in ZALTO.STA under zalto lock, or leave it: the door's "
         "next launch writes today's";
}

std::string controlBytes(const std::string& bytes, const std::string& visible) {
  return "warning door 2: the name holds " + bytes +
         ", which a caller's terminal acts on rather than shows (ESC begins a terminal command, "
         "BS, TAB, CR and LF move the cursor), so its row may move, change colour or break; the "
         "name with control bytes made visible: \"" +
         visible + "\". Take them out of the name in ZALTOM.CFG (its statistics then start afresh)";
}

std::string countColumn(const std::string& row, const std::string& wraps = "") {
  return "warning DISP: the count column of 8 columns holds counts up to 9999: the row of door 2 "
         "(" +
         row +
         ") is wider than the frame of 79 columns, and its right bar stands past the frame's" +
         wraps +
         ". The count column holds four digits: keep the counts with zalto report --format csv "
         "and start them afresh with ZAINITM, or accept the wider rows";
}

const std::string kCount10000Next =
    "note    DISP: the next launch of door 2 (9999 launches, then 80 columns wide) makes its "
    "count 10000, which no longer fits the count column of 8 columns: its row then moves its "
    "right bar";

// Each fault in what the next launch's menus show is one warning that says
// what the row will look like; a tree just short of it has none; and the
// recorder's menu then looks as the warning said. Each tree's findings are
// all there are: nothing else is found, on the fault or just short of it.
TEST_F(ToolTree, CheckWarnsOfWhatTheMenusWillShow) {
  // Door 2's row is line 6 of DOORS.BBS; the rule under the heading, line 5,
  // has the frame's tees.
  constexpr std::size_t kRule = 4;
  constexpr std::size_t kDoor2 = 6;
  using Menu = std::function<void(const std::string& bytes, const std::vector<std::string>&)>;
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::function<void(ToolTree&)> nearMiss;  // just short of the fault
    std::string subject;
    std::string words;                   // in the warning
    std::string mark;                    // in this kind of warning alone
    std::vector<std::string> found;      // every finding beyond a fresh tree's
    std::vector<std::string> nearFound;  // those just short of the fault
    Menu menu;                           // what the recorder's DOORS.BBS then shows
    std::string label = "warning";
    std::string door = "1";  // launched before the menu is looked at
  };
  const std::string menuCodes =
      ". Take the codes out of the name in ZALTOM.CFG (its statistics then "
      "start afresh)";
  const std::string wordHuntCode =
      "warning door 2: the name \"Word @0C@Hunt\" holds the display code @0C@, which the host "
      "acts on rather than shows: the row shows \"Word Hunt\", and its bars and columns after the "
      "name stand 4 columns left of the frame's" +
      menuCodes;
  // The findings of 18 or 19 doors in place of the three stored.
  const auto doorsBeyondThree = [](int count) {
    std::vector<std::string> found = {renamedDoor(1, "Door 1", "Chess"),
                                      renamedDoor(2, "Door 2", "Word Hunt"),
                                      renamedDoor(3, "Door 3", "Trivia")};
    for (int door = 4; door <= count; ++door) {
      found.push_back("note    door " + std::to_string(door) + ": \"Door " + std::to_string(door) +
                      "\" has no record yet: it starts at 0 launches");
    }
    return found;
  };
  std::vector<std::string> nineteenDoors = doorsBeyondThree(19);
  nineteenDoors.push_back(
      "warning DISP: with 19 doors the menus are 25 lines tall, more than the 24 rows of a "
      "caller's screen: the title and the heading scroll away before the last door is shown. "
      "Keep to 18 doors, or let the host show DOORS.BBS a page at a time");
  // A date of door 2 a calendar lacks, and the one just short of it.
  const auto lackingDate = [](const std::string& what, const std::string& date,
                              const std::string& near) {
    return Case{what,
                [date](ToolTree& t) { storeThreeDoors(t, date, " 7 "); },
                [near](ToolTree& t) { storeThreeDoors(t, near, " 7 "); },
                "ZALTO.STA",
                "door 2 \"" + date + "\" is no date",
                "no date",
                {noDate(date), journalBehind(21)},
                {journalBehind(21)},
                nullptr};
  };
  const std::vector<Case> cases = {
      {"two colour codes in a name",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "@0C@Word @0E@Hunt", "Trivia"});
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "@0G@Word @0EHunt@", "Trivia"});
       },
       "door 2",
       "the name \"@0C@Word @0E@Hunt\" holds the display codes @0C@ and @0E@, which the host acts "
       "on rather than shows: the row shows \"Word Hunt\", and its bars and columns after the "
       "name stand 8 columns left of the frame's",
       "display code",
       {renamedDoor(2, "@0C@Word @0E@Hunt", "Word Hunt"),
        "warning door 2: the name \"@0C@Word @0E@Hunt\" holds the display codes @0C@ and @0E@, "
        "which the host acts on rather than shows: the row shows \"Word Hunt\", and its bars and "
        "columns after the name stand 8 columns left of the frame's" +
            menuCodes},
       {renamedDoor(2, "@0G@Word @0EHunt@", "Word Hunt")},
       [](const std::string&, const std::vector<std::string>& shown) {
         const std::vector<std::size_t> frame = barColumns(shown[kRule]);
         const std::vector<std::size_t> row = barColumns(shown[kDoor2]);
         ASSERT_EQ(row.size(), 5u) << shown[kDoor2];
         for (std::size_t k = 1; k < row.size(); ++k) EXPECT_EQ(row[k] + 8, frame[k]) << k;
       }},
      {"a clear code in a name",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word Hunt@CLS@", "Trivia"});
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word Hunt@CLS", "Trivia"});
       },
       "door 2",
       "stand 5 columns left of the frame's; @CLS@ clears the caller's screen there, title and "
       "heading with it",
       "display code",
       {renamedDoor(2, "Word Hunt@CLS@", "Word Hunt"),
        "warning door 2: the name \"Word Hunt@CLS@\" holds the display code @CLS@, which the host "
        "acts on rather than shows: the row shows \"Word Hunt\", and its bars and columns after "
        "the name stand 5 columns left of the frame's; @CLS@ clears the caller's screen there, "
        "title and heading with it" +
            menuCodes},
       {renamedDoor(2, "Word Hunt@CLS", "Word Hunt")},
       [](const std::string& bytes, const std::vector<std::string>&) {
         EXPECT_NE(bytes.find("Word Hunt@CLS@"), std::string::npos);
       }},
      {"an escape in a name",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word\x1B[5mHunt", "Trivia"});
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word H\x81nt", "Trivia"});
       },
       "door 2",
       "so its row may move, change colour or break; the name with control bytes made visible: "
       "\"Word<ESC>[5mHunt\"",
       "the name holds the control byte ESC (1Bh), which a caller's terminal acts on",
       {renamedDoor(2, "Word\u2190[5mHunt", "Word Hunt"),
        controlBytes("the control byte ESC (1Bh)", "Word<ESC>[5mHunt")},
       {renamedDoor(2, "Word H\u00FCnt", "Word Hunt")},
       [](const std::string& bytes, const std::vector<std::string>&) {
         EXPECT_NE(bytes.find("Word\x1B[5mHunt"), std::string::npos);
       }},
      {"control bytes made visible",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word\tHunt\x07", "Trivia"});
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word Hunt", "Trivia"});
       },
       "door 2",
       "the control bytes TAB (09h) and BEL (07h)",
       "control byte",
       {renamedDoor(2, "Word\u25CBHunt\u2022", "Word Hunt"),
        controlBytes("the control bytes TAB (09h) and BEL (07h)", "Word<TAB>Hunt<BEL>")},
       {},
       [](const std::string& bytes, const std::vector<std::string>&) {
         EXPECT_NE(bytes.find("Word\tHunt\x07"), std::string::npos);
       }},
      {"DEL in a name",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word\x7FHunt", "Trivia"});
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word~Hunt", "Trivia"});
       },
       "door 2",
       "the control byte DEL (7Fh)",
       "control byte",
       {renamedDoor(2, "Word\u2302Hunt", "Word Hunt"),
        controlBytes("the control byte DEL (7Fh)", "Word<DEL>Hunt")},
       {renamedDoor(2, "Word~Hunt", "Word Hunt")},
       [](const std::string& bytes, const std::vector<std::string>&) {
         EXPECT_NE(bytes.find("Word\x7FHunt"), std::string::npos);
       }},
      {"19 doors", [](ToolTree& t) { t.writeSettings(doorNames(19)); },
       [](ToolTree& t) { t.writeSettings(doorNames(18)); }, "DISP",
       "with 19 doors the menus are 25 lines tall, more than the 24 rows of a caller's screen: "
       "the title and the heading scroll away",
       "lines tall", nineteenDoors, doorsBeyondThree(18),
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(shown.size(), 25u);
       }},
      {"a count of 10000",
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 10000 "); },
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 9999 "); },
       "DISP",
       "the count column of 8 columns holds counts up to 9999: the row of door 2 (10000 "
       "launches, 80 columns wide) is wider than the frame of 79 columns, and its right bar "
       "stands past the frame's",
       "count column",
       // A row of 80 columns fills the screen's width without wrapping.
       {countColumn("10000 launches, 80 columns wide"), journalBehind(10014)},
       {kCount10000Next, journalBehind(10013)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 80u) << shown[kDoor2];
         EXPECT_EQ(screenColumns(shown.back()), 79u) << shown.back();
         EXPECT_EQ(barColumns(shown[kDoor2]).back(), barColumns(shown[kRule]).back() + 1);
       }},
      {"a count that wraps",
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 100000 "); },
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 1000 "); },
       "DISP",
       "door 2 (100000 launches, 81 columns wide) is wider than the frame of 79 columns, and its "
       "right bar stands past the frame's; a row wider than 80 wraps",
       "count column",
       {countColumn("100000 launches, 81 columns wide",
                    "; a row wider than 80 wraps on the caller's screen"),
        journalBehind(100014)},
       {journalBehind(1014)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 81u) << shown[kDoor2];
       }},
      {"a count of 10000 and a code in the name",
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word @0C@Hunt", "Trivia"});
         storeThreeDoors(t, "03-31-1995", " 10000 ", "BOB", "Word @0C@Hunt");
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word @0C@Hunt", "Trivia"});
         storeThreeDoors(t, "03-31-1995", " 9998 ", "BOB", "Word @0C@Hunt");
       },
       "DISP",
       "the row of door 2 (10000 launches, 76 columns wide)",
       "count column",
       {wordHuntCode, countColumn("10000 launches, 76 columns wide"), journalBehind(10014)},
       {wordHuntCode, journalBehind(10012)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 76u) << shown[kDoor2];
       }},
      {"a count of 9999, one launch short of 10000",
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 9999 "); },
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 9998 "); },
       "DISP",
       "the next launch of door 2 (9999 launches, then 80 columns wide) makes its count 10000",
       "count 10000",
       {kCount10000Next, journalBehind(10013)},
       {journalBehind(10012)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 80u) << shown[kDoor2];
       },
       "note",
       "2"},
      {"a last caller longer than the user column",
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 7 ", "ABCDEFGHIJKLMNOPQRST"); },
       [](ToolTree& t) { storeThreeDoors(t, "03-31-1995", " 7 ", "ABCDEFGHIJKLMNOPQ"); },
       "ZALTO.STA",
       "the last caller of door 2 \"ABCDEFGHIJKLMNOPQRST\" (20, the row 82 columns wide) is "
       "longer than the 17 characters of the user column",
       "user column",
       {"warning ZALTO.STA: the last caller of door 2 \"ABCDEFGHIJKLMNOPQRST\" (20, the row 82 "
        "columns wide) is longer than the 17 characters of the user column, which the menus "
        "write whole: its row's bars after it stand past the frame's. Cut the name to 17 "
        "characters in ZALTO.STA under zalto lock, or leave it: the door's next launch writes a "
        "caller of at most 17",
        journalBehind(21)},
       {journalBehind(21)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 82u) << shown[kDoor2];
       }},
      {"a month and a day no calendar has",
       [](ToolTree& t) { storeThreeDoors(t, "13-45-2026", " 7 "); },
       [](ToolTree& t) { storeThreeDoors(t, "02-29-2000", " 7 "); },
       "ZALTO.STA",
       "the last date of door 2 \"13-45-2026\" is no date of the form MM-DD-YYYY",
       "no date",
       {noDate("13-45-2026"), journalBehind(21)},
       {journalBehind(21)},
       [](const std::string& bytes, const std::vector<std::string>&) {
         EXPECT_NE(bytes.find("13-45-2026"), std::string::npos);
       }},
      lackingDate("the 29th of February of a year that is no leap year", "02-29-2023",
                  "02-29-2024"),
      // Every fourth year leaps but the turns of a century, except every
      // fourth of those.
      lackingDate("the 29th of February of 1900", "02-29-1900", "02-28-1900"),
      lackingDate("the 29th of February of 2100", "02-29-2100", "02-29-2400"),
      // The last day of each month is a date; the day after it is none.
      lackingDate("the 31st of April", "04-31-2026", "04-30-2026"),
      lackingDate("the 32nd of December", "12-32-2026", "12-31-2026"),
      lackingDate("the 32nd of January", "01-32-2026", "01-31-2026"),
      lackingDate("the 30th of February of a leap year", "02-30-2024", "02-29-2024"),
      {"a short date",
       [](ToolTree& t) { storeThreeDoors(t, "3-4-2026", " 7 "); },
       [](ToolTree& t) { storeThreeDoors(t, "03-04-2026", " 7 "); },
       "ZALTO.STA",
       "door 2 \"3-4-2026\" is no date of the form MM-DD-YYYY: the menus show it as it stands and "
       "zalto report sorts it last; a date that is not 10 characters long moves the bars after it",
       "no date",
       {noDate("3-4-2026", "; a date that is not 10 characters long moves the bars after it"),
        journalBehind(21)},
       {journalBehind(21)},
       [](const std::string&, const std::vector<std::string>& shown) {
         EXPECT_EQ(screenColumns(shown[kDoor2]), 77u) << shown[kDoor2];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    const Outcome spoilt = zalto({"check"});
    EXPECT_EQ(spoilt.status, 0) << spoilt.out;
    EXPECT_EQ(findingsWith(spoilt.out, c.label, c.subject, c.words).size(), 1u) << spoilt.out;
    EXPECT_EQ(findingsWith(spoilt.out, c.label, c.subject, c.mark).size(), 1u) << spoilt.out;
    EXPECT_EQ(findingsBeyondAFreshTree(spoilt.out), c.found);
    ASSERT_EQ(launch("01", c.door).status, 0);
    if (c.menu) {
      const std::string menu = bytesOf(display / "DOORS.BBS");
      c.menu(menu, shownMenu(menu));
    }

    TearDown();
    SetUp();
    c.nearMiss(*this);
    const Outcome near = zalto({"check"});
    EXPECT_EQ(near.status, 0) << near.out;
    EXPECT_EQ(findingsWith(near.out, c.label, c.subject, c.mark).size(), 0u) << near.out;
    EXPECT_EQ(findingsBeyondAFreshTree(near.out), c.nearFound);
  }
}

// --- One finding for each door inserted or removed --------------------------------

// The launches of every record of a statistics file.
float launchesStored(const std::string& bytes) {
  const std::vector<std::string> lines = linesOf(bytes);
  float sum = 0;
  for (std::size_t k = 3; k < lines.size(); k += 4) sum += std::stof(lines[k]);
  return sum;
}

// The steps between two lists of names take each name of either list once,
// in order, pair only equal names, and are as few as can be.
TEST(NameAlignment, FewestStepsThatTakeEachNameOnceInOrder) {
  using Names = std::vector<Text>;
  struct Case {
    std::string what;
    Names first;
    Names second;
    std::size_t changes;  // names removed and inserted, the fewest there are
  };
  const std::vector<Case> cases = {
      {"the same", {"A", "B", "C"}, {"A", "B", "C"}, 0},
      {"both empty", {}, {}, 0},
      {"all new", {}, {"A", "B"}, 2},
      {"all gone", {"A", "B"}, {}, 2},
      {"one inserted", {"A", "B", "C"}, {"A", "X", "B", "C"}, 1},
      {"one removed", {"A", "B", "C", "D"}, {"A", "C", "D"}, 1},
      {"one renamed", {"A", "B", "C"}, {"A", "b", "C"}, 2},
      {"two swapped", {"A", "B", "C"}, {"B", "A", "C"}, 2},
      {"names twice", {"A", "A", "B", "A"}, {"A", "B", "A", "A"}, 2},
      {"inserted and removed", {"A", "B", "C", "D", "E"}, {"A", "X", "B", "D", "E", "F"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::vector<AlignedName>> aligned = alignedNames(c.first, c.second, 50);
    ASSERT_TRUE(aligned.has_value());
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t changes = 0;
    for (const AlignedName& name : *aligned) {
      if (name.step != NameStep::inserted) {
        EXPECT_EQ(name.first, ++first);
      }
      if (name.step != NameStep::removed) {
        EXPECT_EQ(name.second, ++second);
      }
      if (name.step == NameStep::same) {
        EXPECT_EQ(c.first[name.first - 1], c.second[name.second - 1]);
      } else {
        ++changes;
      }
    }
    EXPECT_EQ(first, c.first.size());
    EXPECT_EQ(second, c.second.size());
    EXPECT_EQ(changes, c.changes);
  }
  // Beyond the limit the lists are not aligned at all.
  EXPECT_FALSE(alignedNames({"A", "B", "C"}, {"X", "Y", "Z"}, 5).has_value());
  EXPECT_TRUE(alignedNames({"A", "B", "C"}, {"X", "Y", "Z"}, 6).has_value());
}

// A door inserted or removed in the middle of the list starts every door
// after it afresh: one finding says so and sums what it costs, and the
// recorder then loses just that.
TEST_F(ToolTree, CheckSumsWhatEachInsertedOrRemovedDoorCosts) {
  struct Stored {
    std::string name;
    std::string count;
  };
  struct Case {
    std::string what;
    std::vector<Stored> stored;
    std::vector<std::string> configured;
    std::vector<std::pair<std::string, std::string>> findings;  // subject, words
    float lost;  // the launches the next launch loses
  };
  const std::vector<Stored> four = {
      {"Chess", " 5 "}, {"Word Hunt", " 7 "}, {"Trivia", " 9 "}, {"Orbit", " 2 "}};
  // Two lists of 450 doors that share no name: too far apart to align.
  std::vector<Stored> old;
  std::vector<std::string> renamed;
  for (int k = 1; k <= 450; ++k) {
    old.push_back({"Old " + std::to_string(k), " 1 "});
    renamed.push_back("New " + std::to_string(k));
  }
  const std::vector<Case> cases = {
      {"every door renamed",
       old,
       renamed,
       {{"ZALTO.STA",
         "450 records no longer have the name of the door at their position, so at the next "
         "launch they start afresh: 450 launches are lost"}},
       450},
      {"one door inserted",
       four,
       {"Chess", "Darts", "Word Hunt", "Trivia", "Orbit"},
       {{"door 2",
         "\"Darts\" is inserted as door 2: the 3 doors after it stand 1 place later than their "
         "records in ZALTO.STA, so at the next launch they start afresh: 18 launches are lost "
         "(\"Word Hunt\" 7, \"Trivia\" 9, \"Orbit\" 2)"}},
       18},
      {"two doors inserted in one place",
       four,
       {"Chess", "Darts", "Go", "Word Hunt", "Trivia", "Orbit"},
       {{"door 2",
         "\"Darts\", \"Go\" are inserted as doors 2 to 3: the 3 doors after it stand 2 places "
         "later"}},
       18},
      {"one door removed",
       four,
       {"Chess", "Trivia", "Orbit"},
       {{"ZALTO.STA",
         "\"Word Hunt\", door 2 in ZALTO.STA, is no longer in ZALTOM.CFG: its 7 launches are "
         "dropped at the next launch; the 2 doors after it stand 1 place earlier than their "
         "records in ZALTO.STA, so at the next launch they start afresh: 11 more launches are "
         "lost (\"Trivia\" 9, \"Orbit\" 2)"}},
       18},
      {"one launch lost, and doors that lose none",
       {{"Chess", " 5 "}, {"Word Hunt", " 1 "}, {"Trivia", " 0 "}},
       {"Chess", "Darts", "Word Hunt", "Trivia"},
       {{"door 2",
         "the 2 doors after it stand 1 place later than their records in ZALTO.STA, "
         "so at the next launch they start afresh: 1 launch is lost (\"Word Hunt\" 1)"}},
       1},
      {"a shift that costs nothing",
       {{"Chess", " 5 "}, {"Word Hunt", " 0 "}},
       {"Chess", "Darts", "Word Hunt"},
       {{"door 2",
         "the 1 door after it stands 1 place later than its record in ZALTO.STA, so at "
         "the next launch it starts afresh. Keep"}},
       0},
      {"an insertion and a removal further on",
       four,
       {"Chess", "Darts", "Word Hunt", "Orbit"},
       {{"door 2",
         "the 1 door after it stands 1 place later than its record in ZALTO.STA, so "
         "at the next launch it starts afresh: 7 launches are lost (\"Word Hunt\" 7)"},
        {"ZALTO.STA",
         "\"Trivia\", door 3 in ZALTO.STA, is no longer in ZALTOM.CFG: its 9 "
         "launches are dropped at the next launch"}},
       16},
      {"a rename",
       four,
       {"Chess", "Word Hunt II", "Trivia", "Orbit"},
       {{"door 2",
         "\"Word Hunt II\" is stored as \"Word Hunt\": renamed, it starts afresh at the "
         "next launch and its 7 launches are lost"}},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::string stored;
    for (const Stored& record : c.stored) {
      stored += statisticsRecord(record.name, "ANN", "03-30-1995", record.count);
    }
    writeFile(root / "ZALTO.STA", stored);
    writeSettings(c.configured);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    std::size_t warnings = 0;
    for (const char* subject : {"door", "ZALTO.STA"}) {
      for (const std::string& line : outputLines(checked.out)) {
        if (!line.starts_with(std::string("warning ") + subject)) continue;
        ++warnings;
        EXPECT_EQ(line.find(" 0 launches"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(warnings, c.findings.size()) << checked.out;
    for (const auto& [subject, words] : c.findings) {
      EXPECT_EQ(findingsWith(checked.out, "warning", subject, words).size(), 1u)
          << subject << ": " << words << "\n"
          << checked.out;
    }

    ASSERT_EQ(launch("01", "1").status, 0);
    EXPECT_EQ(launchesStored(stored) + 1 - launchesStored(bytesOf(root / "ZALTO.STA")), c.lost);
  }
}

// --- The board's nodes --------------------------------------------------------------

// The failure report of a launch, as the recorder writes it.
std::string launchReport(const Outcome& launched) { return launched.out + launched.err; }

// A node the host has but the check cannot see: named with --nodes, its
// missing folder or drop file is a problem with the launch's failure and
// location; without, a gap in the node numbers is a warning.
TEST_F(ToolTree, CheckNodesTheOperatorNames) {
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> prepare;
    std::vector<std::string> arguments;
    int status;
    std::string label;
    std::string subject;
    std::string words;  // "" for no finding of the subject with the label
    std::string node;   // the launch that shows it, "" for none
    int failure = 0;
  };
  const auto moveNode2To3 = [](ToolTree& t) { fs::rename(t.nodeFolder(2), t.nodeFolder(3)); };
  const std::vector<Case> cases = {
      {"nodes 1 and 2, nothing named", [](ToolTree&) {}, {"check"}, 0, "warning", "WCWORK", "", ""},
      {"nodes 1 and 2 named",
       [](ToolTree&) {},
       {"check", "--nodes", "2"},
       0,
       "problem",
       "node",
       "",
       ""},
      {"a gap",
       moveNode2To3,
       {"check"},
       0,
       "warning",
       "WCWORK",
       "the node folders skip node 2: if the host has it, ZALTOM 02 <door number> ends at "
       "0001:0003, where it reads the caller's name (failure 76, Path not found)",
       "02",
       76},
      {"a node folder missing among those named",
       [](ToolTree&) {},
       {"check", "--nodes", "3"},
       1,
       "problem",
       "node 3",
       "/WCWORK: ZALTOM 03 <door number> ends at 0001:0003, where it reads the caller's name "
       "(failure 76, Path not found). Create it for the host to write DOOR.SYS in, as the "
       "statistics folder is made (mkdir /",
       "03",
       76},
      {"a range",
       moveNode2To3,
       {"check", "--nodes", "1-3"},
       1,
       "problem",
       "node 2",
       "there is no folder NODE2",
       "02",
       76},
      {"a range that leaves a folder out",
       [](ToolTree&) {},
       {"check", "--nodes", "2-2"},
       0,
       "note",
       "node 1",
       "has a folder, but is not among --nodes 2-2",
       ""},
      {"a drop file missing on a named node",
       [](ToolTree& t) { fs::remove(t.nodeFolder(2) / "DOOR.SYS"); },
       {"check", "--nodes", "2"},
       1,
       "problem",
       "node 2",
       "no DOOR.SYS yet: without one ZALTOM 02 <door number> ends at 0001:0003",
       "02",
       53},
      {"a drop file missing on a node not named",
       [](ToolTree& t) { fs::remove(t.nodeFolder(2) / "DOOR.SYS"); },
       {"check"},
       0,
       "warning",
       "node 2",
       "no DOOR.SYS yet",
       "02",
       53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.prepare(*this);
    const Outcome checked = zalto(c.arguments);
    EXPECT_EQ(checked.status, c.status) << checked.out;
    if (c.words.empty()) {
      EXPECT_TRUE(findingsOf(checked.out, c.label, c.subject).empty()) << checked.out;
    } else {
      EXPECT_EQ(findingsWith(checked.out, c.label, c.subject, c.words).size(), 1u) << checked.out;
    }
    if (c.node.empty()) continue;
    const Outcome launched = launch(c.node, "1");
    EXPECT_EQ(launched.status, c.failure);
    EXPECT_NE(launchReport(launched).find("at address 0001:0003"), std::string::npos)
        << launchReport(launched);
  }
  for (const char* nodes : {"0", "100", "3-1", "x", "1-", "-2", "1-2-3", ""}) {
    SCOPED_TRACE(nodes);
    const Outcome refused = zalto({"check", "--nodes", nodes});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--nodes"), std::string::npos) << refused.err;
  }
}

// --- For monitoring -----------------------------------------------------------------

// The new findings reach scripts in the JSON form, with the failure a run
// would end with; --quiet writes nothing and tells by the status alone.
TEST_F(ToolTree, CheckForMonitoring) {
  storeThreeDoors(*this, "13-45-2026", " 10000 ");
  writeSettings({"Chess", "Darts", "Word Hunt", "Tri@0C@via"});
  const Outcome checked = zalto({"check", "--format", "json", "--nodes", "3"});
  EXPECT_EQ(checked.status, 1) << checked.out;
  const nlohmann::json json = nlohmann::json::parse(checked.out);
  EXPECT_EQ(json["problems"], 1);
  EXPECT_EQ(json["nodes"], nlohmann::json::array({1, 2}));
  EXPECT_TRUE(json["drop_file"].is_null());
  const auto has = [&](const std::string& severity, const std::string& subject,
                       const std::string& words, const nlohmann::json& failure) {
    return std::any_of(json["findings"].begin(), json["findings"].end(), [&](const auto& f) {
      return f["severity"] == severity && f["subject"] == subject && f["failure"] == failure &&
             f["text"].template get<std::string>().find(words) != std::string::npos &&
             !f["advice"].template get<std::string>().empty();
    });
  };
  EXPECT_TRUE(has("problem", "node 3", "there is no folder NODE3", 76)) << checked.out;
  EXPECT_TRUE(has("warning", "door 2", "\"Darts\" is inserted as door 2", nullptr));
  EXPECT_TRUE(has("warning", "door 4", "the display code @0C@", nullptr));
  // Word Hunt starts afresh, so its count and its date are no longer shown.
  EXPECT_FALSE(has("warning", "DISP", "count column", nullptr)) << checked.out;
  EXPECT_FALSE(has("warning", "ZALTO.STA", "no date", nullptr)) << checked.out;

  writeSettings({"Chess", "Word Hunt", "Trivia"});
  const Outcome kept = zalto({"check", "--format", "json"});
  EXPECT_EQ(kept.status, 0) << kept.out;
  const nlohmann::json keptJson = nlohmann::json::parse(kept.out);
  std::vector<std::string> subjects;
  for (const auto& finding : keptJson["findings"]) {
    if (finding["severity"] == "warning") subjects.push_back(finding["subject"]);
  }
  EXPECT_NE(std::find(subjects.begin(), subjects.end(), "DISP"), subjects.end()) << kept.out;
  EXPECT_NE(std::find(subjects.begin(), subjects.end(), "ZALTO.STA"), subjects.end()) << kept.out;

  struct Quiet {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Quiet> quiet = {
      {{"check", "--quiet"}, 0},
      {{"check", "-q", "--nodes", "2"}, 0},
      {{"check", "--quiet", "--nodes", "3"}, 1},
      {{"check", "--quiet", "--format", "json", "--nodes", "3"}, 1},
      {{"--dir", (root / "GONE").string(), "check", "--quiet"}, 1},
  };
  for (const Quiet& q : quiet) {
    SCOPED_TRACE(q.arguments.back());
    const Outcome outcome = zalto(q.arguments);
    EXPECT_EQ(outcome.status, q.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
  }
  fs::remove(root / "ZALTOM.CFG");
  const Outcome broken = zalto({"check", "--quiet"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out + broken.err, "");
}

// --- zalto report ---------------------------------------------------------------

// Journal lines written by hand, at the times a test chooses.
std::string journalLaunch(const std::string& time, int node, int door, const std::string& name,
                          const std::string& caller) {
  return time + "\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" + name +
         "\t" + caller + "\n";
}

std::string journalEnd(int node, int door, long long seconds) {
  return "2026-12-24T23:00:00+01:00\tend\t" + std::to_string(node) + "\t" + std::to_string(door) +
         "\t" + std::to_string(seconds) + "\t0\n";
}

void appendJournal(const fs::path& root, const std::string& lines) {
  std::ofstream out(root / "ZALTO.LOG", std::ios::binary | std::ios::app);
  out << lines;
}

nlohmann::json reportJson(const ToolTree& tree, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"report", "--format", "json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const Outcome reported = tree.zalto(arguments);
  EXPECT_EQ(reported.status, 0) << testing::PrintToString(options) << reported.err;
  EXPECT_EQ(reported.err, "") << testing::PrintToString(options);
  return nlohmann::json::parse(reported.out);
}

// Each door's launches, in the order of the report.
std::vector<std::pair<int, int>> doorLaunches(const nlohmann::json& report) {
  std::vector<std::pair<int, int>> launches;
  for (const auto& door : report["doors"]) launches.emplace_back(door["door"], door["launches"]);
  return launches;
}

class Report : public ToolTree {
 protected:
  void SetUp() override {
    ToolTree::SetUp();
    writeFile(root / "ZALTO.STA",
              statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                  statisticsRecord("Word, \"Hunt\"", "BOB", "12-31-1994", " 12 ") +
                  statisticsRecord("Caf\x82 \xB3 Bar", "CY \x81", "not a date", "0000") +
                  statisticsRecord(" Big", "DI", "01-02-1996", " 1.677722E+07 "));
  }
};

TEST_F(Report, JsonParsesBackToTheStoredStatistics) {
  const Outcome reported = zalto({"report", "--format", "json"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const nlohmann::json report = nlohmann::json::parse(reported.out);
  // The journal ZAINITM began holds its reset and no launch yet: callers
  // are known to be none, time in the doors is unknown. A door never
  // launched has no caller and no date, whatever its record holds.
  const nlohmann::json expected = nlohmann::json::parse(R"({"doors": [
    {"door": 1, "name": "Chess", "launches": 5, "last_caller": "ANN LEE",
     "last_date": "03-30-1995", "last_date_iso": "1995-03-30",
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 2, "name": "Word, \"Hunt\"", "launches": 12, "last_caller": "BOB",
     "last_date": "12-31-1994", "last_date_iso": "1994-12-31",
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 3, "name": "Café │ Bar", "launches": 0, "last_caller": null,
     "last_date": null, "last_date_iso": null,
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 4, "name": " Big", "launches": 16777220, "last_caller": "DI",
     "last_date": "01-02-1996", "last_date_iso": "1996-01-02",
     "seconds_total": null, "seconds_longest": null, "callers": 0}]})");
  EXPECT_EQ(report["doors"], expected["doors"]);
  // Counts are integers, not numbers with a fraction.
  EXPECT_TRUE(report["doors"][3]["launches"].is_number_integer());
  EXPECT_EQ(report["source"], "statistics");
  EXPECT_EQ(report["total_launches"], 16777237);
  EXPECT_TRUE(report["first_day"].is_null());
  EXPECT_TRUE(report["last_day"].is_null());
  const std::vector<std::string> journal = outputLines(bytesOf(root / "ZALTO.LOG"));
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(report["since"], journal[1].substr(0, journal[1].find('\t')));

  // Without a journal, nothing of it is known.
  fs::remove(root / "ZALTO.LOG");
  const nlohmann::json without = nlohmann::json::parse(zalto({"report", "--format", "json"}).out);
  EXPECT_TRUE(without["since"].is_null());
  for (const auto& door : without["doors"]) {
    EXPECT_TRUE(door["seconds_total"].is_null());
    EXPECT_TRUE(door["callers"].is_null());
  }
}

TEST_F(Report, CsvParsesBackToTheSameRows) {
  const Outcome reported = zalto({"report", "--format", "csv"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::vector<std::string>> expected = {
      {"door", "name", "launches", "last_caller", "last_date", "last_date_iso"},
      {"1", "Chess", "5", "ANN LEE", "03-30-1995", "1995-03-30"},
      {"2", "Word, \"Hunt\"", "12", "BOB", "12-31-1994", "1994-12-31"},
      {"3", "Café │ Bar", "0", "CY ü", "not a date", ""},
      {"4", " Big", "16777220", "DI", "01-02-1996", "1996-01-02"},
  };
  EXPECT_EQ(csvRecords(reported.out), expected) << reported.out;
}

// Names and callers that a spreadsheet would run as formulas are texts in
// the CSV, marked by a leading quote; the JSON and the table keep them as
// they are, and a count stays a number, a negative one too.
TEST_F(Report, CsvCellsThatLookLikeFormulasAreTexts) {
  writeFile(root / "ZALTO.STA", statisticsRecord("=HYPERLINK(\"http://x/\",\"Chess\")",
                                                 "+1+CMD|' /C CALC'!A0", "=1+1", " -3 ") +
                                    statisticsRecord("-2+3", "@SUM(A1)", "03-30-1995", " 2 ") +
                                    statisticsRecord("\tTabbed", "ANN", "03-30-1995", " 1 ") +
                                    statisticsRecord("A=B", " =C", "03-30-1995", " 1 "));
  const Outcome reported = zalto({"report", "--format", "csv"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::vector<std::string>> expected = {
      {"door", "name", "launches", "last_caller", "last_date", "last_date_iso"},
      {"1", "'=HYPERLINK(\"http://x/\",\"Chess\")", "-3", "'+1+CMD|' /C CALC'!A0", "'=1+1", ""},
      {"2", "'-2+3", "2", "'@SUM(A1)", "03-30-1995", "1995-03-30"},
      // Control bytes are code page 437 glyphs in UTF-8: a TAB never starts a cell.
      {"3", "○Tabbed", "1", "ANN", "03-30-1995", "1995-03-30"},
      {"4", "A=B", "1", " =C", "03-30-1995", "1995-03-30"},
  };
  EXPECT_EQ(csvRecords(reported.out), expected) << reported.out;
  const nlohmann::json json = nlohmann::json::parse(zalto({"report", "--format", "json"}).out);
  EXPECT_EQ(json["doors"][0]["name"], "=HYPERLINK(\"http://x/\",\"Chess\")");
  EXPECT_EQ(json["doors"][0]["last_caller"], "+1+CMD|' /C CALC'!A0");
  EXPECT_EQ(json["doors"][0]["launches"], -3);
  EXPECT_NE(zalto({"report"}).out.find("   1  =HYPERLINK("), std::string::npos);
}

TEST_F(Report, TableForTheTerminal) {
  fs::remove(root / "ZALTO.LOG");
  const Outcome reported = zalto({"report"}, {"LC_ALL=C"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  // A door never launched shows no caller and no date; the bars are of
  // "#" where the locale is no UTF-8, the longest for the most launches.
  EXPECT_EQ(
      reported.out,
      "Launches counted in ZALTO.STA\n"
      "Door  Name          Launches  Last caller  Date         Share\n"
      "   1  Chess                5  ANN LEE      03-30-1995    0.0%  #\n"
      "   2  Word, \"Hunt\"        12  BOB          12-31-1994    0.0%  #\n"
      "   3  Café │ Bar           0                             0.0%\n"
      "   4   Big          16777220  DI           01-02-1996  100.0%  ####################\n");
  // Bold headings only when colours are asked for; --color always beats NO_COLOR.
  const std::string heading = "Launches counted in ZALTO.STA\n\x1B[1mDoor";
  EXPECT_TRUE(zalto({"report", "--color", "always"}, {"LC_ALL=C"}).out.starts_with(heading));
  EXPECT_EQ(zalto({"report"}, {"NO_COLOR=1", "LC_ALL=C"}).out, reported.out);
  EXPECT_TRUE(
      zalto({"report", "--color", "always"}, {"NO_COLOR=1", "LC_ALL=C"}).out.starts_with(heading));
  // An empty NO_COLOR asks for nothing: the colours stay.
  EXPECT_TRUE(
      zalto({"report", "--color", "always"}, {"NO_COLOR=", "LC_ALL=C"}).out.starts_with(heading));
}

// The doors' Date column as stored unless ISO is asked for; a text that is
// no date stays as it is in either form, and CSV keeps both columns.
TEST_F(Report, TheDoorsDatesInEitherForm) {
  fs::remove(root / "ZALTO.LOG");
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") +
                                    statisticsRecord("Odd", "BOB", "13-45-1995", " 2 ") +
                                    statisticsRecord("Never", "DI", "01-02-1996", " 0 "));
  const std::string head =
      "Launches counted in ZALTO.STA\n"
      "Door  Name   Launches  Last caller  Date        Share\n";
  const std::string stored = head +
                             "   1  Chess         5  ANN          03-30-1995  71.4%  "
                             "####################\n"
                             "   2  Odd           2  BOB          13-45-1995  28.6%  ########\n"
                             "   3  Never         0                            0.0%\n";
  const std::string iso = head +
                          "   1  Chess         5  ANN          1995-03-30  71.4%  "
                          "####################\n"
                          "   2  Odd           2  BOB          13-45-1995  28.6%  ########\n"
                          "   3  Never         0                            0.0%\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"report"}, stored},
      {{"report", "--date-format", "us"}, stored},
      {{"report", "--date-format", "ISO"}, iso},
  };
  for (const auto& [arguments, table] : cases) {
    const Outcome reported = zalto(arguments, {"LC_ALL=C"});
    EXPECT_EQ(reported.status, 0) << reported.err;
    EXPECT_EQ(reported.out, table) << testing::PrintToString(arguments);
  }
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out,
            "door,name,launches,last_caller,last_date,last_date_iso\r\n"
            "1,Chess,5,ANN,03-30-1995,1995-03-30\r\n"
            "2,Odd,2,BOB,13-45-1995,\r\n"
            "3,Never,0,DI,01-02-1996,1996-01-02\r\n");
}

TEST_F(Report, SortedAndCut) {
  struct Case {
    std::vector<std::string> options;
    std::vector<int> doors;
  };
  const std::vector<Case> cases = {
      {{}, {1, 2, 3, 4}},
      {{"--sort", "door", "--top", "2"}, {1, 2}},
      {{"--sort", "launches"}, {4, 2, 1, 3}},
      {{"--sort", "LAUNCHES", "--top", "1"}, {4}},
      {{"--sort", "name"}, {4, 3, 1, 2}},  // the leading blank sorts first
      {{"--sort", "date"}, {4, 1, 2, 3}},  // latest first, no date last
      {{"--top", "9"}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"report", "--format", "json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome reported = zalto(arguments);
    ASSERT_EQ(reported.status, 0) << reported.err;
    const nlohmann::json report = nlohmann::json::parse(reported.out);
    std::vector<int> doors;
    for (const auto& door : report["doors"]) {
      doors.push_back(door["door"]);
    }
    EXPECT_EQ(doors, c.doors) << testing::PrintToString(c.options);
  }
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"report", "--sort", "caller"},
        {"report", "--top", "0"},
        {"report", "--format", "xml"}}) {
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
}

// The CSV of the statistics has the columns it always had, whatever the
// journal holds: a report read by a script yesterday reads the same today.
TEST_F(Report, CsvOfTheStatisticsKeepsItsShape) {
  const std::string golden =
      "door,name,launches,last_caller,last_date,last_date_iso\r\n"
      "1,Chess,5,ANN LEE,03-30-1995,1995-03-30\r\n"
      "2,\"Word, \"\"Hunt\"\"\",12,BOB,12-31-1994,1994-12-31\r\n"
      "3,Café │ Bar,0,CY ü,not a date,\r\n"
      "4,\" Big\",16777220,DI,01-02-1996,1996-01-02\r\n";
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
  appendJournal(root, journalLaunch("2026-12-24T16:07:35+01:00", 1, 1, "Chess", "ANN LEE") +
                          journalEnd(1, 1, 754));
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
  fs::remove(root / "ZALTO.LOG");
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
}

// Doors left out take their launches out of the total and the shares.
TEST_F(Report, ExcludedDoorsLeaveTheSharesOfTheRest) {
  const Outcome reported = zalto({"report", "--exclude", "4"}, {"LC_ALL=C"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::string> table = outputLines(reported.out);
  ASSERT_EQ(table.size(), 5u) << reported.out;
  EXPECT_TRUE(table[2].ends_with("  29.4%  ########")) << table[2];
  EXPECT_TRUE(table[3].ends_with("  70.6%  ####################")) << table[3];
  EXPECT_TRUE(table[4].ends_with("   0.0%")) << table[4];
  const nlohmann::json json = reportJson(*this, {"--exclude", "4,1", "--sort", "launches"});
  EXPECT_EQ(json["total_launches"], 12);
  EXPECT_EQ(doorLaunches(json), (std::vector<std::pair<int, int>>{{2, 12}, {3, 0}}));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--door", "2"})),
            (std::vector<std::pair<int, int>>{{2, 12}}));
}

// A door never launched keeps whatever its record holds from before, but
// that is no caller and no date of a launch: blank, null, and last by date.
TEST_F(Report, DoorsNeverLaunchedAreToldApart) {
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                                    statisticsRecord("Word Hunt", "SYSOP", "12-31-1999", " 0 ") +
                                    statisticsRecord("Trivia", "BOB", "01-02-1996", " 1 "));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--sort", "date"})),
            (std::vector<std::pair<int, int>>{{3, 1}, {1, 5}, {2, 0}}));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--hide-unplayed"})),
            (std::vector<std::pair<int, int>>{{1, 5}, {3, 1}}));
  const nlohmann::json unplayed = reportJson(*this, {})["doors"][1];
  EXPECT_TRUE(unplayed["last_caller"].is_null());
  EXPECT_TRUE(unplayed["last_date"].is_null());
  EXPECT_TRUE(unplayed["last_date_iso"].is_null());
  const std::vector<std::string> table = outputLines(zalto({"report"}, {"LC_ALL=C"}).out);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[3].find("   2  Word Hunt         0   "), 0u) << table[3];
  EXPECT_EQ(table[3].find("SYSOP"), std::string::npos) << table[3];
  EXPECT_EQ(table[3].find("12-31-1999"), std::string::npos) << table[3];
}

// Block characters where the locale's characters are UTF-8, by the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty; "#" elsewhere.
TEST_F(Report, BarsFollowTheLocale) {
  fs::remove(root / "ZALTO.LOG");
  const std::string blocks = "  100.0%  ████████████████████\n";
  const std::string hashes = "  100.0%  ####################\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"LC_ALL=C.UTF-8"}, blocks},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=en_US.utf8"}, blocks},
      {{"LC_ALL=", "LC_CTYPE=de_DE.UTF-8", "LANG=C"}, blocks},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, hashes},
      {{"LC_ALL=", "LC_CTYPE=", "LANG="}, hashes},
      {{"LC_ALL=en_US.ISO-8859-1"}, hashes},
  };
  for (const auto& [environment, bar] : cases) {
    const Outcome reported = zalto({"report"}, environment);
    EXPECT_TRUE(reported.out.ends_with(bar)) << testing::PrintToString(environment) << reported.out;
  }
}

TEST(TextBars, InEighthsOfACellOrWholeCells) {
  struct Case {
    double share;
    bool blocks;
    std::string bar;
  };
  const std::vector<Case> cases = {
      {0.5, false, "#####"},    {0.5, true, "█████"},       {0.025, true, "▎"}, {0.001, true, "▏"},
      {0.001, false, "#"},      {0.96, true, "█████████▋"}, {0, true, ""},      {-1, false, ""},
      {2, false, "##########"}, {std::nan(""), true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(barText(c.share, 10, c.blocks), c.bar) << c.share << " " << c.blocks;
  }
}

TEST_F(Report, WithoutStatisticsSaysWhatToDo) {
  fs::remove(root / "ZALTO.STA");
  const Outcome reported = zalto({"report"});
  EXPECT_EQ(reported.status, 1);
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err,
            "zalto: ZALTO.STA: not found (failure 53, File not found): run ZAINITM first\n");
}

// --- zalto show -----------------------------------------------------------------

class Show : public ToolTree {
 protected:
  void SetUp() override {
    ToolTree::SetUp();
    writeFile(root / "menu.bbs",
              "@CLS@@0F@\xDA\xC4\xBF\r\n@1E@Hi @X@ @4f@@user@\x1B\r\n@07@end\r\n\x1Atrailer");
  }
};

const std::string kPlainMenu = "┌─┐\nHi @X@ @user@←\nend\n";

TEST_F(Show, WithoutATerminalTheCodesAreDropped) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"show", "menu.bbs"},
        {"show", "--plain", "menu.bbs"},
        {"show", "--color", "always", "--plain", "menu.bbs"}}) {
    const Outcome shown = zalto(arguments);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, kPlainMenu) << testing::PrintToString(arguments);
  }
  // The flag on the command line beats NO_COLOR.
  EXPECT_NE(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR=1"}).out, kPlainMenu);
  // An empty NO_COLOR asks for nothing: the colours stay.
  EXPECT_EQ(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR="}).out,
            zalto({"show", "--color", "always", "menu.bbs"}).out);
  EXPECT_NE(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR="}).out, kPlainMenu);
}

TEST_F(Show, ColourCodesBecomeTerminalColours) {
  const Outcome shown = zalto({"show", "--color", "always", "menu.bbs"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Background, then foreground, in the DOS order of colours; each run of
  // one colour pair ends the colours, and no line carries them past its end.
  EXPECT_EQ(shown.out,
            "\x1B[97m\x1B[40m┌─┐\x1B[0m\n"
            "\x1B[93m\x1B[44mHi @X@ \x1B[0m\x1B[97m\x1B[41m@user@←\x1B[0m\n"
            "\x1B[37m\x1B[40mend\x1B[0m\n");
}

// A colour code after a line's last character sets nothing, and the
// colours shown before it still end with the line.
TEST_F(Show, ColoursChangedAfterTheLastCharacterStillEndWithTheLine) {
  writeFile(root / "late.bbs", "@0A@ 5@0F@\r\n\xB3@1E@\n@0C@");
  const Outcome shown = zalto({"show", "--color", "always", "late.bbs"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "\x1B[92m\x1B[40m 5\x1B[0m\n\x1B[97m\x1B[40m│\x1B[0m\n");
}

TEST_F(Show, OnATerminal) {
  const Outcome shown = runOnTerminal(kTool, {"show", "menu.bbs"}, root, {});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_TRUE(shown.out.starts_with("\x1B[H\x1B[2J\x1B[97m\x1B[40m┌─┐")) << shown.out;
  EXPECT_NE(shown.out.find("\x1B[93m\x1B[44mHi @X@ "), std::string::npos);
  // NO_COLOR leaves the clear, which is no colour.
  const Outcome uncoloured = runOnTerminal(kTool, {"show", "menu.bbs"}, root, {"NO_COLOR=1"});
  EXPECT_EQ(uncoloured.out, "\x1B[H\x1B[2J┌─┐\r\nHi @X@ @user@←\r\nend\r\n");
  const Outcome plain = runOnTerminal(kTool, {"show", "--plain", "menu.bbs"}, root, {});
  EXPECT_EQ(plain.out, "┌─┐\r\nHi @X@ @user@←\r\nend\r\n");
}

TEST_F(Show, TheHostsMenuByDefault) {
  const Outcome shown = zalto({"show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(outputLines(shown.out)[1], "                        │ Zalto v3.1 Pelvarin Software │");
  EXPECT_NE(shown.out.find("│   1 - Chess"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find('@'), std::string::npos);
  fs::remove(display / "DOORS.BBS");
  const Outcome missing = zalto({"show"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("DOORS.BBS: not found (failure 53"), std::string::npos) << missing.err;
}

// --- Files larger than the programs make them ------------------------------

// The lines of the output that name the file as too large to read.
std::vector<std::string> oversizeLines(const std::string& output, const std::string& file) {
  std::vector<std::string> found;
  for (const std::string& line : outputLines(output)) {
    if (line.find(file + ": ") != std::string::npos && line.find("; not read") != std::string::npos)
      found.push_back(line);
  }
  return found;
}

// Sparse files, so that a refusal costs nothing and a read would cost
// gigabytes: every command refuses them before it reads a byte.
TEST_F(ToolTree, FilesLargerThanTheProgramsMakeAreNotRead) {
  struct Case {
    std::string what;
    std::function<fs::path(ToolTree&)> file;  // the file, before it grows
    std::uintmax_t size;
    std::vector<std::string> arguments;
    std::string named;  // the name the refusal gives
    std::string words;
  };
  const std::vector<Case> cases = {
      {"statistics",
       [](ToolTree& t) { return t.root / "ZALTO.STA"; },
       700'000'000,
       {"report"},
       "ZALTO.STA",
       "700000000 bytes, more than the programs write for the largest board"},
      {"statistics",
       [](ToolTree& t) { return t.root / "ZALTO.STA"; },
       700'000'000,
       {"check"},
       "ZALTO.STA",
       "700000000 bytes"},
      {"settings",
       [](ToolTree& t) { return t.root / "ZALTOM.CFG"; },
       1'000'000'000,
       {"check"},
       "ZALTOM.CFG",
       "1000000000 bytes, more than the settings of the largest board take"},
      {"settings",
       [](ToolTree& t) { return t.root / "ZALTOM.CFG"; },
       1'000'000'000,
       {"show"},
       "ZALTOM.CFG",
       "1000000000 bytes"},
      {"drop file",
       [](ToolTree& t) { return fs::path(t.nodeFolder(1)) / "DOOR.SYS"; },
       std::uintmax_t{4} << 30,
       {"check"},
       "DOOR.SYS",
       "4294967296 bytes, more than a host writes"},
      {"drop file, a byte too many",
       [](ToolTree& t) { return fs::path(t.nodeFolder(1)) / "DOOR.SYS"; },
       65'537,
       {"check"},
       "DOOR.SYS",
       "at most 65536 bytes"},
      {"menu",
       [](ToolTree& t) { return t.display / "DOORS.BBS"; },
       100'000'000,
       {"show"},
       "DOORS.BBS",
       "100000000 bytes, more than the programs write as the menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " " + c.arguments[0]);
    TearDown();
    SetUp();
    fs::resize_file(c.file(*this), c.size);
    const Outcome run = zalto(c.arguments);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> refusals =
        oversizeLines(c.arguments[0] == "check" ? run.out : run.err, c.named);
    ASSERT_EQ(refusals.size(), 1u) << run.out << run.err;
    EXPECT_NE(refusals[0].find(c.words), std::string::npos) << refusals[0];
    if (c.arguments[0] == "check") {
      EXPECT_EQ(refusals[0].find("problem "), 0u) << refusals[0];
    }
  }
  // The largest drop file a host may write is read as any other.
  TearDown();
  SetUp();
  fs::resize_file(fs::path(nodeFolder(1)) / "DOOR.SYS", 65'536);
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_TRUE(oversizeLines(checked.out, "DOOR.SYS").empty()) << checked.out;
}

// More records than the largest board has doors: no file of the programs.
TEST_F(ToolTree, StatisticsOfMoreRecordsThanAnyBoardAreNotRead) {
  std::string records;
  for (int k = 0; k < 16384; ++k) records += "D\r\nU\r\n01-01-1995\r\n 1 \r\n";
  writeFile(root / "ZALTO.STA", records);
  const Outcome reported = zalto({"report"});
  EXPECT_EQ(reported.status, 1);
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err,
            "zalto: ZALTO.STA: more than 16383 records, more than the largest board has doors; "
            "not read\n");
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(oversizeLines(checked.out, "ZALTO.STA").size(), 1u) << checked.out;
  // One record fewer is a board of the largest size.
  records.resize(records.size() - std::string("D\r\nU\r\n01-01-1995\r\n 1 \r\n").size());
  writeFile(root / "ZALTO.STA", records);
  EXPECT_EQ(zalto({"report", "--top", "1"}).status, 0);
}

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

// The tool's own platform with a clock that moves only by its pauses, so
// that a wait of ten seconds passes at once, and the lock file's opening
// refused as asked.
class InstantToolPlatform : public ToolPlatform {
 public:
  explicit InstantToolPlatform(Platform& system) : ToolPlatform(system) {}
  void sleepMilliseconds(int milliseconds) override { clock += milliseconds; }
  std::int64_t monotonicMilliseconds() override { return clock; }
  OpenResult openLockFile(const std::string& name) override {
    if (lockFileRefusal != DosError::none) return OpenResult{-1, lockFileRefusal};
    return ToolPlatform::openLockFile(name);
  }

  std::int64_t clock = 0;
  DosError lockFileRefusal = DosError::none;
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
      LinuxPlatform system(0, nullptr);
      InstantToolPlatform platform(system);
      platform.lockFileRefusal = refusal;
      testing::internal::CaptureStderr();
      outcome.status = runHoldingLock(platform, {"touch", "ran"});
      outcome.err = testing::internal::GetCapturedStderr();
      outcome.waited = platform.clock;
    }
    LinuxPlatform system(0, nullptr);
    InstantToolPlatform platform(system);
    platform.lockFileRefusal = refusal;
    std::vector<Finding> findings;
    checkLockFile(platform, findings);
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

// --- The command line ----------------------------------------------------------

TEST_F(ToolTree, HelpVersionAndMistakes) {
  const Outcome help = zalto({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("First step after writing ZALTOM.CFG: zalto check"), std::string::npos);
  for (const char* subcommand : {"check", "report", "show", "lock"}) {
    EXPECT_NE(help.out.find(std::string("  ") + subcommand + " "), std::string::npos);
    EXPECT_EQ(zalto({subcommand, "--help"}).status, 0) << subcommand;
  }
  EXPECT_NE(zalto({"report", "--help"}).out.find("door,name,launches,last_caller"),
            std::string::npos);
  const Outcome version = zalto({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zalto " ZALTO_VERSION "\n");

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"frobnicate"}, {"check", "--no-such-option"}}) {
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
  const Outcome nowhere = zalto({"check", "--dir", (root / "missing").string()});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "zalto: cannot enter " + (root / "missing").string() +
                ": No such file or directory; give --dir the statistics folder, the one that "
                "holds ZALTOM.CFG\n");
}

// --- zalto launch, zalto journal start, zalto recent ------------------------------

// Launches recorded in the journal, read back through zalto recent.
class Journal : public ToolTree {
 public:
  nlohmann::json recent(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> arguments = {"recent", "--format", "json"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const Outcome shown = zalto(arguments);
    EXPECT_EQ(shown.status, 0) << shown.err;
    return nlohmann::json::parse(shown.out)["launches"];
  }

  // zalto launch NODE DOOR -- sh -c SCRIPT
  Outcome launchDoor(const std::string& node, const std::string& door,
                     const std::string& script) const {
    return zalto({"launch", node, door, "--", "sh", "-c", script});
  }

  // The files a launch writes.
  std::vector<std::string> launchFiles() const {
    return {bytesOf(root / "ZALTO.STA"), bytesOf(display / "DOORS.BBS"),
            bytesOf(display / "DOORS.RIP")};
  }
};

// A second tree made as the test's own is, beside it.
class TwinTree : public Journal {
 public:
  TwinTree() { SetUp(); }
  ~TwinTree() override { TearDown(); }
  void TestBody() override {}
};

// Today as the journal writes it.
std::string todayIso() { return todayAs("%Y-%m-%d"); }

bool isJournalTime(const std::string& time) {
  const std::string pattern = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (time.size() != pattern.size()) return false;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const bool fits = pattern[k] == 'd'   ? std::isdigit(static_cast<unsigned char>(time[k])) != 0
                      : pattern[k] == '+' ? time[k] == '+' || time[k] == '-'
                                          : time[k] == pattern[k];
    if (!fits) return false;
  }
  return true;
}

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
  // The journals too, but for the times and the ends only zalto launch sees.
  auto withoutTimes = [](const std::string& journal) {
    std::vector<std::string> lines;
    for (const std::string& line : outputLines(journal)) {
      if (line.find("\tend\t") != std::string::npos) continue;
      lines.push_back(line.substr(line.find('\t') + 1));
    }
    return lines;
  };
  EXPECT_EQ(withoutTimes(bytesOf(twin.root / "ZALTO.LOG")),
            withoutTimes(bytesOf(root / "ZALTO.LOG")));
  EXPECT_EQ(withoutTimes(bytesOf(root / "ZALTO.LOG")).size(), 5u);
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

TEST_F(Journal, CommandLineMistakes) {
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"launch", "1", "1"},
           {"launch", "1", "1", "--"},
           {"launch", "0", "1", "--", "true"},
           {"launch", "100", "1", "--", "true"},
           {"launch", "1", "x", "--", "true"},
           {"launch", "1", "--", "true"},
           {"recent", "--limit", "0"},
           {"recent", "--format", "xml"},
           {"recent", "--", "true"},
           {"journal"},
       }) {
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
  EXPECT_EQ(recent().size(), 0u);
  for (const char* subcommand : {"launch", "journal", "recent"}) {
    EXPECT_EQ(zalto({subcommand, "--help"}).status, 0) << subcommand;
  }
}

// --- zalto report from the journal ------------------------------------------------

// Launches through ZALTOM and through zalto launch, on both nodes: ALICE
// SMITH on node 1 plays doors 1, 1 and 3, BOB JONES on node 2 doors 2 and
// 1; the two launches by zalto launch end after a second in the door.
TEST_F(Journal, ReportByCallerAndByDoorFromRealLaunches) {
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("02", "2").status, 0);
  ASSERT_EQ(launchDoor("1", "3", "sleep 1").status, 0);
  ASSERT_EQ(launchDoor("2", "1", "sleep 1").status, 0);

  const nlohmann::json byCaller = reportJson(*this, {"--by", "caller"});
  EXPECT_EQ(byCaller["source"], "journal");
  EXPECT_EQ(byCaller["total_launches"], 5);
  const nlohmann::json& callers = byCaller["callers"];
  ASSERT_EQ(callers.size(), 2u) << callers.dump();
  EXPECT_EQ(callers[0]["caller"], "ALICE SMITH");
  EXPECT_EQ(callers[0]["launches"], 3);
  EXPECT_EQ(callers[0]["doors"], 2);
  EXPECT_EQ(callers[1]["caller"], "BOB JONES");
  EXPECT_EQ(callers[1]["launches"], 2);
  EXPECT_EQ(callers[1]["doors"], 2);
  for (const auto& caller : callers) {
    EXPECT_GE(caller["seconds_total"].get<long long>(), 1) << caller.dump();
    EXPECT_TRUE(isJournalTime(caller["last_time"])) << caller.dump();
    EXPECT_EQ(caller["last_time"].get<std::string>().substr(0, 10), todayIso());
  }

  // Door 1's callers: two launches of ALICE's by ZALTOM, no time known.
  const nlohmann::json doorOne = reportJson(*this, {"--by", "caller", "--door", "1"});
  ASSERT_EQ(doorOne["callers"].size(), 2u) << doorOne.dump();
  EXPECT_EQ(doorOne["total_launches"], 3);
  EXPECT_EQ(doorOne["callers"][0]["caller"], "ALICE SMITH");
  EXPECT_EQ(doorOne["callers"][0]["launches"], 2);
  EXPECT_EQ(doorOne["callers"][0]["doors"], 1);
  EXPECT_TRUE(doorOne["callers"][0]["seconds_total"].is_null());
  EXPECT_EQ(doorOne["callers"][1]["caller"], "BOB JONES");
  EXPECT_EQ(doorOne["callers"][1]["launches"], 1);
  EXPECT_EQ(reportJson(*this, {"--by", "caller", "--top", "1"})["callers"].size(), 1u);

  // The doors: the statistics' counts, the journal's time and callers.
  const nlohmann::json doors = reportJson(*this, {});
  EXPECT_EQ(doors["source"], "statistics");
  EXPECT_EQ(doorLaunches(doors), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {3, 1}}));
  EXPECT_EQ(doors["total_launches"], 5);
  EXPECT_EQ(doors["doors"][0]["callers"], 2);
  EXPECT_GE(doors["doors"][0]["seconds_total"].get<long long>(), 1);
  EXPECT_EQ(doors["doors"][0]["seconds_longest"], doors["doors"][0]["seconds_total"]);
  EXPECT_EQ(doors["doors"][1]["callers"], 1);
  EXPECT_TRUE(doors["doors"][1]["seconds_total"].is_null());
  EXPECT_GE(doors["doors"][2]["seconds_total"].get<long long>(), 1);

  const std::vector<std::string> table = outputLines(zalto({"report", "--by", "caller"}).out);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].find("Launches in the journal ZALTO.LOG, since the reset at " + todayIso()),
            0u)
      << table[0];
  EXPECT_EQ(table[1], "Caller       Launches  Doors  In doors  Last launch");
  EXPECT_EQ(table[2].find("ALICE SMITH         3      2     0 min  " + todayIso() + " "), 0u)
      << table[2];
}

// The figures count from the last reset, as the statistics do: the
// launch before ZAINITM's second run, and its end, are history.
TEST_F(Journal, TimeInTheDoorsSinceTheLastReset) {
  ASSERT_EQ(launch("01", "1").status, 0);
  appendJournal(root, journalEnd(1, 1, 999));
  ASSERT_EQ(runProgram(kInitializer, {}, root).status, 0);
  ASSERT_EQ(launch("01", "1").status, 0);
  appendJournal(root, journalEnd(1, 1, 300));
  ASSERT_EQ(launch("02", "1").status, 0);
  ASSERT_EQ(launch("01", "2").status, 0);
  // Each end belongs to the latest launch of its node and door.
  appendJournal(root, journalEnd(2, 1, 120) + journalEnd(1, 2, 60));
  ASSERT_EQ(launch("01", "1").status, 0);

  const nlohmann::json report = reportJson(*this, {});
  const std::vector<std::string> journal = outputLines(bytesOf(root / "ZALTO.LOG"));
  std::vector<std::string> resets;
  for (const std::string& line : journal) {
    if (line.find("\treset\t") != std::string::npos) resets.push_back(line.substr(0, 25));
  }
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(report["since"], resets[1]);
  // The launches the journal counts are those the statistics count.
  EXPECT_EQ(report["total_launches"], 4);
  EXPECT_EQ(doorLaunches(report), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {3, 0}}));
  struct Expected {
    nlohmann::json total;
    nlohmann::json longest;
    int callers;
  };
  const std::vector<Expected> expected = {{420, 300, 2}, {60, 60, 1}, {nullptr, nullptr, 0}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(report["doors"][k]["seconds_total"], expected[k].total);
    EXPECT_EQ(report["doors"][k]["seconds_longest"], expected[k].longest);
    EXPECT_EQ(report["doors"][k]["callers"], expected[k].callers);
  }
  // The table says it in minutes.
  const std::vector<std::string> table = outputLines(zalto({"report"}, {"LC_ALL=C"}).out);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[1],
            "Door  Name       Launches  Last caller  Date        In door  Longest  Callers  Share");
  EXPECT_NE(table[2].find("    7 min    5 min        2  75.0%  ####################"),
            std::string::npos)
      << table[2];
  EXPECT_NE(table[4].find("Trivia            0                                 -        -        0"
                          "   0.0%"),
            std::string::npos)
      << table[4];
}

// A platform whose clock says noon of 24 December 2026, an hour ahead of UTC.
class ChristmasEvePlatform : public LinuxPlatform {
 public:
  ChristmasEvePlatform() : LinuxPlatform(0, nullptr) {}
  CalendarDate today() override { return CalendarDate{2026, 12, 24}; }
  LocalTime localTime() override {
    LocalTime time;
    time.date = today();
    time.utcOffsetMinutes = 60;
    return time;
  }
};

// Windows of days, counted by the tool's own parts on that platform.
class ReportWindow : public Journal {
 protected:
  void SetUp() override {
    Journal::SetUp();
    // A week and a day before, a week before (the day before the window
    // of --days 7 opens), its first moment, and today.
    writeFile(root / "ZALTO.LOG",
              std::string("#zalto-journal\t1\n") + "2026-12-01T08:00:00+01:00\treset\t\t\n" +
                  journalLaunch("2026-12-16T10:00:00+01:00", 1, 1, "Chess", "ANN") +
                  journalLaunch("2026-12-17T23:59:59+01:00", 1, 2, "Word Hunt", "ANN") +
                  journalLaunch("2026-12-18T00:00:00+01:00", 2, 2, "Word Hunt", "BOB") +
                  journalLaunch("2026-12-24T09:00:00+01:00", 2, 1, "Chess", "BOB") +
                  journalLaunch("2026-12-24T10:00:00+01:00", 1, 1, "Chess", "CAROL"));
  }

  Outcome report(const std::vector<std::string>& options) {
    std::vector<std::string> words = {"zalto", "--dir", root.string(), "report"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words) argv.push_back(word.data());
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ParsedCommandLine parsed = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    const fs::path before = fs::current_path();
    if (parsed.options) {
      ChristmasEvePlatform platform;
      outcome.status = runSubcommand(*parsed.options, platform, "");
    } else {
      outcome.status = parsed.exitStatus;
    }
    std::fflush(stdout);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    fs::current_path(before);
    return outcome;
  }

  nlohmann::json json(std::vector<std::string> options) {
    options.insert(options.end(), {"--format", "json"});
    const Outcome reported = report(options);
    EXPECT_EQ(reported.status, 0) << reported.err;
    return nlohmann::json::parse(reported.out);
  }
};

TEST_F(ReportWindow, DaysCountOnlyTheirWindow) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> launches;
    std::string firstDay;
    std::string lastDay;
  };
  const std::vector<Case> cases = {
      {{"--days", "7"}, {{1, 2}, {2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "8"}, {{1, 2}, {2, 2}, {3, 0}}, "2026-12-17", "2026-12-24"},
      {{"--days", "9"}, {{1, 3}, {2, 2}, {3, 0}}, "2026-12-16", "2026-12-24"},
      {{"--days", "1"}, {{1, 2}, {2, 0}, {3, 0}}, "2026-12-24", "2026-12-24"},
      {{"--since", "2026-12-17", "--until", "2026-12-18"},
       {{1, 0}, {2, 2}, {3, 0}},
       "2026-12-17",
       "2026-12-18"},
      {{"--days", "7", "--sort", "launches"}, {{1, 2}, {2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "7", "--exclude", "1"}, {{2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "7", "--hide-unplayed"}, {{1, 2}, {2, 1}}, "2026-12-18", "2026-12-24"},
      // A window that holds no launch is an empty view, not a mistake.
      {{"--since", "2027-01-01"}, {{1, 0}, {2, 0}, {3, 0}}, "2027-01-01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    EXPECT_EQ(shown["source"], "journal");
    EXPECT_EQ(shown["since"], "2026-12-01T08:00:00+01:00");
    EXPECT_EQ(doorLaunches(shown), c.launches);
    int total = 0;
    for (const auto& door : c.launches) total += door.second;
    EXPECT_EQ(shown["total_launches"], total);
    EXPECT_EQ(shown["first_day"], c.firstDay);
    EXPECT_EQ(shown["last_day"], c.lastDay.empty() ? nlohmann::json() : nlohmann::json(c.lastDay));
  }

  const nlohmann::json week = json({"--days", "7"});
  EXPECT_EQ(week["doors"][0]["last_caller"], "CAROL");
  EXPECT_EQ(week["doors"][0]["last_date"], "12-24-2026");
  EXPECT_EQ(week["doors"][0]["last_date_iso"], "2026-12-24");
  EXPECT_EQ(week["doors"][0]["callers"], 2);
  EXPECT_EQ(week["doors"][0]["name"], "Chess");
  EXPECT_TRUE(week["doors"][2]["last_caller"].is_null());

  // Every day of the window, for a chart.
  const nlohmann::json days = json({"--by", "day", "--days", "7"})["days"];
  ASSERT_EQ(days.size(), 7u) << days.dump();
  EXPECT_EQ(days[0],
            nlohmann::json::parse(R"({"day": "2026-12-18", "launches": 1, "callers": 1})"));
  EXPECT_EQ(days[3]["launches"], 0);
  EXPECT_EQ(days[6],
            nlohmann::json::parse(R"({"day": "2026-12-24", "launches": 2, "callers": 2})"));
  EXPECT_TRUE(json({"--by", "day", "--since", "2027-01-01"})["days"].empty());

  const nlohmann::json callers = json({"--by", "caller", "--days", "7"})["callers"];
  ASSERT_EQ(callers.size(), 2u);
  EXPECT_EQ(callers[0]["caller"], "BOB");
  EXPECT_EQ(callers[0]["launches"], 2);
  EXPECT_EQ(callers[1]["caller"], "CAROL");
  EXPECT_TRUE(callers[1]["seconds_total"].is_null());
  EXPECT_TRUE(json({"--by", "caller", "--since", "2027-01-01"})["callers"].empty());

  // The table names its source and window; the CSV has the journal's columns.
  const Outcome table = report({"--days", "7"});
  EXPECT_TRUE(
      table.out.starts_with("Launches in the journal ZALTO.LOG, 2026-12-18 to 2026-12-24\n"))
      << table.out;
  const std::vector<std::vector<std::string>> csv =
      csvRecords(report({"--days", "7", "--format", "csv"}).out);
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0], (std::vector<std::string>{"door", "name", "launches", "last_caller",
                                              "last_date", "last_date_iso", "seconds_total",
                                              "seconds_longest", "callers"}));
  EXPECT_EQ(csv[1], (std::vector<std::string>{"1", "Chess", "2", "CAROL", "12-24-2026",
                                              "2026-12-24", "", "", "2"}));
}

// Each key a view has orders it; one it has not is refused (exit 2, with
// the keys it has, as the command line's own test shows).
TEST_F(ReportWindow, EachViewSortsByItsOwnKeys) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> order;  // the callers, or the days with a launch
  };
  const std::vector<Case> cases = {
      {{"--by", "caller"}, {"ANN", "BOB", "CAROL"}},
      {{"--by", "caller", "--sort", "launches"}, {"ANN", "BOB", "CAROL"}},
      {{"--by", "caller", "--sort", "date"}, {"CAROL", "BOB", "ANN"}},
      {{"--by", "caller", "--sort", "name", "--top", "2"}, {"ANN", "BOB"}},
      {{"--by", "day"}, {"2026-12-16", "2026-12-17", "2026-12-18", "2026-12-24"}},
      {{"--by", "day", "--sort", "date"}, {"2026-12-24", "2026-12-18", "2026-12-17", "2026-12-16"}},
      {{"--by", "day", "--sort", "launches", "--top", "1"}, {"2026-12-24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    std::vector<std::string> order;
    for (const auto& row : shown.contains("callers") ? shown["callers"] : shown["days"]) {
      if (row.contains("caller")) order.push_back(row["caller"]);
      if (row.contains("day") && row["launches"] != 0) order.push_back(row["day"]);
    }
    EXPECT_EQ(order, c.order);
  }
  for (const auto& [view, key] : std::vector<std::pair<std::string, std::string>>{
           {"caller", "door"}, {"day", "door"}, {"day", "name"}}) {
    const Outcome refused = report({"--by", view, "--sort", key});
    EXPECT_EQ(refused.status, 2) << view << " " << key;
    EXPECT_EQ(refused.out, "");
  }
}

// The callers' and the days' tables in ISO unless the stored form is
// asked for.
TEST_F(ReportWindow, TheJournalsDatesInEitherForm) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"--by", "day", "--days", "2"}, {"2026-12-23", "2026-12-24"}},
      {{"--by", "day", "--days", "2", "--date-format", "iso"}, {"2026-12-23", "2026-12-24"}},
      {{"--by", "day", "--days", "2", "--date-format", "us"}, {"12-23-2026", "12-24-2026"}},
      {{"--by", "caller", "--top", "1", "--sort", "date"}, {"2026-12-24 10:00"}},
      {{"--by", "caller", "--top", "1", "--sort", "date", "--date-format", "us"},
       {"12-24-2026 10:00"}},
  };
  for (const auto& [options, dates] : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    const Outcome reported = report(options);
    EXPECT_EQ(reported.status, 0) << reported.err;
    // The line that says what is counted stays in ISO.
    EXPECT_TRUE(reported.out.starts_with("Launches in the journal ZALTO.LOG")) << reported.out;
    const std::vector<std::string> lines = outputLines(reported.out);
    ASSERT_EQ(lines.size(), dates.size() + 2) << reported.out;
    for (std::size_t k = 0; k < dates.size(); ++k) {
      EXPECT_NE(lines[k + 2].find(dates[k]), std::string::npos) << lines[k + 2];
    }
  }
}

// Days counted back from the clock's 24 December, alone and beside days of
// the calendar.
TEST_F(ReportWindow, DaysCountedBackFromToday) {
  struct Case {
    std::vector<std::string> options;
    std::string firstDay;  // "" for an open end
    std::string lastDay;
    long long launches;
  };
  const std::vector<Case> cases = {
      {{"--since", "today"}, "2026-12-24", "", 2},
      {{"--since", "yesterday"}, "2026-12-23", "", 2},
      {{"--since", "1 day ago"}, "2026-12-23", "", 2},
      {{"--since", "7 days ago"}, "2026-12-17", "", 4},
      {{"--since", "1 week ago", "--until", "yesterday"}, "2026-12-17", "2026-12-23", 2},
      {{"--since", " 2  Weeks AGO "}, "2026-12-10", "", 5},
      {{"--since", "2026-12-16", "--until", "0 days ago"}, "2026-12-16", "2026-12-24", 5},
      {{"--until", "8 days ago"}, "", "2026-12-16", 1},
      {{"--since", "yesterday", "--until", "yesterday"}, "2026-12-23", "2026-12-23", 0},
      // The farthest back: ten years of 365 days, two leap days and eight more.
      {{"--since", "3660 days ago"}, "2016-12-16", "", 5},
  };
  const auto dayOrNull = [](const std::string& day) {
    return day.empty() ? nlohmann::json() : nlohmann::json(day);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    EXPECT_EQ(shown["first_day"], dayOrNull(c.firstDay));
    EXPECT_EQ(shown["last_day"], dayOrNull(c.lastDay));
    EXPECT_EQ(shown["total_launches"], c.launches);
  }
  // Known to be backwards only once today is: refused before any file is
  // read, in one line.
  for (const auto& [options, message] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--since", "yesterday", "--until", "2 days ago"},
            "zalto: --since yesterday (2026-12-23) must be no later than --until 2 days ago "
            "(2026-12-22)\n"},
           {{"--since", "2026-12-24", "--until", "1 week ago"},
            "zalto: --since 2026-12-24 must be no later than --until 1 week ago (2026-12-17)\n"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    fs::rename(root / "ZALTO.STA", root / "stats.bak");
    const Outcome refused = report(options);
    fs::rename(root / "stats.bak", root / "ZALTO.STA");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, message);
  }
}

TEST_F(ReportWindow, MistakesAreRefused) {
  struct Case {
    std::vector<std::string> options;
    std::string words;  // of the message
  };
  const std::vector<Case> cases = {
      {{"--days", "0"}, "--days"},
      {{"--days", "-1"}, "--days"},
      {{"--days", "seven"}, "--days"},
      {{"--since", "2026-02-30"}, "2026-02-30"},
      {{"--until", "24.12.2026"}, "24.12.2026"},
      {{"--since", "2026-12-24", "--until", "2026-12-01"},
       "no later than --until 2026-12-01, not '2026-12-24'"},
      {{"--days", "7", "--since", "2026-12-01"}, "--since"},
      {{"--by", "week"}, "week"},
      {{"--door", "0"}, "--door must be a number from 1 to 16383"},
      {{"--exclude", "1,x"}, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const Outcome refused = report(c.options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(c.words), std::string::npos) << refused.err;
  }
  // Doors the board does not have, found once the statistics are read.
  for (const auto& [options, message] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--door", "4", "--by", "caller"}, "zalto: --door 4: no such door, ZALTO.STA has 3\n"},
           {{"--exclude", "2,9"}, "zalto: --exclude 9: no such door, ZALTO.STA has 3\n"}}) {
    const Outcome refused = report(options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, message);
  }
}

// A journal of garbage is an empty view and a line that says so; no
// journal at all, when the view needs one, is a failure that says what
// to do.
TEST_F(ReportWindow, WithoutAJournalToRead) {
  writeFile(root / "ZALTO.LOG", "#zalto-journal\t1\nnothing\there\n\x01\x02\nlaunch 1 2\n");
  const Outcome garbage = report({"--by", "caller", "--format", "json"});
  EXPECT_EQ(garbage.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(garbage.out)["callers"].empty());
  EXPECT_EQ(garbage.err,
            "zalto: ZALTO.LOG: 3 lines cannot be read and are left out; zalto check tells more\n");

  fs::remove(root / "ZALTO.LOG");
  const Outcome missing = report({"--days", "7"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.find("zalto: ZALTO.LOG: not found (failure 53"), 0u) << missing.err;
  EXPECT_NE(missing.err.find("zalto journal start"), std::string::npos) << missing.err;
  // The statistics alone need none.
  EXPECT_EQ(report({}).status, 0);

  // A journal larger than the tool reads: the statistics go on without
  // it, a view of the journal cannot.
  writeFile(root / "ZALTO.LOG", "");
  fs::resize_file(root / "ZALTO.LOG", (std::uintmax_t{4} << 30) + 1);
  const Outcome statistics = report({"--format", "json"});
  EXPECT_EQ(statistics.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(statistics.out)["doors"][0]["callers"].is_null());
  EXPECT_EQ(statistics.err.find("zalto: ZALTO.LOG: 4294967297 bytes"), 0u) << statistics.err;
  EXPECT_TRUE(statistics.err.ends_with("; the report goes on without it\n")) << statistics.err;
  const Outcome callers = report({"--by", "caller"});
  EXPECT_EQ(callers.status, 1);
  EXPECT_EQ(callers.out, "");
  EXPECT_TRUE(callers.err.ends_with("; not read\n")) << callers.err;
}

}  // namespace

// --- zalto check and the launch journal -------------------------------------------

namespace {

void appendToFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// A launch line as a run writes it.
std::string launchLine(const std::string& time, int node, int door, const std::string& name) {
  return time + "\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" + name +
         "\tALICE SMITH\n";
}

}  // namespace

// Every case starts from ZAINITM's tree, whose journal holds its reset;
// `expected` are the journal's findings, each a label and words of it.
TEST_F(ToolTree, CheckReadsTheJournalAndComparesItWithTheCounts) {
  struct Expected {
    std::string label;
    std::string words;
  };
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> prepare;
    std::vector<Expected> expected;
  };
  const auto launched = [](ToolTree& t, int times) {
    for (int k = 0; k < times; ++k) ASSERT_EQ(t.launch("01", "2").status, 0);
  };
  // Eight lines no reader can take, one after another from line 3.
  const std::string garbage =
      std::string("2026-12-24T1") + '\0' + ":00:00+01:00\tlaunch\t1\t1\tChess\tANN\n" +
      std::string(1'000'000, 'x') + "\n" +
      "2026-12-24T10:00:00+01:00\tcrashed\t1\t1\tChess\tANN\n" +
      "2026-12-24T10:00:00\tlaunch\t1\t1\tChess\tANN\n" + "launch\t1\t1\n" + "\t\t\t\t\t\n" +
      "2026-12-24T10:00:00+01:00\tend\t1\t1\tlong\t0\n" + "2026-12-24T10:00:00+01:00\tlaunch\n";
  const std::vector<Case> cases = {
      {"no journal",
       [](ToolTree& t) { fs::remove(t.root / "ZALTO.LOG"); },
       {{"note",
         "off: no journal of launches is kept; zalto journal start, run as the user who runs the "
         "programs, turns it on"}}},
      {"a clean journal after ZAINITM and launches",
       [&](ToolTree& t) {
         launched(t, 2);
         ASSERT_EQ(t.launch("02", "3").status, 0);
       },
       {{"ok", "3 launches since its last reset, the statistics count 3: the same"}}},
      {"a torn last line",
       [&](ToolTree& t) {
         launched(t, 1);
         appendToFile(t.root / "ZALTO.LOG", "2026-12-24T10:00:00+01:00\tlaunch\t1\t2\tWor");
       },
       {{"warning", "the last line has no line end: a run was killed while it wrote it"},
        {"ok", "1 launch since its last reset, the statistics count 1: the same"}}},
      // The launch ends the fragment and marks it as cut short: it is left
      // out, and no unreadable line.
      {"a torn last line, ended by the next launch",
       [&](ToolTree& t) {
         appendToFile(t.root / "ZALTO.LOG", "2026-12-24T10:00:00+01:00\tlaunch\t1\t2\tWor");
         launched(t, 1);
       },
       {{"warning",
         "1 line was cut short by a run killed while it wrote, as the note after it says, and is "
         "left out: line 3"},
        {"ok", "1 launch since its last reset, the statistics count 1: the same"}}},
      {"garbage: NUL bytes, a line of 1 MB, broken times and fields; an unknown event skipped",
       [&](ToolTree& t) {
         appendToFile(t.root / "ZALTO.LOG", garbage);
         launched(t, 2);
       },
       {{"warning", "7 lines cannot be read and are left out: line 3, 4, 6, 7, 8 and 2 more"},
        {"ok", "2 launches since its last reset, the statistics count 2: the same"}}},
      {"times out of order are read as they stand",
       [&](ToolTree& t) {
         launched(t, 1);
         appendToFile(t.root / "ZALTO.LOG",
                      launchLine("1999-01-01T00:00:00-05:00", 2, 3, "Trivia"));
       },
       {{"note",
         "1 launch is counted that cannot be checked against ZALTO.STA: written by an earlier "
         "build, without the door's count, or before such a line: line 4"},
        {"warning",
         "2 launches since its last reset, the statistics count 1: a run was stopped between "
         "its journal line and the statistics (a crash or a kill)"}}},
      {"a journal started after launches",
       [&](ToolTree& t) {
         fs::remove(t.root / "ZALTO.LOG");
         launched(t, 3);
         writeFile(t.root / "ZALTO.LOG", "#zalto-journal\t1\n");
         launched(t, 1);
       },
       {{"warning",
         "1 launch (it holds no reset), the statistics count 4: launches before the journal "
         "started"}}},
      {"a killed run's line and a failed cut-back, each left out by the count after it",
       [&](ToolTree& t) {
         launched(t, 3);
         const std::string time = "2026-12-24T10:00:00+01:00\t";
         writeFile(t.root / "ZALTO.LOG", "#zalto-journal\t2\n" + time + "reset\t\t\t3\n" + time +
                                             "launch\t1\t2\tWord Hunt\tANN\t1\n" + time +
                                             "launch\t1\t2\tWord Hunt\tANN\t2\n" + time +
                                             "launch\t1\t2\tWord Hunt\tANN\t2\n" + time +
                                             "launch\t2\t2\tWord Hunt\tBOB\t3\n" + time +
                                             "failed\t2\t2\t25\t0001:0006\n" + time +
                                             "launch\t2\t2\tWord Hunt\tBOB\t3\n");
       },
       {{"warning",
         "1 launch the statistics never counted is left out of every view: its run was stopped "
         "(a crash or a kill) before ZALTO.STA took its count: line 4 (door 2 on node 1, "
         "2026-12-24 10:00, the door's next launch has the same count)"},
        {"warning",
         "1 launch the statistics never counted is left out of every view: its run failed and "
         "could not take its line back (the failed line after it says why): line 6 (door 2 on "
         "node 2"},
        {"ok", "3 launches since its last reset, the statistics count 3: the same"}}},
      {"a reset that did not take effect, a torn line and a line nothing can check",
       [&](ToolTree& t) {
         launched(t, 3);
         ASSERT_EQ(t.launch("01", "3").status, 0);
         const std::string time = "2026-12-24T10:00:00+01:00\t";
         writeFile(t.root / "ZALTO.LOG",
                   "#zalto-journal\t2\n" + time + "reset\t\t\t3\n" + time +
                       "launch\t1\t2\tWord Hunt\tANN\t1\n" + time +
                       "launch\t1\t2\tWord Hunt\tANN\t2\n" + time + "reset\t\t\t3\n" + time +
                       "launch\t1\t2\tWord Hunt\tANN\t3\n" + time +
                       "launch\t1\t1\tChess\tALICE SM\n#torn\tthe line above was cut short\n" +
                       launchLine("2026-12-24T10:00:00+01:00", 1, 3, "Trivia"));
       },
       {{"warning",
         "1 line was cut short by a run killed while it wrote, as the note after it says, and is "
         "left out: line 7"},
        {"warning", "1 reset line is no reset: the counts after it go on from before it"},
        {"note",
         "1 launch is counted that cannot be checked against ZALTO.STA: written by an earlier "
         "build, without the door's count, or before such a line: line 9"},
        {"ok", "4 launches since its last reset, the statistics count 4: the same"}}},
      {"a launch taken out of the journal by hand",
       [&](ToolTree& t) {
         const std::string before = bytesOf(t.root / "ZALTO.LOG");
         launched(t, 1);
         writeFile(t.root / "ZALTO.LOG", before);
       },
       {{"warning",
         "0 launches since its last reset, the statistics count 1: the counts were changed "
         "outside the programs"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.prepare(*this);
    const auto before = treeState(root);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(treeState(root), before) << "the check changed the tree";
    std::vector<std::string> found;
    for (const char* label : {"ok", "note", "warning", "problem"}) {
      for (const std::string& line : findingsOf(checked.out, label, "ZALTO.LOG")) {
        found.push_back(line);
      }
    }
    ASSERT_EQ(found.size(), c.expected.size()) << checked.out;
    for (const Expected& expected : c.expected) {
      const bool there = std::any_of(found.begin(), found.end(), [&](const std::string& line) {
        return line.starts_with(expected.label) && line.find(expected.words) != std::string::npos;
      });
      EXPECT_TRUE(there) << expected.label << " " << expected.words << "\n" << checked.out;
    }
  }
}

// A journal a launch cannot append to stops every launch, and the check
// names the launch's failure; one too large to read is not read.
TEST_F(ToolTree, CheckNamesAJournalThatStopsLaunches) {
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::string words;
    int failure;  // of the check's finding and of a launch; 0: a launch goes on
  };
  const std::vector<Case> cases = {
      {"a directory",
       [](ToolTree& t) {
         fs::remove(t.root / "ZALTO.LOG");
         fs::create_directory(t.root / "ZALTO.LOG");
       },
       "cannot be appended to", 75},
      {"a byte larger than the bound",
       [](ToolTree& t) { fs::resize_file(t.root / "ZALTO.LOG", (std::uintmax_t{4} << 30) + 1); },
       "4294967297 bytes, more than the tool reads of a launch journal: at most 4294967296 bytes; "
       "not "
       "read",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    const std::vector<std::string> found = findingsOf(checked.out, "problem", "ZALTO.LOG");
    ASSERT_EQ(found.size(), 1u) << checked.out;
    EXPECT_NE(found[0].find(c.words), std::string::npos) << found[0];
    if (c.failure != 0) {
      EXPECT_NE(found[0].find("(failure " + std::to_string(c.failure) + ", "), std::string::npos)
          << found[0];
    }
    // The check goes on past the journal.
    EXPECT_EQ(findingsOf(checked.out, "ok", "ZALTO.LCK").size(), 1u) << checked.out;
    EXPECT_EQ(launch("01", "1").status, c.failure);
  }
  // A journal root may not write either: the kernel refuses it to root
  // too when it is immutable.
  TearDown();
  SetUp();
  const fs::path journal = root / "ZALTO.LOG";
  if (!setImmutable(journal.string())) {
    GTEST_SKIP() << immutableFlagRefusal(journal.string());
  }
  immutable.push_back(journal);
  const Outcome checked = zalto({"check"});
  const std::vector<std::string> found = findingsOf(checked.out, "problem", "ZALTO.LOG");
  ASSERT_EQ(found.size(), 1u) << checked.out;
  const int failure = launch("01", "1").status;
  EXPECT_NE(failure, 0);
  EXPECT_NE(found[0].find("(failure " + std::to_string(failure) + ", "), std::string::npos)
      << found[0];
}

// --- Folders shared by several machines ---------------------------------------

namespace {

// What a mountinfo line says of where the run lock reaches.
TEST(SharedMounts, WhereLocksStayOnThisMachine) {
  const std::string fuse =
      "a FUSE file system: whether it carries locks to other machines cannot be seen, and most "
      "keep them on each machine";
  const struct {
    const char* what;
    const char* line;
    std::string reason;  // empty where the locks reach the server
  } cases[] = {
      {"NFS nolock",
       "36 25 0:40 / /srv/bbs rw,relatime - nfs server:/export/bbs "
       "rw,vers=3,nolock,proto=tcp",
       "mounted nolock"},
      {"NFS local_lock=all",
       "36 25 0:40 / /srv/bbs rw,relatime - nfs server:/export/bbs rw,vers=3,local_lock=all",
       "mounted local_lock=all"},
      {"NFS local_lock=posix", "36 25 0:40 / /srv/bbs rw - nfs4 server:/bbs rw,local_lock=posix",
       "mounted local_lock=posix"},
      {"NFS local_lock=none",
       "36 25 0:40 / /srv/bbs rw,relatime - nfs server:/export/bbs rw,vers=3,local_lock=none", ""},
      {"NFSv4", "36 25 0:40 / /srv/bbs rw,relatime shared:1 - nfs4 server:/bbs rw,vers=4.2", ""},
      {"NFS nolock last, after optional fields",
       "36 25 0:40 / /srv/bbs rw shared:1 master:2 - nfs server:/bbs rw,vers=3,nolock",
       "mounted nolock"},
      {"SMB nobrl", "36 25 0:40 / /srv/bbs rw - cifs //server/bbs rw,vers=3.0,nobrl",
       "mounted nobrl"},
      {"SMB nobrl among the mount's own options",
       "36 25 0:40 / /srv/bbs rw,nobrl - cifs //server/bbs rw,vers=3.0", "mounted nobrl"},
      {"SMB 3 nobrl", "36 25 0:40 / /srv/bbs rw - smb3 //server/bbs rw,nobrl", "mounted nobrl"},
      {"SMB with byte-range locks", "36 25 0:40 / /srv/bbs rw - cifs //server/bbs rw,vers=3.0", ""},
      // Options are whole: a value that spells one is none.
      {"SMB with nobrl only in a value",
       "36 25 0:40 / /srv/bbs rw - cifs //server/bbs rw,username=nobrl,vers=3.0", ""},
      {"ext4", "36 25 8:1 / /srv/bbs rw,relatime - ext4 /dev/sda1 rw", ""},
      {"ext4 with an option named as NFS's", "36 25 8:1 / /srv/bbs rw - ext4 /dev/sda1 rw,nolock",
       ""},
      {"tmpfs", "36 25 0:30 / /srv/bbs rw - tmpfs tmpfs rw,size=100k", ""},
      {"sshfs", "36 25 0:41 / /srv/bbs rw - fuse.sshfs bbs@server:/bbs rw,user_id=0", fuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MountEntry> mounts = mountsOf(std::string(c.line) + "\n");
    ASSERT_EQ(mounts.size(), 1u);
    const std::optional<MountEntry> mount = mountHolding(mounts, "/srv/bbs/doorstat");
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(localLockReason(*mount).value_or(""), c.reason);
  }
}

// The mount of a path is the longest mount point above it, the later of
// two on one point; escaped blanks are read back.
TEST(SharedMounts, TheMountAFolderLiesOn) {
  const std::vector<MountEntry> mounts = mountsOf(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:40 / /srv rw - nfs server:/srv rw,nolock\n"
      "3 2 0:41 / /srv/my\\040board rw - tmpfs tmpfs rw\n"
      "4 2 0:42 / /srv/my\\040board rw - cifs //s/b rw,nobrl\n"
      "not a mount line\n");
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mountHolding(mounts, "/home/bbs")->type, "ext4");
  EXPECT_EQ(mountHolding(mounts, "/srv/doorstat")->type, "nfs");
  EXPECT_EQ(mountHolding(mounts, "/srv/my board/doorstat")->type, "cifs");
  EXPECT_EQ(mountHolding(mounts, "/srv/my boards")->type, "nfs");
}

}  // namespace

// One folder mounted twice with bindfs, a FUSE file system, as two
// machines whose locks stay on each would see it: zalto check warns
// through either mount, not through the folder itself.
TEST_F(ToolTree, CheckWarnsOfAMountWhoseLocksStayOnThisMachine) {
  if (std::system("command -v bindfs >/dev/null && command -v fusermount3 >/dev/null") != 0) {
    GTEST_SKIP() << "bindfs and fuse3 are not installed";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  const fs::path mounts =
      fs::path(root).parent_path() / (fs::path(root).filename().string() + "-mounts");
  std::vector<fs::path> mounted;
  for (const char* name : {"one", "two"}) {
    const fs::path point = mounts / name;
    fs::create_directories(point);
    if (std::system(
            ("bindfs '" + root.string() + "' '" + point.string() + "' 2>/dev/null").c_str()) != 0) {
      for (const fs::path& done : mounted) {
        EXPECT_EQ(std::system(("fusermount3 -u '" + done.string() + "'").c_str()), 0);
      }
      fs::remove_all(mounts);
      GTEST_SKIP() << "bindfs could not mount here";
    }
    mounted.push_back(point);
  }
  const auto sharedFolderWarnings = [this](const fs::path& folder) {
    const Outcome checked = zalto({"check", "--format", "json", "--dir", folder.string()});
    std::size_t warnings = 0;
    const nlohmann::json json = nlohmann::json::parse(checked.out);
    for (const auto& finding : json["findings"]) {
      if (finding["subject"] == "statistics folder" && finding["severity"] == "warning" &&
          finding["text"].get<std::string>().find("launches from other machines sharing this "
                                                  "folder are lost") != std::string::npos) {
        ++warnings;
      }
    }
    return warnings;
  };
  for (const fs::path& point : mounted) EXPECT_EQ(sharedFolderWarnings(point), 1u) << point;
  EXPECT_EQ(sharedFolderWarnings(root), 0u);
  const Outcome lines = zalto({"check", "--dir", mounted[0].string()});
  EXPECT_NE(lines.out.find("warning statistics folder: "), std::string::npos) << lines.out;
  for (const fs::path& point : mounted) {
    EXPECT_EQ(std::system(("fusermount3 -u '" + point.string() + "'").c_str()), 0);
  }
  fs::remove_all(mounts);
}
