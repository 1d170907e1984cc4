// zalto's command-line conventions, run as an operator meets them: the
// refusals of a command line, the last of a repeated option, the tool's
// options after the command, help, when colours are used, the pager, and
// the folders lock refuses, with what the lock's refusal names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/usageerrors.h"

namespace fs = std::filesystem;

namespace {

// Bounds three kinds of wait: a tool run started by toolRun, the wait for a child in waitForChild,
// and the polling for the held lock. It has to stay well above the 10 seconds that zalto waits for
// a taken lock, or the test of that wait would be cut off before the refusal is printed.
constexpr std::chrono::seconds kRunTimeLimit{30};

// How this file starts zalto: in `directory`, standard input from
// /dev/null, with the variables the tool reads set only as the case sets
// them (TERM as a terminal's).
ProgramRun toolRun(const std::vector<std::string>& arguments, const fs::path& directory,
                   const std::vector<std::string>& environment) {
  ProgramRun run = programRun(commandLine(kTool, arguments), directory);
  // These are taken out so that the shell that starts the tests cannot change a result. For
  // instance, Paging expects LESS to be R when no case sets it, and the terminal's own row count
  // decides whether the pager runs.
  run.removed = {"NO_COLOR", "PAGER", "LESS", "LINES", "COLUMNS"};
  run.added = {"TERM=xterm"};
  // The case's variables go in after TERM=xterm, and this order matters: a case that gives
  // TERM=dumb puts a second TERM in the list and counts on the later one taking effect.
  run.added.insert(run.added.end(), environment.begin(), environment.end());
  run.timeLimit = kRunTimeLimit;
  return run;
}

// The outputs into pipes.
Outcome runPiped(const std::vector<std::string>& arguments, const fs::path& directory,
                 const std::vector<std::string>& environment = {}) {
  return runProgram(toolRun(arguments, directory, environment));
}

// Every handle on a pseudo-terminal of the given size, as at the
// operator's terminal; what the terminal showed, in `out`.
Outcome runOnTerminal(const std::vector<std::string>& arguments, const fs::path& directory,
                      const std::vector<std::string>& environment, unsigned short rows = 40) {
  ProgramRun run = toolRun(arguments, directory, environment);
  // Only the height varies between cases, because it decides between pager and plain output; the
  // width stays at 80.
  run.terminalRows = rows;
  run.terminalColumns = 80;
  // The leading :: picks the helper at global scope that takes a ProgramRun, not this wrapper of
  // the same name.
  return ::runOnTerminal(run);
}

// For a program started without waiting for its end. A program ended by a signal is expected to
// give 128 plus the signal number, so 143 for SIGTERM.
int waitForChild(pid_t child) { return waitForProgram(child, kRunTimeLimit); }

// Labels a failed check in the table-driven tests, so that the case at fault can be told from the
// others in the same loop. Words are joined without quotes: an empty argument, as in recent
// --caller "", shows only as a trailing space.
std::string caseName(const std::vector<std::string>& arguments) {
  std::string name = "zalto";
  for (const std::string& argument : arguments) name += " " + argument;
  return name;
}

// A board set up and reset by ZAINITM, with three doors.
class Board : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so each one gets its own folder and may delete
  // or add files there without touching another test. The menu carries a clear-screen code and
  // colour codes because the colour, plain and pager tests look for their effect, or its absence,
  // in what show writes.
  void SetUp() override {
    folders = layOutBoard({.prefix = "zc", .doors = {"Chess", "Word Hunt", "Trivia"}});
    root = folders.root;
    writeFile((root / "menu.bbs").string(), "@CLS@@0F@Chess\r\n@1E@Trivia\r\n");
  }

  void TearDown() override { removeBoard(folders); }

  // Runs with the board's root as the current directory, so relative names such as menu.bbs, and
  // files made by a locked command such as "touch ran", are found under root.
  Outcome zalto(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}) const {
    return runPiped(arguments, root, environment);
  }

  HostFolders folders;
  fs::path root;
};

