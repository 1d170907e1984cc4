// ZALTO.BRD, the board's own settings: the lines its reader takes and
// refuses, and zalto board writing it, keeping what it is not told to
// change.
#include "tool/base/boardsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// What each file says, or the refusal it meets: its line and words.
TEST(BoardSettingsFile, ReadsTheSettingsAndRefusesWhatItDoesNotTake) {
  struct Case {
    const char* what;
    std::string bytes;
    Handover handover;
    DropFiles dropFiles;
    std::optional<NodeRange> nodes;
    Door32Name callerName;
    std::string refusal;  // "" when read
  };
  const std::vector<Case> cases = {
      {"empty: every default", "", Handover::doorSys, DropFiles::kept, {}, Door32Name::handle, ""},
      {"every key, notes and blank lines",
       "# the board\n\nhandover = drop-file\ndrop-files = deleted\n  # indented note\nnodes = "
       "2\ncaller-name = real-name\n",
       Handover::dropFile, DropFiles::deleted, NodeRange{1, 2}, Door32Name::realName, ""},
      {"CR LF, a byte order mark, any letter case, no blanks, no last line end",
       "\xEF\xBB\xBFHandover=DROP-FILE\r\nnodes=\t3-5 \r\ncaller-name = Handle", Handover::dropFile,
       DropFiles::kept, NodeRange{3, 5}, Door32Name::handle, ""},
      {"an unknown key, with the nearest",
       "# note\nhandovr = drop-file\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 2: no setting 'handovr': the settings are handover, drop-files, nodes, "
       "caller-name and exclude-caller; did you mean 'handover'?"},
      {"a bad value",
       "handover = dropfile\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 1: handover must be door-sys or drop-file, not 'dropfile'"},
      {"an empty value",
       "caller-name =\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 1: caller-name must be "
       "handle or real-name, not ''"},
      {"nodes out of range",
       "nodes = 100\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 1: nodes must be N (nodes 1 to N, at most 99) or A-B (0 <= A <= B <= 99), "
       "not '100'"},
      {"nodes backwards",
       "\n\nnodes = 5-2\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 3: nodes must be N "
       "(nodes 1 to N, at most 99) or A-B "
       "(0 <= A <= B <= 99), not '5-2'"},
      {"no assignment",
       "handover drop-file\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 1: 'handover drop-file' is no setting: write key = value (handover, "
       "drop-files, nodes, caller-name or exclude-caller), or # before a note"},
      {"a caller left out without a name",
       "exclude-caller = SYSOP\nexclude-caller = # a note\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 2: exclude-caller needs a caller's name, as the journal holds it"},
      {"a key twice",
       "nodes = 2\nnodes = 3\n",
       {},
       {},
       {},
       {},
       "ZALTO.BRD line 2: nodes is set twice; keep one line of it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const BoardFile file = parseBoardFile(c.bytes);
      EXPECT_EQ(c.refusal, "") << "read all the same";
      EXPECT_EQ(file.settings.handover, c.handover);
      EXPECT_EQ(file.settings.dropFiles, c.dropFiles);
      ASSERT_EQ(file.settings.nodes.has_value(), c.nodes.has_value());
      if (c.nodes) {
        EXPECT_EQ(file.settings.nodes->first, c.nodes->first);
        EXPECT_EQ(file.settings.nodes->last, c.nodes->last);
      }
      EXPECT_EQ(file.settings.callerName, c.callerName);
    } catch (const BoardSettingsRefused& refused) {
      EXPECT_EQ(refused.text, c.refusal);
      EXPECT_TRUE(refused.wrongContent);
      EXPECT_EQ(refused.failure, 13);
    }
  }
}

// --- zalto board ---------------------------------------------------------------------

struct BoardFolder {
  HostFolders folders;
  fs::path root;

  // Node k's caller is callers[k - 1].
  explicit BoardFolder(const std::vector<std::string>& callers = {})
      : folders(layOutBoard({.prefix = "zbrd", .doors = {"Chess", "Go"}, .callers = callers})),
        root(folders.root) {}
  BoardFolder(const BoardFolder&) = delete;
  BoardFolder& operator=(const BoardFolder&) = delete;
  ~BoardFolder() { removeBoard(folders); }

  Outcome board(std::vector<std::string> words) const {
    words.insert(words.begin(), {kTool, "board"});
    return runProgram(programRun(words, root));
  }
  std::string file() const { return fileBytes(root / kBoardFileName).value_or("<none>"); }
  ino_t fileNumber() const {
    struct stat status {};
    return stat((root / kBoardFileName).c_str(), &status) == 0 ? status.st_ino : 0;
  }
};

