// zalto check run on boards the real programs made: the problems it names
// with the failure the next launch would meet, its advice by who owns the
// board, what the menus will show, the doors inserted or removed, the
// board's nodes, its quiet form for monitoring, the journal against the
// counts, and folders whose locks stay on this machine.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/tool/tool_board.h"
#include "tool/base/displaycodes.h"
#include "tool/check/mounts.h"
#include "tool/check/namealignment.h"

namespace fs = std::filesystem;

namespace {

// --- zalto check ----------------------------------------------------------------

TEST_F(ToolTree, CheckPassesOnAGoodTreeAndChangesNothing) {
  // The snapshot is taken before the first command, so that it also covers report and show, which
  // run further down against the same tree.
  const auto before = treeState(root);
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.err, "");
  // A good tree yields findings too, but of the labels ok and note alone; a problem or a warning
  // here would mean that the check complains of what the programs themselves made.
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
  // The summary is the last line of the output. It lists the nodes that would launch, here both
  // nodes the tree has drop files for.
  EXPECT_TRUE(outputLines(checked.out).back().ends_with("a launch on node 1, 2 would succeed"))
      << checked.out;

  // With --dir from anywhere else, and the other read-only sub-commands:
  // nothing in the tree changes, not even a time.
  EXPECT_EQ(runProgram(kTool, {"--dir", root.string(), "check"}, "/").out, checked.out);
  EXPECT_EQ(zalto({"report", "--format", "json"}).status, 0);
  EXPECT_EQ(zalto({"show"}).status, 0);
  // Compared before the two launches below, because a launch adds to the statistics and would hide
  // a change made by the read-only commands.
  EXPECT_EQ(treeState(root), before);
  // And the launches the check promised succeed.
  EXPECT_EQ(launch("01", "1").status, 0);
  // Node 2 with door 3 differs from the launch before it in both numbers, so the promise is tried
  // for both nodes the summary names.
  EXPECT_EQ(launch("02", "3").status, 0);
}

// Each problem a launch meets is named by the check with the failure the
// launch then ends with, and the launch ends with just that failure.
TEST_F(ToolTree, CheckNamesEachProblemWithTheFailureOfTheLaunch) {
  // A case holds a function that damages the tree, not a damaged tree: it gets the fixture as an
  // argument and reads its paths when it is called, after SetUp has built the tree for that case.
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::string subject;
    std::string words;  // in the finding
    int failure;
    // Damage to node 2's drop file leaves node 1 working, so that case must launch as node 02 to
    // meet the failure; the other cases keep the default.
    std::string node = "01";  // the node of the launch that shows it
  };
  // The failure number follows the kind of damage: in these cases a missing file gives 53, a
  // missing directory 76, and a file whose lines run out before the reader is done 62. A
  // maintainer who adds a case has to give the number the recorder really ends with, since the
  // same value is compared with the finding and with the exit status.
  const std::vector<Case> cases = {
      {"no settings file", [](ToolTree& t) { fs::remove(t.root / "ZALTOM.CFG"); }, "ZALTOM.CFG",
       "not found", 53},
      {"settings with Linux line ends",
       [](ToolTree& t) {
         // The layout of the settings is visible here: a note, the host root, the door count, then
         // one name a line. The content is right and the line ends alone are wrong, yet the launch
         // ends with 62, as it does for a file with too few lines.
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
         // A record is four lines. The first one here is whole and the second stops after its
         // user, which is what makes this a cut inside a record and not a shorter file of whole
         // records.
         writeFile(t.root / "ZALTO.STA",
                   statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") + "Word Hunt\r\nBOB\r\n");
       },
       "ZALTO.STA", "inside a record", 62},
      {"a statistics file with Linux line ends",
       [](ToolTree& t) { writeFile(t.root / "ZALTO.STA", "Chess\nANN\n03-30-1995\n 5 \n"); },
       "ZALTO.STA", "LF alone", 62},
      {"a link as the lock file",
       [](ToolTree& t) {
         // The link leads to a file that exists, so opening it would work. What the check and the
         // launch refuse is therefore the link itself and not a missing target.
         fs::remove(t.root / "ZALTO.LCK");
         writeFile(t.root / "elsewhere", "");
         fs::create_symlink(t.root / "elsewhere", t.root / "ZALTO.LCK");
       },
       "ZALTO.LCK", "symbolic link", 75},
  };
  // The framework calls SetUp once before the test and TearDown once after it. Calling both by
  // hand at the top of the loop gives each case a new tree, and leaves the last one for the
  // framework to take down. TearDown has to come first, or the old tree would be replaced without
  // being cleared away.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    // Taken after the damage is done, so that a difference later on can come from the check alone.
    const auto before = treeState(root);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 1) << checked.out;
    const std::vector<std::string> found = findingsOf(checked.out, "problem", c.subject);
    // An ASSERT and not an EXPECT, because the lines below read found[0]. Just one problem is
    // wanted for the subject: the same damage reported twice fails the case as well.
    ASSERT_EQ(found.size(), 1u) << checked.out;
    EXPECT_NE(found[0].find(c.words), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("(failure " + std::to_string(c.failure) + ", "), std::string::npos)
        << found[0];
    EXPECT_EQ(treeState(root), before) << "the check changed the tree";
    // The launch comes last since it may write to the tree. Its exit status is the BASIC failure
    // number itself, so it can be compared with the number in the finding.
    EXPECT_EQ(launch(c.node, "1").status, c.failure);
  }
}

// Root may write any directory that is only closed by its mode, so the
// refusal is reached by the immutable flag there.
TEST_F(ToolTree, CheckNamesADisplayDirectoryTheUserMayNotWrite) {
  // The mode bits of a directory do not stop root, so root gets the immutable flag instead. Not
  // every file system takes that flag, and where it is refused the test is skipped and not failed.
  if (geteuid() == 0) {
    if (!setImmutable(display.string())) {
      GTEST_SKIP() << immutableFlagRefusal(display.string());
    }
    // Entries of an immutable directory cannot be removed until the flag is cleared, so the path
    // is entered in the fixture's list before anything below can leave the test early.
    immutable.push_back(display);
  } else {
    // The owner's write bit alone is taken away: the directory can still be entered and listed, so
    // the finding must be about writing and not about a directory that cannot be found.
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
  // Skipped for other users on two grounds: giving a link to another user takes root's rights, and
  // the rule about the settings is applied to runs of root alone.
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can make a link of another user, and the "
                    "settings rule holds for runs of root";
  constexpr uid_t kOtherUser = 4343;
  // The folder put elsewhere, and a link of another user in its place.
  const auto linkOfAnother = [](const fs::path& folder) {
    // The folder is moved to a sibling name, so the link that takes its place leads to the
    // complete original. A program that followed the link would find all it needs, which leaves
    // the owner of the link as the one thing to refuse.
    const fs::path moved = folder.parent_path() / "moved-away";
    fs::rename(folder, moved);
    fs::create_symlink(moved, folder);
    // lchown changes the link itself; chown would follow it and change the folder behind it. A
    // failed ASSERT leaves this lambda and not the test, but it still marks the test as failed.
    ASSERT_EQ(lchown(folder.c_str(), kOtherUser, kOtherUser), 0);
  };
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::string subject;
    std::string words;
  };
  // The first three cases put a link of user 4343 on the way to a folder. The last two make the
  // settings changeable by someone other than root: mode 02775 lets the group write the folder
  // that holds them, and the chown hands over the file itself. The findings of these two stand
  // under the settings file, even where the folder is the cause.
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
    // The five refusals share one failure number, so the words of the finding are what tells them
    // apart; the launch can confirm only the number.
    EXPECT_EQ(launch("01", "1").status, 75);
  }
}