// --- Refusals of the command line ------------------------------------------------

// Each refusal is one line, "zalto: " first, saying what is wrong and what
// to do, with exit status 2 and nothing on standard output.
TEST_F(Board, EveryRefusalOfTheCommandLineInOneVoice) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The texts leave out the "zalto: " prefix and the newline, which the loop adds. Several values
  // sit just past a limit: node 100 against 99, door 16384 against 16383, 3661 days against 3660,
  // and 523 weeks, which is 523 * 7 = 3661 days, while 522 weeks would be 3654 and within the
  // limit. "re" begins two commands, so both are offered; "frobnicate" is near none, so the
  // commands are listed.
  const std::vector<Case> cases = {
      {{},
       "a command is needed: check, report, show, lock, launch, journal, recent, web, bulletin, "
       "board "
       "or help; "
       "zalto help tells more"},
      {{"repor"}, "unknown command 'repor'; did you mean 'report'?"},
      {{"reoprt"}, "unknown command 'reoprt'; did you mean 'report'?"},
      {{"re"}, "unknown command 're'; did you mean 'report' or 'recent'?"},
      {{"frobnicate"},
       "unknown command 'frobnicate'; the commands are check, report, show, lock, launch, "
       "journal, recent, web, bulletin, board or help"},
      {{"report", "--tpo", "3"}, "unknown option '--tpo' for report; did you mean '--top'?"},
      {{"report", "--frobnicate"},
       "unknown option '--frobnicate' for report; zalto help report lists the options"},
      {{"--top", "3", "report"},
       "--top is an option of a command; it stands after it: zalto report --top or zalto bulletin "
       "--top"},
      {{"report", "--top", "0"}, "--top must be 1 or more"},
      {{"report", "--top", "x"}, "--top must be a whole number, 1 or more, not 'x'"},
      {{"report", "--top", "-1"}, "--top must be a whole number, 1 or more, not '-1'"},
      {{"recent", "--limit", "0"}, "--limit must be 1 or more"},
      {{"recent", "--door", "0"}, "--door must be a number from 1 to 16383, not '0'"},
      {{"recent", "--node", "100"}, "--node must be a number from 1 to 99, not '100'"},
      {{"recent", "--caller", ""}, "--caller must name a caller"},
      {{"recent", "--caller"}, "--caller needs a value; zalto help recent tells more"},
      {{"recent", "--follow", "--format", "json"},
       "--follow is for the table; --format json writes the launches once, whole"},
      {{"recent", "-f", "--format", "CSV"},
       "--follow is for the table; --format csv writes the launches once, whole"},
      {{"report", "--top"}, "--top needs a value; zalto help report tells more"},
      {{"report", "--sort", "lanches"},
       "--sort must be date, door, launches or name, not 'lanches'; did you mean 'launches'?"},
      // A key the view does not order by, and days beyond the ten years
      // of every window.
      {{"report", "--by", "day", "--sort", "name"},
       "--sort must be date or launches with --by day, not 'name'"},
      {{"report", "--by", "Caller", "--sort", "door"},
       "--sort must be date, launches or name with --by caller, not 'door'"},
      {{"report", "--days", "3661"}, "--days must be a number of days from 1 to 3660, not '3661'"},
      {{"web", "--days", "3661", "page.html"},
       "--days must be a number of days from 1 to 3660, not '3661'"},
      {{"report", "--since", "last friday"},
       "--since must be a day as YYYY-MM-DD, today, yesterday, 'N days ago' or 'N weeks ago', "
       "not 'last friday'"},
      {{"report", "--until", "2"},
       "--until must be a day as YYYY-MM-DD, today, yesterday, 'N days ago' or 'N weeks ago', "
       "not '2'"},
      {{"report", "--since", "2 days ago ago"},
       "--since must be a day as YYYY-MM-DD, today, yesterday, 'N days ago' or 'N weeks ago', "
       "not '2 days ago ago'"},
      {{"report", "--since", "3661 days ago"},
       "--since must be at most 3660 days ago (ten years), not '3661 days ago'"},
      {{"report", "--since", "523 weeks ago"},
       "--since must be at most 3660 days ago (ten years), not '523 weeks ago'"},
      {{"report", "--since", "2026-12-24", "--until", "2026-12-01"},
       "--since must be no later than --until 2026-12-01, not '2026-12-24'"},
      {{"report", "--date-format", "german"}, "--date-format must be iso or us, not 'german'"},
      {{"report", "--date-format", "iso", "--format", "csv"},
       "--date-format is for the table; --format csv writes its dates in fixed fields"},
      {{"check", "--format", "csv"}, "--format must be table or json, not 'csv'"},
      {{"--color", "nevr", "show"},
       "--color must be always, auto or never, not 'nevr'; did you mean 'never'?"},
      {{"report", "extra"},
       "unexpected argument 'extra' for report; zalto help report tells what it takes"},
      {{"show", "a.bbs", "b.bbs"},
       "unexpected argument 'b.bbs' for show; zalto help show tells what it takes"},
      {{"journal"}, "journal needs a command: start; zalto help journal tells more"},
      {{"journal", "strat"}, "unknown command 'strat' for journal; did you mean 'start'?"},
      {{"launch"}, "launch needs NODE and DOOR; zalto help launch tells more"},
      {{"launch", "0", "1", "--", "true"}, "NODE must be a number from 1 to 99, not '0'"},
      {{"launch", "1", "16384", "--", "true"},
       "DOOR must be a number from 1 to 16383, not '16384'"},
      {{"launch", "1", "5"},
       "launch needs the door's command after \"--\": zalto launch 1 5 -- /usr/games/door"},
      {{"lock"}, "lock needs a command: zalto lock -- cp ZALTO.STA backup/"},
      {{"lock", "--frobnicate", "true"},
       "unknown option '--frobnicate' for lock; zalto help lock lists the options"},
      {{"recent", "--", "true"}, "recent runs no command: nothing may follow \"--\""},
      {{"help", "repor"}, "no help on 'repor': did you mean 'report'?"},
  };
  // Taken once the board is complete and compared after the loop: a refused command line must
  // leave the folder as it was, including launch and lock, whose accepted forms run a command. A
  // difference shows that some case wrote, not which one.
  const auto before = treeState(root);
  for (const Case& c : cases) {
    const Outcome refused = zalto(c.arguments);
    EXPECT_EQ(refused.status, 2) << caseName(c.arguments);
    EXPECT_EQ(refused.out, "") << caseName(c.arguments);
    // The whole of standard error is compared, so a second line, such as a usage text added after
    // the refusal, fails the case as well.
    EXPECT_EQ(refused.err, "zalto: " + c.err + "\n") << caseName(c.arguments);
  }
  EXPECT_EQ(treeState(root), before);
}