// The settings given are changed, each in its own line where the file has
// one, the operator's notes and the other settings kept; what is not set
// is shown as the default.
// The one key a file may give on many lines: each a caller left out, kept
// as written but for the blanks at its ends and a note after it, and
// shown by zalto board, as every text read is.
TEST(BoardSettingsFile, CallersLeftOutOneALine) {
  const BoardFile file = parseBoardFile(
      "exclude-caller = SYSOP\nnodes = 2\nexclude-caller =  Test User  # QA\n"
      "exclude-caller = Ann\x1B[2J\n");
  EXPECT_EQ(file.settings.excludedCallers,
            (std::vector<std::string>{"SYSOP", "Test User", "Ann\x1B[2J"}));
  const std::string shown = boardSettingsText(file);
  EXPECT_NE(shown.find("exclude-caller = SYSOP\nexclude-caller = Test User\n"
                       "exclude-caller = Ann<ESC>[2J\n"),
            std::string::npos)
      << shown;
  // A board that leaves nobody out shows no line of it.
  EXPECT_EQ(boardSettingsText(parseBoardFile("nodes = 2\n")).find("exclude-caller"),
            std::string::npos);
}

TEST(BoardCommand, ChangesTheGivenSettingsAndKeepsTheRest) {
  BoardFolder board;
  const Outcome shown = board.board({});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "handover = door-sys  # the default\n"
            "drop-files = kept  # the default\n"
            "# nodes not set: zalto check looks at the nodes it finds\n"
            "caller-name = handle  # the default\n");
  EXPECT_EQ(board.file(), "<none>") << "shown, not written";

  const Outcome made = board.board({"--handover", "drop-file", "--nodes", "2"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(board.file(),
            "# How the host hands over the caller; zalto board changes these settings.\n"
            "handover = drop-file\n"
            "nodes = 2\n");
  struct stat status {};
  ASSERT_EQ(stat((board.root / kBoardFileName).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u & ~static_cast<unsigned>(umask(umask(0))));

  writeFile(board.root / kBoardFileName,
            "# my board\r\nnodes = 2\r\n\r\nhandover = drop-file # for the new host\r\n");
  const Outcome changed =
      board.board({"--nodes", "3-4", "--caller-name", "REAL-NAME", "--drop-files", "deleted"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(board.file(),
            "# my board\nnodes = 3-4\n\nhandover = drop-file # for the new host\n"
            "drop-files = deleted\ncaller-name = real-name\n");
  EXPECT_EQ(changed.out,
            "handover = drop-file\n"
            "drop-files = deleted\n"
            "nodes = 3-4\n"
            "caller-name = real-name\n");
}

// zalto board --exclude-caller adds each name once, as the views compare
// names (letter case and blanks at the ends aside), and every view leaves
// those callers out; --no-exclude-caller empties the list first, keeping
// the file's other lines.
TEST(BoardCommand, CallersLeftOutAddedOnceAndEmptied) {
  BoardFolder board({"SYSOP", "Ann Lee", "Bob"});
  for (const char* node : {"01", "02", "03", "01"}) {
    ASSERT_EQ(runProgram(programRun({kRecorder, node, "1"}, board.root)).status, 0);
  }
  const auto callersReported = [&] {
    const Outcome report =
        runProgram(programRun({kTool, "report", "--by", "caller", "--format", "csv"}, board.root));
    EXPECT_EQ(report.status, 0) << report.err;
    std::string callers;
    for (const char* name : {"SYSOP", "Ann Lee", "Bob"}) {
      if (report.out.find(name) != std::string::npos)
        callers += std::string(callers.empty() ? "" : ",") + name;
    }
    return callers;
  };
  ASSERT_EQ(callersReported(), "SYSOP,Ann Lee,Bob");

  const Outcome added = board.board(
      {"--exclude-caller", " sysop ", "--exclude-caller", "SYSOP", "--exclude-caller", "Ann Lee"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(board.file(),
            "# How the host hands over the caller; zalto board changes these settings.\n"
            "exclude-caller = sysop\nexclude-caller = Ann Lee\n");
  EXPECT_NE(added.out.find("caller-name = handle  # the default\n"
                           "exclude-caller = sysop\nexclude-caller = Ann Lee\n"),
            std::string::npos)
      << added.out;
  EXPECT_EQ(callersReported(), "Bob");
  // A name the list holds already leaves the file as it is, not written
  // again.
  const ino_t written = board.fileNumber();
  EXPECT_EQ(board.board({"--exclude-caller", "ANN LEE"}).status, 0);
  EXPECT_EQ(board.fileNumber(), written);

  writeFile(board.root / kBoardFileName,
            "# test accounts\nexclude-caller = sysop # me\nnodes = 2\nexclude-caller = Ann Lee\n");
  EXPECT_EQ(board.board({"--no-exclude-caller", "--exclude-caller", "Bob"}).status, 0);
  EXPECT_EQ(board.file(), "# test accounts\nnodes = 2\nexclude-caller = Bob\n");
  EXPECT_EQ(callersReported(), "SYSOP,Ann Lee");
  const Outcome emptied = board.board({"--no-exclude-caller"});
  EXPECT_EQ(emptied.status, 0) << emptied.err;
  EXPECT_EQ(board.file(), "# test accounts\nnodes = 2\n");
  EXPECT_EQ(emptied.out.find("exclude-caller"), std::string::npos) << emptied.out;
  EXPECT_EQ(callersReported(), "SYSOP,Ann Lee,Bob");
}

// A name the file could not give back as it was given is refused in one
// line, the file unchanged: a "#" begins a note there, a line end ends
// the setting, and bytes that are no UTF-8 are in no name the journal
// holds. Other characters, controls too, are kept as the file keeps
// them, and shown as every text read is.
TEST(BoardCommand, NamesTheFileCannotHoldAreRefused) {
  BoardFolder board;
  const std::string before = "nodes = 2\n";
  writeFile(board.root / kBoardFileName, before);
  const struct {
    const char* name;
    const char* part;
  } refusals[] = {
      {"", "--exclude-caller needs a caller's name"},
      {" \t", "--exclude-caller needs a caller's name"},
      {"Ann#2", "--exclude-caller 'Ann#2' cannot stand in ZALTO.BRD, where '#' begins a note"},
      {"Ann\nLee", "'Ann<LF>Lee' cannot stand in ZALTO.BRD, where a line end ends the setting"},
      {"Ann\r", "'Ann<CR>' cannot stand"},
      {"J\xF6rg", "'J\xEF\xBF\xBDrg' is no UTF-8 text"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const Outcome refused =
        board.board({"--exclude-caller", "Bob", "--exclude-caller", refusal.name});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find(refusal.part), std::string::npos) << refused.err;
    EXPECT_EQ(board.file(), before);
  }
  const Outcome kept =
      board.board({"--exclude-caller", "J\xC3\xB6rg", "--exclude-caller", "Ann\x1B[2J"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(board.file(), before + "exclude-caller = J\xC3\xB6rg\nexclude-caller = Ann\x1B[2J\n");
  EXPECT_NE(kept.out.find("exclude-caller = J\xC3\xB6rg\nexclude-caller = Ann<ESC>[2J\n"),
            std::string::npos)
      << kept.out;
}

// A file zalto cannot take is named with its line and left as it is; a
// command line it cannot take changes nothing.
TEST(BoardCommand, RefusesAndChangesNothing) {
  BoardFolder board;
  const std::string wrong = "handover = drop-file\ncaller = handle\n";
  writeFile(board.root / kBoardFileName, wrong);
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{}, {"--nodes", "2"}}) {
    const Outcome refused = board.board(words);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("ZALTO.BRD line 2: no setting 'caller'"), std::string::npos)
        << refused.err;
    EXPECT_EQ(board.file(), wrong);
  }
  const Outcome check = runProgram(programRun({kTool, "check", "--quiet"}, board.root));
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.out + check.err, "");

  fs::remove(board.root / kBoardFileName);
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--handover", "dos"}, {"--nodes", "0"}, {"--caller-name", "alias"}}) {
    const Outcome refused = board.board(words);
    EXPECT_EQ(refused.status, 2) << words[0];
    EXPECT_NE(refused.err.find(words[0]), std::string::npos) << refused.err;
    EXPECT_EQ(board.file(), "<none>");
  }
}

// ZALTO.BRD decides what a launch reads, so a run of root takes it only
// from a file nobody but root could have written, as it takes ZALTOM.CFG:
// one of another user's is refused, by check and by a launch, which runs
// the door all the same and journals its failure.
TEST(BoardCommand, RunOfRootRefusesSettingsAnotherUserCouldHaveWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is a run of root's";
  BoardFolder board;
  const fs::path file = board.root / kBoardFileName;
  writeFile(file, "caller-name = real-name\n");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);

  const Outcome check = runProgram(programRun({kTool, "check"}, board.root));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("ZALTO.BRD: cannot be read (failure 75, Path/File access error)"),
            std::string::npos)
      << check.err;
  const std::string journal = fileBytes(board.root / "ZALTO.LOG").value_or("");
  const Outcome launched = runProgram(
      programRun({kTool, "launch", "1", "2", "--", "/bin/sh", "-c", "exit 3"}, board.root));
  EXPECT_EQ(launched.status, 3);
  const std::string added = fileBytes(board.root / "ZALTO.LOG").value_or("").substr(journal.size());
  EXPECT_EQ(added.substr(added.find('\t')), "\tfailed\t1\t2\t75\t0001:0002\n");

  // The same file made root's alone is taken.
  ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  const Outcome shown = board.board({});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("caller-name = real-name\n"), std::string::npos) << shown.out;
}

}  // namespace