namespace {

// The problem found with a subject, from the JSON of a check; null when
// there is none.
nlohmann::json jsonProblemOf(const std::string& checkJson, const std::string& subject) {
  // Output that is not JSON makes parse throw, which fails the test that called. The loop returns
  // the first problem of the subject and looks no further, so a caller that must know there is
  // just one has to count for itself.
  const nlohmann::json checked = nlohmann::json::parse(checkJson);
  for (const auto& finding : checked["findings"]) {
    if (finding["severity"] == "problem" && finding["subject"] == subject) return finding;
  }
  // The null pointer becomes a JSON null. Callers ask is_null() before they read a field of the
  // result.
  return nullptr;
}

// The text with every "{R}" in it put as `folder`.
std::string withFolder(std::string text, const std::string& folder) {
  // The search goes on behind the inserted folder, so a folder name that held the mark itself
  // would not be expanded again and the loop still ends. For "cd {R} && {R}" and "/b" the first
  // mark is at 3, the search resumes at 5 and finds the second at 9.
  for (std::size_t at = text.find("{R}"); at != std::string::npos; at = text.find("{R}", at)) {
    text.replace(at, 3, folder);
    at += folder.size();
  }
  return text;
}

// Gives the folder and everything in it to the user, as the README gives
// a board to its user.
void giveTree(const fs::path& top, const Identity& owner) {
  // The iterator below yields what is in the folder but not the folder itself, so the top is given
  // away first. lchown keeps a symbolic link in the tree from passing the change on to a target
  // that may lie elsewhere.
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

// An empty result tells the callers to skip: the texts they compare hold the name of the one user
// and the bare number of the other, and neither would come out right on a system that has these
// users set up differently.
std::optional<OtherUsers> otherUsers() {
  constexpr uid_t kNamed = 65534;
  constexpr uid_t kNameless = 4343;
  const passwd* named = getpwuid(kNamed);
  if (named == nullptr) return std::nullopt;
  // Taken before the next look, which reuses the entry.
  OtherUsers users{named->pw_name, Identity{kNamed, named->pw_gid}, Identity{kNameless, kNameless}};
  // User 4343 must have no entry, since the findings are expected to call that user by number.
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
  // The wording matters beyond the comparison: the part behind the first ": " is run as a shell
  // command further down. The later colon in "chown root:" belongs to that command, where it
  // stands for root's own group.
  const std::string rootsAlone =
      "Make the file and its folder root's alone, as a board run by root needs: chown root: "
      "{R}/ZALTOM.CFG {R} && chmod go-w {R}/ZALTOM.CFG {R}";
  // How the advice is put to the test: by running the programs as the user it names, by running
  // its command as root, or not at all, where the text alone is compared. The underscore in the
  // last name is needed because "not" is a reserved word in C++.
  enum class Follow { asTheUserNamed, asRoot, not_ };
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> give;
    // Where a cause ends in a semicolon, the comparison also proves that nothing further is given
    // as a cause; the text behind it is left open.
    std::string cause;  // how the finding's text starts
    std::string advice;
    Follow follow;
    Identity named{0, 0};  // the user the advice names
  };
  // The two facts that decide the advice are who owns the folder and who owns the settings. A
  // folder given away names its owner. A folder of root's leads to root's alone when just one
  // thing is amiss, the file's owner or the folder's mode. When both are amiss, the folder is
  // taken as shared and the owner of the settings is named, as in the last case.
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
         // Each of these two changes appears alone in a case above and there gives the advice to
         // make things root's. Together they must give the other advice, so the pair tests the
         // combination and not the single facts.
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
    // The null is ruled out before the fields are read, so a check that finds no problem fails
    // here with its whole output shown.
    ASSERT_FALSE(finding.is_null()) << checked.out;
    EXPECT_EQ(finding["failure"], 75);
    EXPECT_TRUE(finding["text"].get<std::string>().starts_with(withFolder(c.cause, root)))
        << finding["text"];
    // Compared whole, since an operator may paste it into a shell: a changed blank or a lost quote
    // around '#4343' would make it another command.
    EXPECT_EQ(finding["advice"], withFolder(c.advice, root));
    if (c.follow == Follow::asRoot) {
      // find gives the first ": ", the one that ends the explanation, and + 2 steps over it. What
      // is left starts with "chown root:" and runs to the end of the advice, with the folder
      // already filled in. The check and the launch that follow then have to pass as root.
      const std::string advice = finding["advice"];
      ASSERT_EQ(std::system(advice.substr(advice.find(": ") + 2).c_str()), 0) << advice;
      EXPECT_EQ(zalto({"check"}).status, 0);
      EXPECT_EQ(launch("01", "1").status, 0);
    } else if (c.follow == Follow::asTheUserNamed) {
      // The three programs run on one tree as the named user, and what the first writes the later
      // ones must be able to use. The check comes last, so it also judges the files that the
      // initializer and the recorder have just left behind.
      for (const auto& [program, arguments] :
           std::vector<std::pair<std::string, std::vector<std::string>>>{
               {kInitializer, {}}, {kRecorder, {"01", "1"}}, {kTool, {"check"}}}) {
        ProgramRun run = toolRun(program, arguments, root, {});
        // The identity is set on the prepared run before it starts. Without it the program would
        // run as root, and the case would prove nothing about the user the advice names.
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
  // The order of these steps sets the scene. The initializer runs as root and leaves a journal,
  // the journal is removed, and the tree is given away last, so that the files root has just made
  // become the user's too.
  ASSERT_EQ(runProgram(kInitializer, {}, root).status, 0);
  fs::remove(root / "ZALTO.LOG");
  giveTree(root, users->named);
  const Outcome refused = zalto({"journal", "start"});
  EXPECT_EQ(refused.status, 1);
  // The whole message is compared, with the user's name in four places, because it is the only
  // guide the operator gets: nothing has been written at this point.
  EXPECT_EQ(refused.err, "zalto: the statistics folder belongs to " + users->namedUserName +
                             ", and a ZALTO.LOG made by root would be root's, refusing every "
                             "launch of " +
                             users->namedUserName + "; ZALTO.LOG is not made. Run it as " +
                             users->namedUserName + ": sudo -u " + users->namedUserName +
                             " zalto journal start\n");
  // The status of the name itself is asked for, so a link left under the journal's name would
  // count as something made even if it led nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "ZALTO.LOG")));

  // The journal has to be started before the launch. A launch on a board without a journal
  // succeeds as well, but keeps no line of it, and the search below would find nothing.
  for (const auto& [program, arguments] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{kTool, {"journal", "start"}},
                                                                     {kRecorder, {"01", "1"}}}) {
    ProgramRun run = toolRun(program, arguments, root, {});
    run.identity = users->named;
    const Outcome ran = runProgram(run);
    EXPECT_EQ(ran.status, 0) << program << "\n" << ran.out << ran.err;
  }
  // The two fields after the event are the node and the door, here 1 and 1 from the arguments "01"
  // and "1". The leading zero is not kept in the journal.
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
  // Runs a command in the statistics folder as the board's user. The search path is switched on
  // because one of the commands is plain cp, given without its folder.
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
    // Called after the advised command has been run. It captures the fixture by reference, so it
    // works on the tree SetUp has built for its own case.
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
         // The test itself runs as root, so the file it writes is root's and is handed over first.
         // The copy is then made as the board's user: a copy by root would succeed whoever owned
         // the new folder, while this one proves that the folder takes that user's files. The
         // launch on node 2 then reads the copied drop file.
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
    // The host folder alone goes back to root, and what is below it stays the user's. The board's
    // user therefore cannot make DISP there, so a folder made by root must also be given to that
    // user to be of use. Done before giveTree, this line would have no effect.
    ASSERT_EQ(chown(host.c_str(), 0, 0), 0);
    fs::remove_all(root / c.missing);
    std::vector<std::string> arguments = c.check;
    // The options go behind the case's own arguments and the program in front of them, which makes
    // for example: the tool, check, --nodes, 2, --format, json.
    arguments.insert(arguments.end(), {"--format", "json"});
    arguments.insert(arguments.begin(), kTool);
    const Outcome checked = asBoardUser(arguments);
    const nlohmann::json finding = jsonProblemOf(checked.out, c.subject);
    ASSERT_FALSE(finding.is_null()) << checked.out;
    const std::string advice = finding["advice"];
    const std::size_t start = advice.find(c.before);
    ASSERT_NE(start, std::string::npos) << advice;
    // Cuts the command out of the sentence around it. In "x is made (mkdir a), or leave" the lead
    // "is made (" starts at 2 and is 9 long, and the tail starts at 18, so 18 - 2 - 9 = 7
    // characters are taken from 11 on: "mkdir a". An empty tail means that the command runs to the
    // end of the advice.
    const std::string command = advice.substr(
        start + c.before.size(),
        c.after.empty() ? std::string::npos : advice.find(c.after) - start - c.before.size());
    // Run by the test process and so as root, the way an operator would follow it, while the check
    // that gave the advice ran as the board's user.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    c.use();
  }
}

// What works but may not be what the operator wants: warned of, and the
// check still passes. The recorder then does what the warning says.
TEST_F(ToolTree, CheckWarnsOfDoorsThatStartAfreshAndOtherSurprises) {
  // Five records are stored and four doors configured below. Position decides what a door keeps:
  // Orbit is fourth in both lists and stays, though a door before it was inserted and another
  // removed. Word Hunt moves from 2 to 3 and loses its record, and Gone is fifth, past the last
  // door.
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") +
                                    statisticsRecord("Word Hunt", "BOB", "03-31-1995", " 7 ") +
                                    statisticsRecord("Trivia", "CY", "03-29-1995", " 9 ") +
                                    statisticsRecord("Orbit", "DI", "03-28-1995", " 2 ") +
                                    statisticsRecord("Gone", "EL", "03-27-1995", " 1 "));
  // Chess spelled in another case, a door inserted before Word Hunt with a
  // name too long for the menus, Orbit kept, Gone dropped from the end.
  writeSettings({"chess", "Darts and Other Pub Games Deluxe", "Word Hunt", "Orbit"});
  // The folders the nodes use have no leading zero, as in NODE1, so this one looks like node 7's
  // but is read by no node. Node 3's folder on the next line has the right name and lacks its drop
  // file.
  fs::create_directories(host / "WCWORK" / "NODE07");
  fs::create_directories(nodeFolder(3));
  // The test holds the run lock itself while the check runs, which is what draws the last warning
  // in the list. It is let go right afterwards, so that the launch further down does not meet a
  // held lock.
  const int lock = holdRunLock(root / "ZALTO.LCK");
  const Outcome checked = zalto({"check"});
  close(lock);
  EXPECT_EQ(checked.status, 0) << checked.out;
  // The subjects repeat: door 2 and ZALTO.STA each have two warnings with different words. The
  // long name appears once in full, where the insertion is told, and once cut to its first 25
  // characters, which is what the menus show of it.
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
  // Several lines may carry the same subject, so it is enough that one of them holds the words.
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
  // Four doors of four lines each; with the record of Gone still there it would be 20. The count
  // is the last line of a record, so door k has it at index 4k - 1: 3 for door 1, 11 for door 3
  // and 15 for door 4.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[3], " 1 ");   // chess started afresh, then counted
  EXPECT_EQ(lines[11], " 0 ");  // so did Word Hunt, now door 3
  EXPECT_EQ(lines[15], " 2 ");  // Orbit kept its count
}

