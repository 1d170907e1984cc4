// Where zalto finds the statistics folder without --dir: ZALTO_DIR, then
// the machine's setting file, then the current directory. The tool of the
// tests' build stands in, with its setting file in a folder of the test;
// a refusal through the fake platform needs no root.
#include "tool/base/foldersetting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/toolplatform.h"

namespace fs = std::filesystem;

namespace {

const std::string kSettingsVariable = "ZALTO_TEST_SYSTEM_SETTINGS";

// Four statistics folders, each told apart by its door count, and the
// setting file beside them, in a folder of root's that nobody else may
// write, as /etc is.
struct Folders {
  fs::path root;
  std::map<std::string, fs::path> boards;
  fs::path settings;

  Folders() : root(makeHostFolders("zf").root) {
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::vector<std::string> names = {"option", "variable", "file", "current"};
    for (std::size_t k = 0; k < names.size(); ++k) {
      const fs::path board = root / names[k];
      fs::create_directories(board / "DISP");
      std::string settingsText = crLfLines({"note", board.string(), std::to_string(k + 1)});
      for (std::size_t door = 0; door <= k; ++door) settingsText += crLfLines({"Door"});
      writeFile(board / "ZALTOM.CFG", settingsText);
      boards[names[k]] = board;
    }
    fs::create_directories(root / "etc");
    settings = root / "etc" / "zalto.conf";
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void writeSettings(const std::string& text) const {
    writeFile(settings, text);
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
  }

  // The stand-in run in the current board's folder with `environment`
  // besides the setting file's name.
  Outcome run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment,
              const std::string& program = kToolStandIn, const std::string& directory = "") const {
    ProgramRun run = programRun(commandLine(program, arguments),
                                directory.empty() ? boards.at("current").string() : directory);
    run.added = {kSettingsVariable + "=" + settings.string()};
    run.added.insert(run.added.end(), environment.begin(), environment.end());
    return runProgram(run);
  }
};

// The board a check looked at, by the door count it names.
std::string checkedBoard(const std::string& out) {
  const std::vector<std::string> names = {"option", "variable", "file", "current"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (out.find("ZALTOM.CFG: " + std::to_string(k + 1) + " doors,") != std::string::npos) {
      return names[k];
    }
  }
  return "none";
}

// --dir first, then ZALTO_DIR, then the setting file, then the current
// directory; check names the source of a folder neither --dir nor the
// current directory gave, and nothing else changes.
TEST(FolderSetting, FirstSourceThatNamesAFolderWins) {
  Folders folders;
  const std::string option = folders.boards.at("option").string();
  const std::string variable = folders.boards.at("variable").string();
  const std::string file = folders.boards.at("file").string();
  const std::string settingLine = "dir = " + file + "\n";
  struct Case {
    const char* what;
    std::string settings;  // "" for no file
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string board;
    std::string note;  // the check's first line; "" when it names no source
  };
  const std::vector<Case> cases = {
      {"all three",
       settingLine,
       {"--dir", option, "check"},
       {"ZALTO_DIR=" + variable},
       "option",
       ""},
      {"the variable and the file",
       settingLine,
       {"check"},
       {"ZALTO_DIR=" + variable},
       "variable",
       "note    statistics folder: " + variable + " (from ZALTO_DIR)"},
      {"the file, with comments, blanks and a CR",
       "# the doors' statistics\n\n   dir\t=  " + file + " \r\n",
       {"check"},
       {},
       "file",
       "note    statistics folder: " + file + " (from " + folders.settings.string() + ")"},
      {"an empty variable counts as none",
       settingLine,
       {"check"},
       {"ZALTO_DIR="},
       "file",
       "note    statistics folder: " + file + " (from " + folders.settings.string() + ")"},
      {"a file without a dir line", "# nothing yet\n", {"check"}, {}, "current", ""},
      {"neither", "", {"check"}, {}, "current", ""},
      // A file that would be refused is not read while --dir names a folder.
      {"--dir over a broken file",
       "dir = relative\n",
       {"--dir", option, "check"},
       {},
       "option",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folders.settings);
    if (!c.settings.empty()) folders.writeSettings(c.settings);
    const Outcome checked = folders.run(c.arguments, c.environment);
    EXPECT_EQ(checkedBoard(checked.out), c.board) << checked.out << checked.err;
    if (c.note.empty()) {
      EXPECT_EQ(checked.out.find("statistics folder:"), std::string::npos) << checked.out;
    } else {
      EXPECT_EQ(checked.out.substr(0, checked.out.find('\n')), c.note);
    }
  }
  // Without either, the tool says what the installed one says, byte for
  // byte.
  fs::remove(folders.settings);
  const Outcome standIn = folders.run({"check"}, {});
  const Outcome installed = folders.run({"check"}, {}, kTool);
  EXPECT_EQ(standIn.out, installed.out);
  EXPECT_EQ(standIn.status, installed.status);
  // A folder that cannot be entered is named with where it came from.
  const std::string missing = (folders.root / "gone").string();
  const Outcome refused = folders.run({"check"}, {"ZALTO_DIR=" + missing});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "zalto: cannot enter " + missing +
                             " (from ZALTO_DIR): No such file or directory; give --dir the "
                             "statistics folder, the one that holds ZALTOM.CFG\n");
}