// An option given twice takes its last value, and the tool's own options
// stand before or after any command, lock's too.
TEST_F(Board, TheLastOfARepeatedOptionAndTheToolsOptionsAnywhere) {
  // An empty folder without ZALTOM.CFG. A run that took this first --dir instead of the later one
  // would be refused or would print the wrong path, so the cases can tell which of the two was
  // used.
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directory(elsewhere);
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::string header = "door,name,launches,last_caller,last_date,last_date_iso\r\n";
  const std::string today = todayAs("%m-%d-%Y");
  // The row of door 1 on a board just reset: no launches, but already a last caller and a date.
  // The same day stands twice, as 03-09-2026 and as 2026-03-09 for example.
  const std::string chess =
      "1,Chess,0,PELVARIN SOFTWARE," + today + "," + todayAs("%Y-%m-%d") + "\r\n";
  // The repeated values are chosen to give different outputs: with three doors, --top 3 would
  // print three rows and --top 1 prints Chess alone. In the case of sh -c, the second "sh" becomes
  // $0 and "$@" is the rest, so the output "a -- b" shows that a "--" after the command has begun
  // is handed to that command and not swallowed by zalto.
  const std::vector<Case> cases = {
      {{"report", "--top", "3", "--top", "1", "--format", "json", "--format", "csv"},
       header + chess},
      {{"--dir", elsewhere.string(), "report", "--dir", root.string(), "--format", "csv", "--top",
        "1"},
       header + chess},
      {{"report", "--format=csv", "--top=1", "-d", root.string()}, header + chess},
      {{"show", "--plain", "--plain", "--color", "always", "--color", "never", "menu.bbs"},
       "Chess\nTrivia\n"},
      {{"--dir", elsewhere.string(), "lock", "--dir", root.string(), "--", "pwd"},
       root.string() + "\n"},
      {{"lock", "-d", root.string(), "sh", "-c", "pwd"}, root.string() + "\n"},
      {{"lock", "sh", "-c", "echo \"$@\"", "sh", "a", "--", "b"}, "a -- b\n"},
      {{"journal", "--dir", root.string(), "start", "--dir", root.string()},
       "ZALTO.LOG is there already: the journal is on\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = zalto(c.arguments);
    EXPECT_EQ(run.status, 0) << caseName(c.arguments) << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << caseName(c.arguments);
  }
}

TEST_F(Board, HelpOfACommandIsItsDashDashHelp) {
  // Each topic is asked for in two ways: {"journal", "start"} becomes "help journal start" and
  // "journal start --help". The empty topic compares plain "help" with "--help".
  for (const std::vector<std::string>& topic : std::vector<std::vector<std::string>>{
           {}, {"report"}, {"lock"}, {"journal"}, {"journal", "start"}, {"help"}}) {
    std::vector<std::string> asked = {"help"};
    asked.insert(asked.end(), topic.begin(), topic.end());
    std::vector<std::string> flagged = topic;
    flagged.push_back("--help");
    const Outcome help = zalto(asked);
    EXPECT_EQ(help.status, 0) << caseName(asked);
    EXPECT_EQ(help.err, "") << caseName(asked);
    EXPECT_EQ(help.out, zalto(flagged).out) << caseName(asked);
    // Two empty outputs would also be equal, so the page must hold a usage line too.
    EXPECT_NE(help.out.find("Usage: zalto"), std::string::npos) << help.out;
  }
  // The loop would pass if both forms printed the page of journal alone; this pins the nested
  // command to its own page.
  EXPECT_NE(zalto({"help", "journal", "start"}).out.find("Usage: zalto journal start"),
            std::string::npos);
}

// --- Colours -----------------------------------------------------------------------

// Whether the menu comes out coloured, and cleared, for each choice, each
// environment and each kind of output: the command line beats NO_COLOR, a
// dumb terminal takes no control sequences unless colours are forced.
TEST_F(Board, WhenColoursAreUsed) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    bool terminal;
    bool coloured;
    bool cleared;
  };
  // Two rules can be read from the table. Colour follows always and never as given; otherwise it
  // needs a terminal that is not dumb and a NO_COLOR that is unset or empty, which is why
  // "NO_COLOR=" is still coloured. Clearing ignores the colour choice and needs only a terminal
  // that is not dumb: never on a terminal still clears, and always into a pipe or on a dumb
  // terminal does not.
  const std::vector<Case> cases = {
      {{}, {}, false, false, false},
      {{"--color", "always"}, {}, false, true, false},
      {{"--color", "always"}, {"NO_COLOR=1"}, false, true, false},
      {{"--color", "never"}, {}, false, false, false},
      {{}, {}, true, true, true},
      {{"--color", "auto"}, {"NO_COLOR=1"}, true, false, true},
      {{}, {"NO_COLOR="}, true, true, true},
      {{}, {"TERM=dumb"}, true, false, false},
      {{"--color", "always"}, {"TERM=dumb"}, true, true, false},
      {{"--color", "always"}, {"NO_COLOR=1", "TERM=dumb"}, true, true, false},
      {{"--color", "never"}, {}, true, false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"show"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("menu.bbs");
    // The default of 40 rows keeps the two-line menu well short of a full screen, so no pager
    // comes between the tool and the output checked here.
    const Outcome shown = c.terminal ? runOnTerminal(arguments, root, c.environment)
                                     : zalto(arguments, c.environment);
    const std::string name = caseName(arguments) + (c.terminal ? " on a terminal" : " piped") +
                             " with " + testing::PrintToString(c.environment);
    EXPECT_EQ(shown.status, 0) << name << ": " << shown.err << shown.out;
    EXPECT_EQ(shown.out.find("\x1B[97m") != std::string::npos, c.coloured) << name;
    // Cursor home and clear screen must be the very first bytes; sent later they would wipe menu
    // text already shown.
    EXPECT_EQ(shown.out.starts_with("\x1B[H\x1B[2J"), c.cleared) << name;
    EXPECT_NE(shown.out.find("Chess"), std::string::npos) << name;
  }
}