// The three cases share one tree, which works because a launch on it does not disturb the next
// case. They differ in how the written name is matched with the folder on the disk: as it stands,
// without regard to letter case, and by its 8.3 form.
TEST_F(ToolTree, CheckTellsWhereTheHostRootLeadsAndByWhichRule) {
  struct Case {
    std::string hostFolder;  // the host's folder as it is on the disk
    std::string written;     // the host root in ZALTOM.CFG, after the statistics folder
    std::string rules;
  };
  // In the last case the first eight letters of LongHostDirectory and the three after them, in
  // capitals, make LONGHOST.DIR. The empty rule of the first case means that the finding ends
  // right after the folder, since the newline is part of the text looked for.
  const std::vector<Case> cases = {
      {"HOST", "\\HOST", ""},
      {"HOST", "\\host", " (host found HOST ignoring letter case)"},
      {"LONGHOST.DIR", "/LongHostDirectory",
       " (LongHostDirectory found LONGHOST.DIR by its 8.3 form)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The first two cases find HOST in place and rename nothing; the third moves it. The rename
    // must come before the next line, because it still needs the old value of host.
    if (!fs::exists(root / c.hostFolder)) fs::rename(host, root / c.hostFolder);
    host = root / c.hostFolder;
    // A drive prefix and backslashes, as a settings file from DOS has them.
    std::string written = "C:" + root.string() + c.written;
    // The slashes of the statistics folder are turned as well as those of the case, so the
    // settings hold one spelling throughout. The finding has to quote that spelling and give the
    // real folder beside it.
    std::replace(written.begin(), written.end(), '/', '\\');
    writeSettingsWith(written, "1", {"Chess"});
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("ok      host root: \"" + written + "\" leads to " + host.string() +
                               c.rules + "\n"),
              std::string::npos)
        << checked.out;
    // The recorder resolves the same written path on its own; a launch that succeeds shows that it
    // comes to a folder it can use, as the check said.
    EXPECT_EQ(launch("01", "1").status, 0);
  }
}