// A setting that cannot be used is a usage error, one line naming where
// it stands, for every command but launch; a launch runs the door all
// the same and counts nothing.
TEST(FolderSetting, UnusableSettingIsAUsageError) {
  struct Case {
    const char* what;
    std::string settings;
    std::vector<std::string> environment;
    std::string refusal;  // {file} the setting file's path
  };
  const std::vector<Case> cases = {
      {"a relative ZALTO_DIR",
       "",
       {"ZALTO_DIR=doorstat"},
       "zalto: ZALTO_DIR \"doorstat\" is no absolute path; name the statistics folder from /, as "
       "ZALTO_DIR=/srv/bbs/doorstat\n"},
      {"a relative dir",
       "# set-up\ndir = doorstat\n",
       {},
       "zalto: {file} line 2: dir \"doorstat\" is no absolute path; name the statistics folder "
       "from /, as dir = /srv/bbs/doorstat\n"},
      {"an empty dir",
       "dir =\n",
       {},
       "zalto: {file} line 1: dir \"\" is no absolute path; name the statistics folder from /, as "
       "dir = /srv/bbs/doorstat\n"},
      {"another setting",
       "folder = /srv\n",
       {},
       "zalto: {file} line 1: \"folder = /srv\" is no setting; the file holds one line dir = /path "
       "of the statistics folder, with blank lines and # comments besides\n"},
      {"a second dir",
       "dir = /srv/a\n\ndir = /srv/b\n",
       {},
       "zalto: {file} line 3: a second dir, after the one on line 1; keep one\n"},
      {"a control character shown",
       "dir\x1b[2J\n",
       {},
       "zalto: {file} line 1: \"dir<ESC>[2J\" is no setting; the file holds one line dir = /path "
       "of the statistics folder, with blank lines and # comments besides\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders folders;
    if (!c.settings.empty()) folders.writeSettings(c.settings);
    std::string refusal = c.refusal;
    if (const std::size_t at = refusal.find("{file}"); at != std::string::npos) {
      refusal.replace(at, 6, folders.settings.string());
    }
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"check"}, {"check", "--quiet"}, {"recent"}}) {
      const Outcome refused = folders.run(arguments, c.environment);
      EXPECT_EQ(refused.status, 2) << arguments[0];
      EXPECT_EQ(refused.out, "");
      EXPECT_EQ(refused.err, refusal);
    }
    const fs::path current = folders.boards.at("current");
    ASSERT_EQ(runProgram(programRun({kInitializer}, current)).status, 0);
    const std::optional<std::string> before = fileBytes(current / "ZALTO.STA");
    const fs::path ran = folders.root / "ran";
    const Outcome launched = folders.run(
        {"launch", "1", "1", "--", "/bin/sh", "-c", "touch " + ran.string() + "; exit 3"},
        c.environment);
    EXPECT_EQ(launched.status, 3);
    EXPECT_EQ(launched.out + launched.err, "");
    EXPECT_TRUE(fs::exists(ran)) << "the door did not run";
    EXPECT_EQ(fileBytes(current / "ZALTO.STA"), before);
  }
}