// --- The pager ---------------------------------------------------------------------

// A pager that records that it ran and what it was given.
class Paging : public Board {
 protected:
  void SetUp() override {
    // Must come first: it makes the root folder that the script is written into.
    Board::SetUp();
    pager = root / "pager.sh";
    // The script writes LESS with > and then appends its input with >>, so the record's first line
    // is the setting and the rest is the paged text. It prints nothing itself, so text seen on the
    // terminal did not pass through it.
    writeFile(pager.string(), "#!/bin/sh\necho \"$LESS\" >\"" + (root / "paged").string() +
                                  "\"\ncat >>\"" + (root / "paged").string() + "\"\n");
    // The script is started by its path, which needs the execute permission.
    fs::permissions(pager, fs::perms::owner_all);
  }

  // What the pager was given, LESS first; none when it did not run.
  std::optional<std::string> paged() const {
    std::optional<std::string> bytes = fileBytes((root / "paged").string());
    // Reading uses up the record, so the next call tells only of runs since this one. Left in
    // place, the first paged report would make the later checks for "not paged" fail.
    fs::remove(root / "paged");
    return bytes;
  }

  fs::path pager;
};

TEST_F(Paging, LongOutputOnATerminalGoesThroughThePager) {
  const std::string setting = "PAGER=" + pager.string();
  // The report's four lines fill a terminal of four rows, not one of forty.
  const Outcome longer = runOnTerminal({"report", "--color", "never"}, root, {setting}, 4);
  EXPECT_EQ(longer.status, 0) << longer.out;
  const std::optional<std::string> given = paged();
  ASSERT_TRUE(given.has_value()) << longer.out;
  // The leading R is the value of LESS that the pager received. No case sets LESS and toolRun
  // removes an inherited one, so it comes from zalto.
  EXPECT_TRUE(given->starts_with("R\nLaunches counted in ZALTO.STA")) << *given;
  EXPECT_NE(given->find("Trivia"), std::string::npos);
  EXPECT_EQ(longer.out.find("Trivia"), std::string::npos) << longer.out;

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    unsigned short rows;
  };
  // Each case has its own reason to skip the pager: a screen with room to spare, --no-pager after
  // the command, --no-pager before it, and an empty PAGER, which turns paging off even though the
  // report fills the four rows.
  const std::vector<Case> straight = {
      {{"report"}, {setting}, 40},
      {{"report", "--no-pager"}, {setting}, 4},
      {{"--no-pager", "report"}, {setting}, 2},
      {{"report"}, {"PAGER="}, 4},
  };
  for (const Case& c : straight) {
    const Outcome shown = runOnTerminal(c.arguments, root, c.environment, c.rows);
    EXPECT_EQ(shown.status, 0) << caseName(c.arguments) << shown.out;
    EXPECT_FALSE(paged().has_value()) << caseName(c.arguments);
    EXPECT_NE(shown.out.find("Chess"), std::string::npos) << caseName(c.arguments) << shown.out;
  }
  // A paged menu is not cleared first: the pager keeps its own screen.
  const Outcome menu = runOnTerminal({"show", "menu.bbs"}, root, {setting}, 2);
  EXPECT_EQ(menu.status, 0) << menu.out;
  const std::optional<std::string> pagedMenu = paged();
  ASSERT_TRUE(pagedMenu.has_value());
  EXPECT_EQ(pagedMenu->find("\x1B[2J"), std::string::npos) << *pagedMenu;
}