TEST_F(ToolTree, CheckShowsTheCallerAsTheMenuWill) {
  // The at signs and the escape byte become blanks and the result is cut to 17 characters. Counted
  // out: "EVE " is 4, the blank, "0C" and a blank make 8, "ESC" and its blank 12, one more blank
  // 13, and "LONG" ends at 17.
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
  // The user is the second line of a record. The recorder stored the very text the check
  // announced, blanks included.
  EXPECT_EQ(linesOf(bytesOf(root / "ZALTO.STA"))[1], "EVE  0C ESC  LONG");
}

// --- What the menus will show ---------------------------------------------------

// The columns a screen gives a line: one for each UTF-8 character.
std::size_t screenColumns(const std::string& line) {
  // A UTF-8 character has one byte that is not of the form 10xxxxxx, so counting those bytes
  // counts characters. A bar (E2 94 82) followed by an A is four bytes and gives 2. The cast keeps
  // bytes above 7F from being taken as negative numbers before the mask.
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// The screen columns at which a line has any of the frame's upright bars
// and tees.
std::vector<std::size_t> barColumns(const std::string& line) {
  // Seven frame characters are looked for, written as their UTF-8 bytes. They are the ones with an
  // upright stroke that can stand over or under a column edge, so the rule line with its tees can
  // be compared with a door's row.
  const std::vector<std::string> bars = {"\xE2\x94\x82", "\xE2\x94\x9C", "\xE2\x94\xAC",
                                         "\xE2\x94\xA4", "\xE2\x94\xB4", "\xE2\x94\x94",
                                         "\xE2\x94\x98"};
  std::vector<std::size_t> columns;
  for (std::size_t k = 0; k < line.size(); ++k) {
    for (const std::string& bar : bars) {
      // The offset k counts bytes, so it is turned into a screen column by counting the characters
      // before it. For a bar, "ab" and a bar the second bar is at byte 5 and gives column 3. Near
      // the end of the line compare takes a shorter piece, which then simply differs.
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
  // Returns the lines and not a yes or no, so that callers can ask for exactly one and notice a
  // warning that is given twice.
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
  // Doors 1 and 3 hold 5 and 9 launches, so the file sums to 14 plus door 2's count. The totals
  // given to journalBehind come from this: 7 makes 21, 10000 makes 10014, 9999 makes 10013.
  // Whoever changes a count here has to change those totals with it.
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
    // The notes on how to start the recorder are recognised by their words and not by the label
    // alone, since a note on anything else has to be reported as a finding.
    const bool nodeNote = line.starts_with("note    node ") &&
                          line.find(": the host starts the recorder in ") != std::string::npos;
    // The summary is known by starting with a digit. The cast is needed because isdigit is
    // undefined for negative values, which a byte above 7F would be as a plain char.
    const bool summary = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0;
    if (!line.starts_with("ok") && !nodeNote && !summary) {
      found.push_back(line);
    }
  }
  return found;
}

// The journal's warning when the statistics were stored behind its back.
std::string journalBehind(int counted) {
  // Stands in the expected findings wherever a case writes the statistics itself: the journal then
  // holds a reset and no launch, while the file counts some.
  return "warning ZALTO.LOG: 0 launches since its last reset, the statistics count " +
         std::to_string(counted) +
         ": the counts were changed outside the programs, or the journal was put back from an "
         "older copy";
}

std::string renamedDoor(int door, const std::string& name, const std::string& stored) {
  // This wording fits a record with no launches. Where there are some, the warning goes on to say
  // how many are lost, as the rename in a later test shows with 7.
  return "warning door " + std::to_string(door) + ": \"" + name + "\" is stored as \"" + stored +
         "\": renamed, it starts afresh at the next launch. Keep door names and their order as "
         "they were and add new doors at the end, or accept the fresh start";
}

// The warning on door 2's last date "date" that is no date.
std::string noDate(const std::string& date, const std::string& more = "") {
  // The extra text goes between the statement and the advice. It is used for a date of the wrong
  // length, which also moves the bars of its row.
  return "warning ZALTO.STA: the last date of door 2 \"" + date +
         "\" is no date of the form MM-DD-YYYY: the menus show it as it stands and zalto report "
         "sorts it last" +
         more +
         ". Write the date as MM-DD-YYYY in ZALTO.STA under zalto lock, or leave it: the door's "
         "next launch writes today's";
}

std::string controlBytes(const std::string& bytes, const std::string& visible) {
  // The first argument is the phrase with the byte names and codes, singular or plural as the case
  // needs; the second is the name with each control byte spelled out between angle brackets.
  return "warning door 2: the name holds " + bytes +
         ", which a caller's terminal acts on rather than shows (ESC begins a terminal command, "
         "BS, TAB, CR and LF move the cursor), so its row may move, change colour or break; the "
         "name with control bytes made visible: \"" +
         visible + "\". Take them out of the name in ZALTOM.CFG (its statistics then start afresh)";
}

std::string countColumn(const std::string& row, const std::string& wraps = "") {
  // The extra text is for rows of more than 80 columns. A row of exactly 80 is wider than the
  // frame but still fits the screen, so it is warned of without a word on wrapping.
  return "warning DISP: the count column of 8 columns holds counts up to 9999: the row of door 2 "
         "(" +
         row +
         ") is wider than the frame of 79 columns, and its right bar stands past the frame's" +
         wraps +
         ". The count column holds four digits: keep the counts with zalto report --format csv "
         "and start them afresh with ZAINITM, or accept the wider rows";
}

// The note for the step just before the fault: at 9999 the row still fits, and one more launch
// brings the fifth digit.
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
  // Both constants are indexes into the shown lines, counted from 0: the rule is at 4, door 1 at 5
  // and door 2 at 6. A change in the height of the heading moves them together.
  constexpr std::size_t kDoor2 = 6;
  using Menu = std::function<void(const std::string& bytes, const std::vector<std::string>&)>;
  // The words pin down the exact warning, while the mark is a shorter piece that stands for the
  // whole kind. The damaged tree must have one finding with each. The tree just short of the fault
  // must have none with the mark, which also catches a warning of this kind that has other numbers
  // in it.
  struct Case {
    std::string what;
    std::function<void(ToolTree&)> spoil;
    std::function<void(ToolTree&)> nearMiss;  // just short of the fault
    std::string subject;
    std::string words;                   // in the warning
    std::string mark;                    // in this kind of warning alone
    std::vector<std::string> found;      // every finding beyond a fresh tree's
    std::vector<std::string> nearFound;  // those just short of the fault
    // May be empty: the cases on calendar dates leave it so, and the loop then launches without
    // looking at the menu.
    Menu menu;                           // what the recorder's DOORS.BBS then shows
    // The count of 9999 is the one case that changes the last two fields. Its finding is a note,
    // and door 2 itself has to be launched for the announced 10000 to appear.
    std::string label = "warning";
    std::string door = "1";  // launched before the menu is looked at
  };
  const std::string menuCodes =
      ". Take the codes out of the name in ZALTOM.CFG (its statistics then "
      "start afresh)";
  // The code is four characters that take up room when the row is laid out and vanish on the
  // screen, so what follows the name stands 4 columns to the left. Two cases on large counts use
  // this same text.
  const std::string wordHuntCode =
      "warning door 2: the name \"Word @0C@Hunt\" holds the display code @0C@, which the host "
      "acts on rather than shows: the row shows \"Word Hunt\", and its bars and columns after the "
      "name stand 4 columns left of the frame's" +
      menuCodes;
  // The findings of 18 or 19 doors in place of the three stored.
  const auto doorsBeyondThree = [](int count) {
    // The tree has three stored doors, so the first three new names each meet a record of another
    // name, and from door 4 on there is no record at all: one warning each for three doors, then
    // notes.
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
  // With 18 doors the menu is 24 lines and just fits the screen; the nineteenth makes 25. The
  // warning comes after the findings of the single doors, and the comparison of the whole list
  // depends on that order.
  nineteenDoors.push_back(
      "warning DISP: with 19 doors the menus are 25 lines tall, more than the 24 rows of a "
      "caller's screen: the title and the heading scroll away before the last door is shown. "
      "Keep to 18 doors, or let the host show DOORS.BBS a page at a time");
  // A date of door 2 a calendar lacks, and the one just short of it.
  const auto lackingDate = [](const std::string& what, const std::string& date,
                              const std::string& near) {
    // The lambdas copy the texts, because they run long after this function has returned and its
    // parameters are gone. Both trees have the same count of 7, so the date is all that differs
    // between them.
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
  // Each entry is a fault and its nearest harmless neighbour, which together mark the border the
  // check draws: 9999 against 10000, 17 characters against 20, 7Eh against 7Fh. A new entry needs
  // the complete list of findings for both sides, the journal's included if it writes the
  // statistics itself.
  const std::vector<Case> cases = {
      {"two colour codes in a name",
       [](ToolTree& t) {
         // Two codes of four characters each vanish from the row, which gives the 8 columns in the
         // warning. The name also differs from the stored one, so the rename is found as well.
         t.writeSettings({"Chess", "@0C@Word @0E@Hunt", "Trivia"});
       },
       [](ToolTree& t) {
         // Neither piece is a code: G is no hexadecimal digit, and after @0E the closing at sign
         // does not follow at once. They are shown as they stand and the bars stay where they are.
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
         // The frame is measured on the rule and the row on door 2's line of the same menu, so the
         // test needs no fixed column numbers.
         const std::vector<std::size_t> frame = barColumns(shown[kRule]);
         const std::vector<std::size_t> row = barColumns(shown[kDoor2]);
         ASSERT_EQ(row.size(), 5u) << shown[kDoor2];
         // Starts at 1 because the left bar stands before the name and does not move. The other
         // four, behind the name, must each be 8 columns short of the frame.
         for (std::size_t k = 1; k < row.size(); ++k) EXPECT_EQ(row[k] + 8, frame[k]) << k;
       }},
      {"a clear code in a name",
       [](ToolTree& t) {
         // @CLS@ is five characters, hence 5 columns. Unlike a colour it also wipes what has been
         // shown so far, which the warning adds.
         t.writeSettings({"Chess", "Word Hunt@CLS@", "Trivia"});
       },
       [](ToolTree& t) {
         // Without the closing at sign it is plain text, and the rename is all that is found.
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
         // The recorder writes the code as it is; acting on it is left to the host, so the bytes
         // of the file are looked at and not the rendered lines.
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
         // Two control bytes in one name test the plural wording. They appear in two forms: the
         // rename shows the screen symbol for each, the other warning its name in angle brackets.
         t.writeSettings({"Chess", "Word\tHunt\x07", "Trivia"});
       },
       [](ToolTree& t) {
         // The name stored in the fresh tree, so there is no rename either and the list of
         // findings is empty.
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
         // The tilde is 7Eh, the byte just below DEL and the last that can be printed in ASCII.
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
         // 19 doors and 6 lines of title, heading and frame make the 25 the warning speaks of.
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
         // Door 1 is the one launched, so door 2's count is still 10000 when the menu is written.
         // Its fifth digit widens the row from 79 to 80 and pushes the right bar one column out,
         // while the last line of the frame keeps its 79.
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
         // Six digits are two more than the column holds: 79 + 2 = 81, one past the screen's 80.
         EXPECT_EQ(screenColumns(shown[kDoor2]), 81u) << shown[kDoor2];
       }},
      {"a count of 10000 and a code in the name",
       [](ToolTree& t) {
         // The settings and the stored record must have the same name, code included. Otherwise
         // the door would start afresh and its large count would not be shown at all.
         t.writeSettings({"Chess", "Word @0C@Hunt", "Trivia"});
         storeThreeDoors(t, "03-31-1995", " 10000 ", "BOB", "Word @0C@Hunt");
       },
       [](ToolTree& t) {
         t.writeSettings({"Chess", "Word @0C@Hunt", "Trivia"});
         // 9998 and not 9999, because 9999 would bring the note on the next launch, which has the
         // same subject.
         storeThreeDoors(t, "03-31-1995", " 9998 ", "BOB", "Word @0C@Hunt");
       },
       "DISP",
       "the row of door 2 (10000 launches, 76 columns wide)",
       "count column",
       {wordHuntCode, countColumn("10000 launches, 76 columns wide"), journalBehind(10014)},
       {wordHuntCode, journalBehind(10012)},
       [](const std::string&, const std::vector<std::string>& shown) {
         // The two effects add up: 80 columns for the five digits, less 4 for the code that is not
         // shown, make 76. The row is narrower than the frame and is still warned of, since its
         // right bar is out of place.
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
         // Door 2 is launched here, which turns its 9999 into 10000, and the row then has the
         // width the note foretold.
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
         // The menus write a stored caller whole: 20 characters in a column of 17 make the row 79
         // + 3 = 82 wide. The neighbouring case has exactly 17 and stays within the frame.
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
         // The date reaches the menu unchanged. It has the usual ten characters, so the bars do
         // not move and the warning says nothing of them.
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
         // "3-4-2026" is 8 characters where 10 are expected, so the row is 79 - 2 = 77 columns
         // wide.
         EXPECT_EQ(screenColumns(shown[kDoor2]), 77u) << shown[kDoor2];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.spoil(*this);
    const Outcome spoilt = zalto({"check"});
    // Warnings and notes leave the status at 0; the findings are what tells the two trees apart,
    // not the exit code.
    EXPECT_EQ(spoilt.status, 0) << spoilt.out;
    EXPECT_EQ(findingsWith(spoilt.out, c.label, c.subject, c.words).size(), 1u) << spoilt.out;
    EXPECT_EQ(findingsWith(spoilt.out, c.label, c.subject, c.mark).size(), 1u) << spoilt.out;
    // The full list in its order is compared, so a finding nobody expected fails the case even if
    // the wanted one is there.
    EXPECT_EQ(findingsBeyondAFreshTree(spoilt.out), c.found);
    // The menu is read after this launch because the launch writes it. If the launch fails the
    // test stops here, and no older menu is judged in its place.
    ASSERT_EQ(launch("01", c.door).status, 0);
    if (c.menu) {
      const std::string menu = bytesOf(display / "DOORS.BBS");
      c.menu(menu, shownMenu(menu));
    }

    // The launch has changed the tree, so the harmless neighbour gets one of its own and is not
    // tried on top of the damage.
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
    // The least number of steps is the length of both lists less twice the longest run of names
    // they share in order. For A B C D E and A X B D E F the shared run is A B D E, so 5 + 6 - 8 =
    // 3. A renamed door counts as 2, one removal and one insertion.
    std::size_t changes;  // names removed and inserted, the fewest there are
  };
  // Names that occur twice are the hard case: A A B A and A B A A share A B A, so two steps are
  // enough, but the names must be paired by position and not by a look-up of the name. "B" against
  // "b" shows that letter case counts here.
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
    // The limit of 50 is far above what these short lists need, so it plays no part until the last
    // two lines of the test.
    const std::optional<std::vector<AlignedName>> aligned = alignedNames(c.first, c.second, 50);
    ASSERT_TRUE(aligned.has_value());
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t changes = 0;
    for (const AlignedName& name : *aligned) {
      // An inserted name has no place in the first list, and a removed one has none in the second,
      // so each number is checked only where it means something. Raising the counter inside the
      // comparison makes the numbers run 1, 2, 3 without gaps or repeats.
      if (name.step != NameStep::inserted) {
        EXPECT_EQ(name.first, ++first);
      }
      if (name.step != NameStep::removed) {
        EXPECT_EQ(name.second, ++second);
      }
      if (name.step == NameStep::same) {
        // The numbers count from 1, hence the - 1 to reach the names.
        EXPECT_EQ(c.first[name.first - 1], c.second[name.second - 1]);
      } else {
        ++changes;
      }
    }
    // Reaching the full length of both lists proves that no name was left out at the end; the
    // comparisons inside the loop cannot see that.
    EXPECT_EQ(first, c.first.size());
    EXPECT_EQ(second, c.second.size());
    EXPECT_EQ(changes, c.changes);
  }
  // Beyond the limit the lists are not aligned at all.
  EXPECT_FALSE(alignedNames({"A", "B", "C"}, {"X", "Y", "Z"}, 5).has_value());
  // The lists share no name, so 3 removals and 3 insertions are needed. A limit of 6 allows
  // exactly 6 steps, and the 5 above is one too few.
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
    // Counts both the launches dropped with a removed door and those of doors that start afresh
    // because they have moved.
    float lost;  // the launches the next launch loses
  };
  // The counts differ from door to door, so a sum shows which doors are in it: 7 + 9 + 2 = 18 is
  // the doors after Chess, 7 + 9 = 16 leaves Orbit out.
  const std::vector<Stored> four = {
      {"Chess", " 5 "}, {"Word Hunt", " 7 "}, {"Trivia", " 9 "}, {"Orbit", " 2 "}};
  // Two lists of 450 doors that share no name: too far apart to align.
  std::vector<Stored> old;
  std::vector<std::string> renamed;
  // With no name in common an alignment would take 450 removals and 450 insertions. The check then
  // gives one finding for the whole list, with the sum of 450 records of one launch each.
  for (int k = 1; k <= 450; ++k) {
    old.push_back({"Old " + std::to_string(k), " 1 "});
    renamed.push_back("New " + std::to_string(k));
  }
  // A worked case: with Word Hunt removed, its own 7 launches are dropped, and Trivia and Orbit
  // move up one place and lose 9 + 2 = 11 more, 18 in all. Where a door is inserted and a later
  // one removed, the doors behind both are back in their old places, so Orbit keeps its record and
  // the loss is 16.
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
    // Only warnings on doors and on the statistics file are counted. The statistics are written by
    // the test, so the journal has a warning of its own, which is left out here because its
    // subject is another file.
    for (const char* subject : {"door", "ZALTO.STA"}) {
      for (const std::string& line : outputLines(checked.out)) {
        if (!line.starts_with(std::string("warning ") + subject)) continue;
        ++warnings;
        // A shift that costs nothing must not speak of a loss of 0 launches. The blank before the
        // 0 keeps numbers such as 10 from matching.
        EXPECT_EQ(line.find(" 0 launches"), std::string::npos) << line;
      }
    }
    // Together with the loop below this ties the findings down: their number is right and the
    // words of each are found exactly once.
    EXPECT_EQ(warnings, c.findings.size()) << checked.out;
    for (const auto& [subject, words] : c.findings) {
      EXPECT_EQ(findingsWith(checked.out, "warning", subject, words).size(), 1u)
          << subject << ": " << words << "\n"
          << checked.out;
    }

    ASSERT_EQ(launch("01", "1").status, 0);
    // The launch itself adds 1, which has to be set against the loss. With one door inserted, 23
    // launches are stored; afterwards Chess has 6 and the others 0, so 23 + 1 - 6 = 18.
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
    // Empty words turn the case round: it then passes if the label and subject have no finding at
    // all.
    std::string words;  // "" for no finding of the subject with the label
    std::string node;   // the launch that shows it, "" for none
    int failure = 0;
  };
  // The drop file moves with the folder, so node 3 is complete and the one thing out of order is
  // the gap at 2.
  const auto moveNode2To3 = [](ToolTree& t) { fs::rename(t.nodeFolder(2), t.nodeFolder(3)); };
  // A single number names the nodes from 1 up to it, and a range names its two ends and what lies
  // between. Naming a node raises what is missing there from a warning with status 0 to a problem
  // with status 1. The launch fails the same way in either case, as the two cases of the missing
  // drop file show with 53.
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
    // Without a node there is no launch to compare, and the case ends with the check's own output.
    if (c.node.empty()) continue;
    const Outcome launched = launch(c.node, "1");
    EXPECT_EQ(launched.status, c.failure);
    // The report of the launch has to give the address the finding gave, so an operator can match
    // the one with the other. It is looked for in both output streams together.
    EXPECT_NE(launchReport(launched).find("at address 0001:0003"), std::string::npos)
        << launchReport(launched);
  }
  // Out of range, running backwards, no number, half a range, three numbers and nothing at all.
  // Such arguments end with status 2, which sets them apart from the 1 of a board with problems,
  // and the check writes no findings.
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
  // Door 2 gets two faults at once, a date that is none and a count that is too wide. The settings
  // on the next line decide whether the menus will show them.
  storeThreeDoors(*this, "13-45-2026", " 10000 ");
  writeSettings({"Chess", "Darts", "Word Hunt", "Tri@0C@via"});
  const Outcome checked = zalto({"check", "--format", "json", "--nodes", "3"});
  EXPECT_EQ(checked.status, 1) << checked.out;
  const nlohmann::json json = nlohmann::json::parse(checked.out);
  // The missing folder of node 3 is the one problem. The node list holds the nodes that were found
  // on the board, not those named on the command line.
  EXPECT_EQ(json["problems"], 1);
  EXPECT_EQ(json["nodes"], nlohmann::json::array({1, 2}));
  EXPECT_TRUE(json["drop_file"].is_null());
  // Looks for one finding with all these properties together, and also demands some advice in it.
  // The failure is passed as JSON so that a warning, which has none, can be compared with null.
  const auto has = [&](const std::string& severity, const std::string& subject,
                       const std::string& words, const nlohmann::json& failure) {
    return std::any_of(json["findings"].begin(), json["findings"].end(), [&](const auto& f) {
      return f["severity"] == severity && f["subject"] == subject && f["failure"] == failure &&
             f["text"].template get<std::string>().find(words) != std::string::npos &&
             !f["advice"].template get<std::string>().empty();
    });
  };
  EXPECT_TRUE(has("problem", "node 3", "there is no folder NODE3", 76)) << checked.out;
  // Darts takes place 2 and Word Hunt moves to 3, where its stored record no longer counts. That
  // is why the two expectations below want no word on its count or its date.
  EXPECT_TRUE(has("warning", "door 2", "\"Darts\" is inserted as door 2", nullptr));
  EXPECT_TRUE(has("warning", "door 4", "the display code @0C@", nullptr));
  // Word Hunt starts afresh, so its count and its date are no longer shown.
  EXPECT_FALSE(has("warning", "DISP", "count column", nullptr)) << checked.out;
  EXPECT_FALSE(has("warning", "ZALTO.STA", "no date", nullptr)) << checked.out;

  // The names are put back to those in the statistics file, which the check has not touched. Word
  // Hunt keeps its record again, and the same stored count and date now have to be warned of.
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

  // Pairs a command line with the status it must end with; the silence on both streams is checked
  // for them all in the loop.
  struct Quiet {
    std::vector<std::string> arguments;
    int status;
  };
  // The tree still has its warnings here, and the first two runs end with 0 all the same. A
  // problem gives 1, be it a missing node or a folder that does not exist, and asking for JSON
  // does not break the silence.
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
  // Left to the end, because the runs above need the settings: without them even the first two
  // would not end with 0.
  fs::remove(root / "ZALTOM.CFG");
  const Outcome broken = zalto({"check", "--quiet"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out + broken.err, "");
}

}  // namespace

// --- zalto check and the launch journal -------------------------------------------

namespace {

void appendToFile(const fs::path& path, const std::string& bytes) {
  // Binary and appending, so the journal's earlier lines stay and the bytes, a NUL or a missing
  // line end included, arrive as given. The stream closes on return, before a program reads the
  // file.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// A launch line as a run writes it.
std::string launchLine(const std::string& time, int node, int door, const std::string& name) {
  // The line ends with the caller and has no field for the door's count. Such lines are counted,
  // but the check has nothing in them to compare with the statistics and says so in a note.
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
  // Launches door 2 from node 1. The fixture is a parameter, since the cases call this after SetUp
  // has built their own tree.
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
         // Two launches here and one on node 2 make 3 in the journal and 3 in the statistics,
         // which are compared as totals over the nodes.
         launched(t, 2);
         ASSERT_EQ(t.launch("02", "3").status, 0);
       },
       {{"ok", "3 launches since its last reset, the statistics count 3: the same"}}},
      {"a torn last line",
       [&](ToolTree& t) {
         launched(t, 1);
         // Without a line end, and cut inside the door's name, as a run leaves it when it is
         // killed while writing. The fragment is not counted, so both sides stay at 1.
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
         // Three launches go by with no journal, then a bare header starts one, and a single
         // launch follows. With no reset in the file there is no common starting point, so the 1
         // and the 4 are explained by the late start.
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
         // The journal is put back to what it was before the launch, while the statistics keep
         // their count. The reset is still there, so the 0 against 1 is not taken for a journal
         // that was started late.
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
    // Taken after the case has prepared its tree, because the preparation itself launches doors
    // and rewrites the journal.
    const auto before = treeState(root);
    const Outcome checked = zalto({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(treeState(root), before) << "the check changed the tree";
    std::vector<std::string> found;
    for (const char* label : {"ok", "note", "warning", "problem"}) {
      // The label is asked for one at a time, so the findings are gathered by label and not in the
      // order of the output. The comparison below therefore does not depend on order.
      for (const std::string& line : findingsOf(checked.out, label, "ZALTO.LOG")) {
        found.push_back(line);
      }
    }
    // The equal number makes the search below strict: with each expected finding present and no
    // others, an extra remark on the journal fails the case.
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
    // The same field serves two comparisons. With 0 the finding is not searched for a failure
    // number, and the launch has to succeed although the check ended with 1.
    int failure;  // of the check's finding and of a launch; 0: a launch goes on
  };
  const std::vector<Case> cases = {
      {"a directory",
       [](ToolTree& t) {
         // A directory under the journal's name cannot be opened for writing, whoever runs the
         // program, so this case needs no special rights.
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
    // The journal that is too large is a problem for the tool and not for the recorder, which
    // appends to it without reading it all. So there is no failure to look for in that finding.
    if (c.failure != 0) {
      EXPECT_NE(found[0].find("(failure " + std::to_string(c.failure) + ", "), std::string::npos)
          << found[0];
    }
    // The check goes on past the journal.
    EXPECT_EQ(findingsOf(checked.out, "ok", "ZALTO.LCK").size(), 1u) << checked.out;
    // For the large journal this proves that the bound is the tool's own: the launch succeeds on
    // the very file the check would not read.
    EXPECT_EQ(launch("01", "1").status, c.failure);
  }
  // A journal root may not write either: the kernel refuses it to root
  // too when it is immutable.
  TearDown();
  // The large journal of the last case is still in the tree, so the immutable one needs a fresh
  // start.
  SetUp();
  const fs::path journal = root / "ZALTO.LOG";
  // Where the flag cannot be set the test is reported as skipped, though the two cases above have
  // already run by then.
  if (!setImmutable(journal.string())) {
    GTEST_SKIP() << immutableFlagRefusal(journal.string());
  }
  immutable.push_back(journal);
  const Outcome checked = zalto({"check"});
  const std::vector<std::string> found = findingsOf(checked.out, "problem", "ZALTO.LOG");
  ASSERT_EQ(found.size(), 1u) << checked.out;
  // The number is not written into the test. Whatever failure the launch meets, the check must
  // have named the same one; it only has to differ from 0, or both would be empty.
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
  // In a mountinfo line the part before the lone dash holds the mount point and its own options,
  // the part after it the type, the source and the options of the file system. Which option
  // matters depends on the type: nolock counts for nfs and is ignored for ext4, and nobrl counts
  // for cifs in either part of the line. An option has to match as a whole, so a user called nobrl
  // is no hit.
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
    // The path asked for lies below the mount point and is not the point itself, as a statistics
    // folder would.
    const std::optional<MountEntry> mount = mountHolding(mounts, "/srv/bbs/doorstat");
    ASSERT_TRUE(mount.has_value());
    // No reason and an empty text are made equal here, so the table can use "" for mounts whose
    // locks reach the server.
    EXPECT_EQ(localLockReason(*mount).value_or(""), c.reason);
  }
}

// The mount of a path is the longest mount point above it, the later of
// two on one point; escaped blanks are read back.
TEST(SharedMounts, TheMountAFolderLiesOn) {
  // The kernel writes a blank in a mount point as \\040, in octal, because blanks separate the
  // fields; it has to be turned back before a path can match. The third and fourth lines name the
  // same point, and the last line is none of the format and must be passed over.
  const std::vector<MountEntry> mounts = mountsOf(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:40 / /srv rw - nfs server:/srv rw,nolock\n"
      "3 2 0:41 / /srv/my\\040board rw - tmpfs tmpfs rw\n"
      "4 2 0:42 / /srv/my\\040board rw - cifs //s/b rw,nobrl\n"
      "not a mount line\n");
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mountHolding(mounts, "/home/bbs")->type, "ext4");
  EXPECT_EQ(mountHolding(mounts, "/srv/doorstat")->type, "nfs");
  // The later mount covers the earlier one on the same point, so cifs is in force and tmpfs is
  // hidden.
  EXPECT_EQ(mountHolding(mounts, "/srv/my board/doorstat")->type, "cifs");
  // The path begins with the same letters as "/srv/my board" but is a neighbour of it and not
  // below it. Comparing text without regard to the slash would give cifs; the right answer is the
  // mount at /srv.
  EXPECT_EQ(mountHolding(mounts, "/srv/my boards")->type, "nfs");
}

}  // namespace

// One folder mounted twice with bindfs, a FUSE file system, as two
// machines whose locks stay on each would see it: zalto check warns
// through either mount, not through the folder itself.
TEST_F(ToolTree, CheckWarnsOfAMountWhoseLocksStayOnThisMachine) {
  // The shell answers 0 only if both programs are found. Missing tools say nothing about the code
  // under test, so the test is skipped and not failed, as it is without the device on the next
  // lines.
  if (std::system("command -v bindfs >/dev/null && command -v fusermount3 >/dev/null") != 0) {
    GTEST_SKIP() << "bindfs and fuse3 are not installed";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  // Placed beside the tree and not in it: a mount of the tree inside itself would show up again in
  // its own contents. The tree's folder name is part of this one, which keeps the two together.
  const fs::path mounts =
      fs::path(root).parent_path() / (fs::path(root).filename().string() + "-mounts");
  std::vector<fs::path> mounted;
  for (const char* name : {"one", "two"}) {
    const fs::path point = mounts / name;
    fs::create_directories(point);
    if (std::system(
            ("bindfs '" + root.string() + "' '" + point.string() + "' 2>/dev/null").c_str()) != 0) {
      // When the second mount fails the first is still in place, so it is taken down here before
      // the test is given up.
      for (const fs::path& done : mounted) {
        EXPECT_EQ(std::system(("fusermount3 -u '" + done.string() + "'").c_str()), 0);
      }
      // Must come after the unmounting. Removing a folder tree that still has the mount in it
      // would go through to the files of the board itself.
      fs::remove_all(mounts);
      GTEST_SKIP() << "bindfs could not mount here";
    }
    mounted.push_back(point);
  }
  // Counts the warnings and does not stop at the first, so that a double one is noticed. It takes
  // the folder as an argument because the same board is looked at through three paths.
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
  // The board's files are the same ones here, reached without the FUSE mount. The absence of the
  // warning shows that it depends on the path by which the folder is opened and not on what is in
  // it.
  EXPECT_EQ(sharedFolderWarnings(root), 0u);
  // The plain form has to carry the warning too; the counting above looked at the JSON.
  const Outcome lines = zalto({"check", "--dir", mounted[0].string()});
  EXPECT_NE(lines.out.find("warning statistics folder: "), std::string::npos) << lines.out;
  // Unmounted before the folder is removed, for the reason given where a mount fails. An EXPECT
  // lets the second unmount go ahead even if the first one does not work.
  for (const fs::path& point : mounted) {
    EXPECT_EQ(std::system(("fusermount3 -u '" + point.string() + "'").c_str()), 0);
  }
  fs::remove_all(mounts);
}