// The setting file decides where every run writes, so a run of root
// takes it only when nobody but root could have written it, as it takes
// ZALTOM.CFG; anything but a regular file is refused whoever runs.
TEST(FolderSetting, UntrustedSettingFileIsRefused) {
  Folders folders;
  const std::string file = folders.boards.at("file").string();
  const std::string expectedStart = "zalto: " + folders.settings.string();

  // A folder in the file's place, which no run opens as a file, root's
  // included.
  fs::create_directories(folders.settings);
  Outcome refused = folders.run({"check"}, {});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, expectedStart +
                             " cannot be read: it is no regular file, a link no run follows or a "
                             "file the user may not read; make it a regular file the user may "
                             "read, or give --dir\n");
  fs::remove(folders.settings);

  if (geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
  const std::string untrusted =
      expectedStart +
      " could have been written by a user other than root (it or its folder is not root's "
      "alone), so a run of root takes no statistics folder from it; make it and its folder "
      "root's, writable by neither group nor others, or give --dir\n";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void()> loosen;
    std::function<void()> restore;
  };
  const fs::path etc = folders.settings.parent_path();
  const std::vector<Case> cases = {
      {"writable by others",
       [&] { fs::permissions(folders.settings, fs::perms::others_write, fs::perm_options::add); },
       [&] {
         fs::permissions(folders.settings, fs::perms::others_write, fs::perm_options::remove);
       }},
      {"another user's", [&] { ASSERT_EQ(chown(folders.settings.c_str(), kNobody, 0), 0); },
       [&] { ASSERT_EQ(chown(folders.settings.c_str(), 0, 0), 0); }},
      {"in a folder its group may write",
       [&] { fs::permissions(etc, fs::perms::group_write, fs::perm_options::add); },
       [&] { fs::permissions(etc, fs::perms::group_write, fs::perm_options::remove); }},
  };
  folders.writeSettings("dir = " + file + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.loosen();
    refused = folders.run({"check"}, {});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, untrusted);
    c.restore();
    // Made root's alone again, it is taken.
    EXPECT_EQ(checkedBoard(folders.run({"check"}, {}).out), "file");
  }
  // A user other than root trusts it as it trusts ZALTOM.CFG, by its
  // group: the same file, writable by others, steers that user's run.
  fs::permissions(folders.settings, fs::perms::others_write, fs::perm_options::add);
  ProgramRun asNobody = programRun(commandLine(kToolStandIn, {"check"}), "/");
  asNobody.added = {kSettingsVariable + "=" + folders.settings.string()};
  asNobody.identity = Identity{kNobody, kNobody};
  const Outcome steered = runProgram(asNobody);
  EXPECT_EQ(checkedBoard(steered.out), "file") << steered.out << steered.err;
}

// The refusal as the platform gives it, through the fake: a file another
// user could have steered is never taken, whoever runs the tests.
TEST(FolderSetting, SteerableFileRefusedThroughThePlatform) {
  FakePlatform fake;
  fake.addDirectory("C:\\ETC");
  fake.addFile("C:\\ETC\\ZALTO.CON", "dir = /srv/bbs/doorstat\n");
  const FolderSetting taken = chosenFolderSetting(fake, "", nullptr, "C:\\ETC\\ZALTO.CON");
  EXPECT_EQ(taken.folder, "/srv/bbs/doorstat");
  EXPECT_EQ(taken.namedBy, "C:\\ETC\\ZALTO.CON");
  fake.setSteerableByOthers("C:\\ETC\\ZALTO.CON");
  EXPECT_THROW(chosenFolderSetting(fake, "", nullptr, "C:\\ETC\\ZALTO.CON"), FolderSettingRefusal);
  // Nothing is read while the variable names a folder.
  EXPECT_EQ(chosenFolderSetting(fake, "", "/srv/x", "C:\\ETC\\ZALTO.CON").folder, "/srv/x");
}

}  // namespace