TEST_F(Paging, NeverWhenPiped) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"report"}, {"show", "menu.bbs"}, {"recent"}}) {
    // LINES=1 claims a screen that even a short output fills, so the pipe is what has to keep the
    // pager from running.
    const Outcome shown = zalto(arguments, {"PAGER=" + pager.string(), "LINES=1"});
    EXPECT_EQ(shown.status, 0) << caseName(arguments) << shown.err;
    EXPECT_FALSE(paged().has_value()) << caseName(arguments);
  }
}

// A pager that cannot be started leaves the text on the terminal.
TEST_F(Paging, APagerNotFoundLeavesTheTextOnTheTerminal) {
  // Three rows are fewer than the report's four lines, so the pager is tried. Its failure must
  // neither lose the text nor change the exit status.
  const Outcome shown = runOnTerminal({"report"}, root, {"PAGER=no-such-pager-here"}, 3);
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_NE(shown.out.find("Trivia"), std::string::npos) << shown.out;
}

// --- Folders that are no statistics folder, and the lock's refusals ----------------

// lock and journal start make nothing in a folder without ZALTOM.CFG, and
// every command there points to --dir and to the statistics folder nearby.
TEST_F(Board, NoStatisticsFolderIsRefusedAndTheNearestNamed) {
  const fs::path above = fs::path(root).parent_path();
  const fs::path empty = root / "empty";
  // Stands outside the board, with no statistics folder for the refusal to name. TearDown knows
  // nothing of it, so the test removes it at the end; the checks before that are EXPECTs, which do
  // not return early and skip the removal.
  const fs::path lonely = fs::path(makeHostFolders("zn").root);
  fs::create_directory(empty);
  struct Case {
    fs::path folder;
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string here = "no ZALTOM.CFG in " + empty.string() + ", so it is no statistics folder";
  const std::string fromEmpty =
      here + "; " + root.string() + " holds one: give it with --dir " + root.string();
  const std::string nowhere = "no ZALTOM.CFG in " + lonely.string() +
                              ", so it is no statistics folder; run zalto in the folder that "
                              "holds ZALTOM.CFG, or name it with --dir DIR";
  // The folder is where zalto is started. The case started in the parent of root names the empty
  // folder with --dir and expects the same text, so the folder asked for, not the current one, is
  // what the refusal speaks of.
  const std::vector<Case> cases = {
      {empty, {"lock", "--", "true"}, fromEmpty},
      {empty, {"journal", "start"}, fromEmpty},
      {empty, {"report"}, fromEmpty},
      {empty, {"recent"}, fromEmpty},
      {empty, {"show"}, fromEmpty},
      {above, {"--dir", empty.string(), "lock", "--", "true"}, fromEmpty},
      {lonely, {"lock", "--", "touch", "ran"}, nowhere},
  };
  const auto before = treeState(root);
  const auto beforeLonely = treeState(lonely);
  for (const Case& c : cases) {
    const Outcome refused = runPiped(c.arguments, c.folder);
    // The status is 1, not the 2 of a refused command line: the words are valid and the folder is
    // at fault.
    EXPECT_EQ(refused.status, 1) << caseName(c.arguments);
    EXPECT_EQ(refused.out, "") << caseName(c.arguments);
    EXPECT_EQ(refused.err, "zalto: " + c.err + "\n") << caseName(c.arguments);
  }
  EXPECT_EQ(treeState(root), before);
  // Also shows that the locked "touch ran" did not run, since its file would appear here.
  EXPECT_EQ(treeState(lonely), beforeLonely);
  // Below the statistics folder, the one above is named.
  const Outcome below = runPiped({"report"}, folders.host);
  EXPECT_NE(below.err.find(root.string() + " holds one: give it with --dir " + root.string()),
            std::string::npos)
      << below.err;
  fs::remove_all(lonely);
}

// The lock's refusal names what the tool found at ZALTO.LCK, not the
// causes it could have.
TEST_F(Board, TheLocksRefusalNamesTheCauseFound) {
  const fs::path lock = root / "ZALTO.LCK";
  const std::string start =
      "zalto: the run lock ZALTO.LCK cannot be taken (failure 75, "
      "Path/File access error): ";
  const std::string end = "; the command was not run\n";
  struct Case {
    std::function<void()> make;
    std::string cause;
  };
  // Each function puts a different kind of object at the lock's path. The link's target is never
  // created, so the refusal has to come from looking at the link itself.
  const std::vector<Case> cases = {
      {[&] { fs::create_symlink(root / "elsewhere.lck", lock); },
       "ZALTO.LCK is a symbolic link, which no run follows; make it a plain file"},
      {[&] { fs::create_directory(lock); }, "ZALTO.LCK is a directory, not a regular file"},
      {[&] { mkfifo(lock.c_str(), 0600); }, "ZALTO.LCK is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    // Clears what the case before left, a directory included; a symbolic link is removed itself,
    // not what it points to.
    fs::remove_all(lock);
    c.make();
    const Outcome refused = zalto({"lock", "--", "touch", "ran"});
    EXPECT_EQ(refused.status, 75) << c.cause;
    std::string expected = start;
    expected += c.cause;
    EXPECT_EQ(refused.err, expected + end);
    // The board starts with its journal on, and journal start would then only say so. Without
    // ZALTO.LOG it has to try to make one, and so meets the lock.
    fs::remove(root / "ZALTO.LOG");
    const Outcome journal = zalto({"journal", "start"});
    // The same lock failure ends the two commands differently: lock passes on the failure number
    // 75 as its status, while journal start ends with 1 and only names 75 in its text.
    EXPECT_EQ(journal.status, 1) << c.cause;
    std::string journalRefusal =
        "zalto: the run lock ZALTO.LCK cannot be taken (failure 75, "
        "Path/File access error): ";
    journalRefusal += c.cause;
    EXPECT_EQ(journal.err, journalRefusal + "; ZALTO.LOG is not made\n");
    EXPECT_FALSE(fs::exists(root / "ZALTO.LOG"));
  }
  // An immutable lock file refuses even root, so the case runs as anyone.
  fs::remove_all(lock);
  // A plain, empty lock file, so that the immutable flag is the one thing left to refuse it.
  writeFile(lock.string(), "");
  // Setting the flag can be refused, depending on the user's rights and the file system. The test
  // is then marked as skipped, but the cases in the loop above have already been checked.
  if (!setImmutable(lock.string())) {
    GTEST_SKIP() << immutableFlagRefusal(lock.string());
  }
  const Outcome immutable = zalto({"lock", "--", "touch", "ran"});
  // Cleared before the results are examined, because an immutable file cannot be deleted and
  // TearDown could not remove the folder.
  EXPECT_TRUE(clearImmutable(lock.string()));
  EXPECT_EQ(immutable.status, 75);
  EXPECT_EQ(immutable.err,
            start + "ZALTO.LCK is immutable or append-only (lsattr ZALTO.LCK shows it)" + end);
  EXPECT_FALSE(fs::exists(root / "ran"));
}

// A lock that stays taken names the processes that hold it: here a zalto
// lock and the command it runs, which shares the lock.
TEST_F(Board, ALockThatStaysTakenNamesItsHolders) {
  // Starts the holder without waiting for it. The file "held" is made by the locked command, so it
  // exists only once the lock is taken, and sleep 30 outlasts the 10 seconds that the second run
  // waits. With exec, sleep takes the place of sh instead of becoming a further process.
  const pid_t holder =
      startProgram(toolRun({"lock", "--", "sh", "-c", "touch held; exec sleep 30"}, root, {}));
  const auto end = std::chrono::steady_clock::now() + kRunTimeLimit;
  // Without this wait the second zalto could reach the lock first and run its command. The
  // deadline keeps a holder that never starts from hanging the test.
  while (!fs::exists(root / "held") && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Outcome waited = zalto({"lock", "--", "touch", "ran"});
  // Sent only after the second run has ended, so that the lock stays held throughout its wait.
  kill(holder, SIGTERM);
  EXPECT_EQ(waitForChild(holder), 128 + SIGTERM);
  EXPECT_EQ(waited.status, 70);
  // The holder's own process number is known from startProgram, but not that of the command it
  // runs, so the message is checked from its start and its end, with the unknown number left
  // between them.
  EXPECT_TRUE(waited.err.starts_with(
      "zalto: the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits for it "
      "(failure 70, Permission denied): held by process " +
      std::to_string(holder) + " (zalto), process "))
      << waited.err;
  EXPECT_TRUE(waited.err.ends_with("; end it if it hangs; the command was not run\n"))
      << waited.err;
  EXPECT_FALSE(fs::exists(root / "ran"));
}

// --- Options declared with CLI11's own checks --------------------------------------

// An option declared later with CLI11's own checks in place of the tool's
// is refused in the same voice, its range in plain numbers.
TEST(UsageErrors, CliElevensOwnChecksInPlainWords) {
  struct Case {
    std::vector<std::string> arguments;
    std::string text;
  };
  // These cases start no program: they call the functions that word the refusals directly, on a
  // small app built for each case. Days and keep differ at zero, which PositiveNumber refuses and
  // NonNegativeNumber accepts, hence "more than 0" against "0 or more".
  const std::vector<Case> cases = {
      {{"web", "--days", "0"}, "--days must be more than 0, not '0'"},
      {{"web", "--keep", "-1"}, "--keep must be 0 or more, not '-1'"},
      {{"web", "--node", "100"}, "--node must be from 1 to 99, not '100'"},
      {{"web", "--by", "nod"}, "--by must be door or node, not 'nod'; did you mean 'node'?"},
      {{"web", "--title"}, "--title needs a value; zalto help web tells more"},
      {{"web", "--dasy", "3"}, "unknown option '--dasy' for web; did you mean '--days'?"},
      {{"wbe"}, "unknown command 'wbe'; did you mean 'web'?"},
  };
  for (const Case& c : cases) {
    CLI::App app("", "zalto");
    app.require_subcommand(1);
    // Set before the subcommand is added, because CLI11 subcommands take this setting from their
    // parent when they are created. Under web, "--dasy 3" is then kept as left-over words instead
    // of raising an error.
    app.allow_extras();
    CLI::App* web = app.add_subcommand("web", "");
    double days = 0;
    double keep = 0;
    int node = 0;
    std::string by;
    std::string title;
    web->add_option("--days", days)->check(CLI::PositiveNumber);
    web->add_option("--keep", keep)->check(CLI::NonNegativeNumber);
    web->add_option("--node", node)->check(CLI::Range(1, 99));
    web->add_option("--by", by)->check(CLI::IsMember({"door", "node"}));
    web->add_option("--title", title);
    // CLI11's parse of a vector expects the arguments last first, so {"web", "--days", "0"} is
    // handed over as {"0", "--days", "web"}.
    std::vector<std::string> arguments(c.arguments.rbegin(), c.arguments.rend());
    std::string text;
    try {
      app.parse(arguments);
      // Reached when parse does not throw; words it did not recognise are still in the app, and
      // the text is made from them. A failed check or a missing value throws and is worded by
      // parseErrorText instead.
      text = unknownWordText(app);
    } catch (const CLI::ParseError& error) {
      text = parseErrorText(app, error);
    }
    EXPECT_EQ(text, c.text) << caseName(c.arguments);
  }
}

}  // namespace
