// zalto launch and ZALTOM started as the hosts operators run today start
// them: the drop file laid out where and as each host writes it, the
// command line taken from the README's own examples and filled in as the
// host fills it in, the standard input no terminal. Each launch is held to
// the launch of the same caller in the original layout, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kReadme = ZALTO_README_PATH;

constexpr std::chrono::seconds kRunTimeLimit{30};
// What every door of these tests exits with, so that zalto's own status
// shows it is the door's.
constexpr int kDoorStatus = 3;
// The door of the examples' launches, one the README's own board has.
constexpr int kDoor = 4;

// --- Running a program as a host starts it ---------------------------------------

// The program with its arguments as they are, no shell between, in
// `directory`, with standard input from /dev/null and its outputs into
// pipes: a host's door process, which has no terminal here.
Outcome runProgram(const std::vector<std::string>& command, const fs::path& directory,
                   const std::vector<std::string>& environment = {}) {
  ProgramRun run = programRun(command, directory);
  run.added = environment;
  run.timeLimit = kRunTimeLimit;
  return ::runProgram(run);
}

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> linesOfText(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- Drop files ---------------------------------------------------------------

// DOOR32.SYS as a host writes it: 11 lines, each ended with CR LF.
std::string door32(const std::string& realName, const std::string& handle) {
  return crLfLines(
      {"2", "5", "38400", "Example BBS 1.0", "7", realName, handle, "30", "60", "1", "1"});
}

// The same lines with LF alone, as a host writes them for a native
// program.
std::string lineFeedsOnly(std::string crLfText) {
  for (std::size_t at = crLfText.find("\r\n"); at != std::string::npos;
       at = crLfText.find("\r\n", at)) {
    crLfText.erase(at, 1);
  }
  return crLfText;
}

const std::vector<std::string> kDoorNames = {"Chess", "Word Hunt", "Trivia", "Go", "Trade Wars"};

// --- A board -------------------------------------------------------------------

// A statistics folder with five doors, its host beside it and node 1's
// DOOR.SYS when asked for; ZAINITM has run.
struct Board {
  HostFolders folders;
  fs::path root;

  Board()
      : folders(layOutBoard({.prefix = "zh", .doors = kDoorNames, .initialised = false})),
        root(folders.root) {}
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board() { removeBoard(folders); }

  void initialize() const { ASSERT_EQ(runProgram({kInitializer}, root).status, 0); }

  // The files a launch writes, under the host root given.
  std::vector<std::string> launchFiles(const fs::path& host) const {
    return {bytesOf(root / "ZALTO.STA"), bytesOf(host / "DISP" / "DOORS.BBS"),
            bytesOf(host / "DISP" / "DOORS.RIP")};
  }
  std::vector<std::string> launchFiles() const { return launchFiles(folders.host); }

  // The journal's launches, newest first, as zalto recent gives them.
  nlohmann::json recent() const {
    const Outcome shown = runProgram({kTool, "--dir", root, "recent", "--format", "json"}, root);
    EXPECT_EQ(shown.status, 0) << shown.err;
    if (shown.status != 0) return nlohmann::json::array();
    return nlohmann::json::parse(shown.out)["launches"];
  }
};

// What a launch of door 4 on node 1 leaves on a board in the original
// layout whose node 1 DOOR.SYS names `callerLine` on line 10, by ZALTOM:
// the files and the journal's launch.
struct OriginalLaunch {
  std::vector<std::string> files;
  nlohmann::json launch;
};

OriginalLaunch originalLaunchOf(const std::string& callerLine) {
  Board board;
  board.initialize();
  writeDropFile(board.folders, 1, dropFile(callerLine));
  const Outcome launched = runProgram({kRecorder, "01", std::to_string(kDoor)}, board.root);
  EXPECT_EQ(launched.status, 0) << launched.out;
  const nlohmann::json launches = board.recent();
  EXPECT_EQ(launches.size(), 1u);
  return OriginalLaunch{board.launchFiles(), launches.empty() ? nlohmann::json() : launches[0]};
}

// The launch a board's journal holds is the original layout's launch of
// the same caller, and the files are the same bytes.
void expectSameAsOriginal(const Board& board, const fs::path& host, const std::string& callerLine,
                          bool endedByZalto) {
  const OriginalLaunch original = originalLaunchOf(callerLine);
  EXPECT_EQ(board.launchFiles(host), original.files);
  // The launches alone: a launch refused before leaves its failure beside.
  nlohmann::json launches = nlohmann::json::array();
  for (const nlohmann::json& event : board.recent()) {
    if (event["event"] == "launch") launches.push_back(event);
  }
  ASSERT_EQ(launches.size(), 1u) << launches.dump();
  for (const char* field : {"node", "door", "name", "caller"}) {
    EXPECT_EQ(launches[0][field], original.launch[field]) << field;
  }
  if (endedByZalto) {
    EXPECT_EQ(launches[0]["exit"], kDoorStatus);
  }
}

// A door that notes where it ran, its arguments and whether its standard
// input was a terminal, then ends with kDoorStatus.
void writeDoor(const fs::path& door) {
  fs::create_directories(door.parent_path());
  writeFile(door,
            "#!/bin/sh\n"
            "{ pwd; echo \"$@\"; if [ -t 0 ]; then echo terminal; else echo no terminal; fi; } "
            "> \"$(dirname \"$0\")/ran\"\n"
            "exit " +
                std::to_string(kDoorStatus) + "\n");
  fs::permissions(door, fs::perms::owner_all);
}

// What the door noted: its folder, its arguments, its standard input.
std::vector<std::string> doorNotes(const fs::path& door) {
  return linesOfText(bytesOf(door.parent_path() / "ran"));
}

// --- The README's examples --------------------------------------------------------

// The lines of the fenced block that follows the marker of the example.
std::vector<std::string> readmeExample(const std::string& name) {
  const std::vector<std::string> lines = linesOfText(bytesOf(kReadme));
  const std::string marker = "<!-- host-example: " + name + " -->";
  std::vector<std::string> block;
  std::size_t k = 0;
  while (k < lines.size() && lines[k] != marker) ++k;
  EXPECT_LT(k, lines.size()) << "no " << marker << " in " << kReadme;
  if (k + 1 >= lines.size() || !lines[k + 1].starts_with("```")) {
    ADD_FAILURE() << "no fenced block right after " << marker;
    return block;
  }
  for (k += 2; k < lines.size() && !lines[k].starts_with("```"); ++k) block.push_back(lines[k]);
  return block;
}

// The Linux paths of the examples, as they are on this machine: each
// example's words are mapped by the longest prefix that fits.
using PathMap = std::vector<std::pair<std::string, std::string>>;

std::string mapped(const std::string& word, const PathMap& paths) {
  for (const auto& [written, here] : paths) {
    if (word == written || word.starts_with(written + "/"))
      return here + word.substr(written.size());
  }
  return word;
}

// Replaces every occurrence of each specifier, as a host fills in a
// command line.
std::string filledIn(std::string word, const std::map<std::string, std::string>& specifiers) {
  for (const auto& [specifier, value] : specifiers) {
    for (std::size_t at = word.find(specifier); at != std::string::npos;
         at = word.find(specifier, at + value.size())) {
      word.replace(at, specifier.size(), value);
    }
  }
  return word;
}

std::vector<std::string> commandOf(const std::vector<std::string>& words, const PathMap& paths,
                                   const std::map<std::string, std::string>& specifiers) {
  std::vector<std::string> command;
  command.reserve(words.size());
  for (const std::string& word : words)
    command.push_back(mapped(filledIn(word, specifiers), paths));
  return command;
}

// The value of a "key: value" line of an hjson block.
std::string hjsonValue(const std::vector<std::string>& block, const std::string& key) {
  for (const std::string& line : block) {
    const std::vector<std::string> words = wordsOf(line);
    if (words.size() == 2 && words[0] == key + ":") return words[1];
  }
  ADD_FAILURE() << "no " << key << " in the example";
  return "";
}

// The strings of the hjson list `key`, one a line.
std::vector<std::string> hjsonList(const std::vector<std::string>& block, const std::string& key) {
  std::vector<std::string> items;
  bool inList = false;
  for (const std::string& line : block) {
    const std::vector<std::string> words = wordsOf(line);
    if (words == std::vector<std::string>{key + ":", "["}) {
      inList = true;
    } else if (inList && words == std::vector<std::string>{"]"}) {
      return items;
    } else if (inList) {
      items.push_back(nlohmann::json::parse(line).get<std::string>());
    }
  }
  ADD_FAILURE() << "no list " << key << " in the example";
  return items;
}

// --- The README's host examples, run as their hosts run them -----------------------

// The door ran in `folder`, its own unless given, with the drop file as
// its argument and no terminal on its input, ended with its status, and
// nothing was written to the caller.
void expectDoorRanInItsFolder(const Outcome& launched, const fs::path& door,
                              const fs::path& dropFilePath, const fs::path& folder = {}) {
  EXPECT_EQ(launched.status, kDoorStatus) << launched.err;
  EXPECT_EQ(launched.out + launched.err, "");
  const fs::path ranIn = folder.empty() ? door.parent_path() : folder;
  EXPECT_EQ(doorNotes(door),
            (std::vector<std::string>{ranIn.string(), dropFilePath.string(), "no terminal"}));
}

// The machine's setting file of the tests' zalto, naming the board's
// statistics folder, in a folder of root's that nobody else may write, as
// /etc is; the variable that names it to the stand-in.
std::string systemSettingsFor(const Board& board) {
  const fs::path settings = board.root / "etc" / "zalto.conf";
  fs::create_directories(settings.parent_path());
  writeFile(settings, "dir = " + board.root.string() + "\n");
  return "ZALTO_TEST_SYSTEM_SETTINGS=" + settings.string();
}

// The most a host's command line may hold, filled in.
constexpr std::size_t kSynchronetCommandLength = 100;

// Synchronet runs the external program's command line with %# the node
// and %f the drop file it wrote in the node's folder, and starts it in the
// program's start-up folder, here the door's. For a native program it
// writes the file with LF line ends, DOOR.SYS with the alias on line 10,
// or DOOR32.SYS with it on line 7 and 0 and -1 for standard I/O on lines
// 1 and 2; for a DOS one with CR LF. The line, filled in with its paths,
// fits in Synchronet's 100 characters, as zalto finds the statistics
// folder in the machine's setting file.
TEST(HostExamples, SynchronetCommandLine) {
  const std::vector<std::string> block = readmeExample("synchronet");
  ASSERT_EQ(block.size(), 1u);
  const std::string synchronetDoor32 =
      lineFeedsOnly(crLfLines({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "7",
                               "Alice Smith", "Alice", "30", "60", "1", "1"}));
  struct Case {
    const char* what;
    std::string fileName;
    std::string bytes;
    std::string callerLine;  // line 10 of DOOR.SYS that names the same caller
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS with CR LF", "DOOR.SYS", dropFile("ALICE SMITH"), "ALICE SMITH"},
      {"DOOR.SYS with LF", "DOOR.SYS", lineFeedsOnly(dropFile("Alice")), "Alice"},
      {"DOOR32.SYS with LF", "DOOR32.SYS", synchronetDoor32, "Alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string filledLine =
        filledIn(block[0], {{"%#", "1"}, {"%f", "/sbbs/node1/" + c.fileName}});
    EXPECT_LE(filledLine.size(), kSynchronetCommandLength) << filledLine;
    Board board;
    board.initialize();
    const fs::path sbbs = board.root / "sbbs";
    const fs::path dropFilePath = sbbs / "node1" / c.fileName;
    fs::create_directories(dropFilePath.parent_path());
    writeFile(dropFilePath, c.bytes);
    const fs::path door = sbbs / "xtrn" / "mydoor" / "mydoor";
    writeDoor(door);
    const PathMap paths = {{"/sbbs", sbbs}, {"zalto", kToolStandIn}};
    const std::vector<std::string> command =
        commandOf(wordsOf(block[0]), paths, {{"%#", "1"}, {"%f", dropFilePath}});

    const Outcome launched = runProgram(command, door.parent_path(), {systemSettingsFor(board)});
    expectDoorRanInItsFolder(launched, door, dropFilePath);
    expectSameAsOriginal(board, board.folders.host, c.callerLine, true);
  }
}

// The DOOR.SYS with LF line ends that zalto launch counts above, put in
// the original layout's WCWORK/NODE1: ZALTOM keeps the DOS rule, reads it
// as one line and fails at the caller's step, counting nothing.
TEST(HostExamples, OriginalLayoutKeepsCrLfForDoorSys) {
  Board board;
  board.initialize();
  const std::vector<std::string> before = board.launchFiles();
  writeDropFile(board.folders, 1, lineFeedsOnly(dropFile("Alice")));
  const Outcome refused = runProgram({kRecorder, "01", std::to_string(kDoor)}, board.root);
  EXPECT_EQ(refused.status, 62);
  EXPECT_EQ(refused.out, reportBytes("Input past end of file", "ZALTOM  ", "0001:0003"));
  EXPECT_EQ(board.launchFiles(), before);
}

// A WWIV chain's command line with %N the node and %R its door.sys or %E
// its door32.sys, lower case, with LF line ends, in <bbs>/e/<node>/temp/;
// DOOR.SYS has the real name on line 10, DOOR32.SYS the handle on line 7
// and seconds on line 9. The chain runs in the BBS's folder; the host
// passes the statistics folder as ZALTO_DIR.
TEST(HostExamples, WwivChainCommandLine) {
  const std::vector<std::string> block = readmeExample("wwiv");
  ASSERT_EQ(block.size(), 2u);
  struct Case {
    const char* what;
    std::size_t line;  // of the README's block
    std::string fileName;
    std::string bytes;
    std::string callerLine;  // line 10 of DOOR.SYS that names the same caller
  };
  const std::vector<Case> cases = {
      {"door.sys with %R", 0, "door.sys", lineFeedsOnly(dropFile("Carol Vance")), "Carol Vance"},
      {"door32.sys with %E", 1, "door32.sys",
       lineFeedsOnly(crLfLines(
           {"2", "0", "38400", "WWIV", "3", "Carol Vance", "Caro", "30", "3540", "1", "1"})),
       "Caro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.initialize();
    const fs::path wwiv = board.root / "wwiv";
    const fs::path dropFilePath = wwiv / "e" / "1" / "temp" / c.fileName;
    fs::create_directories(dropFilePath.parent_path());
    writeFile(dropFilePath, c.bytes);
    const PathMap paths = {{"/wwiv", wwiv}, {"zalto", kTool}};
    const fs::path door = mapped("/wwiv/chains/mydoor/mydoor", paths);
    writeDoor(door);
    const std::vector<std::string> command = commandOf(
        wordsOf(block[c.line]), paths, {{"%N", "1"}, {"%R", dropFilePath}, {"%E", dropFilePath}});

    const Outcome launched = runProgram(command, wwiv, {"ZALTO_DIR=" + board.root.string()});
    expectDoorRanInItsFolder(launched, door, dropFilePath, wwiv);
    expectSameAsOriginal(board, board.folders.host, c.callerLine, true);
  }
}

// --- An ENiGMA-like board --------------------------------------------------------

// DOOR32.SYS as ENiGMA writes it for node `node`: CR LF line ends, line 2
// -1 for standard I/O, line 4 the board's name alone, line 9 a fixed 546.
std::string enigmaDoor32(const std::string& realName, const std::string& handle, int node) {
  return crLfLines({"2", "-1", "38400", "Harbour Lights BBS", "7", realName, handle, "30", "546",
                    "1", std::to_string(node)});
}

// The words of the README's set-up line for a drop-file board after
// "zalto board".
std::vector<std::string> readmeBoardSettings() {
  for (const std::string& line : linesOfText(bytesOf(kReadme))) {
    const std::vector<std::string> words = wordsOf(line);
    const auto board = std::find(words.begin(), words.end(), "board");
    if (std::find(words.begin(), board, "zalto") == board || board == words.end() ||
        board + 1 == words.end() || !(board + 1)->starts_with("--handover")) {
      continue;
    }
    return {board + 1, words.end()};
  }
  ADD_FAILURE() << "no zalto board --handover line in " << kReadme;
  return {};
}

// An ENiGMA-like host: its generic door module starts cmd in cwd with the
// README's args, {node} the node and {dropFilePath} the drop file it wrote
// into <drop folder>/node<n>/ for the door, and deletes that file when the
// door ends. It knows no WCWORK folders.
struct EnigmaHost {
  const Board& board;
  fs::path enigma = board.root / "enigma";
  std::vector<std::string> block = readmeExample("enigma");
  PathMap paths = {{"/srv/bbs/doorstat", board.root},
                   {"/opt/doors", enigma / "doors"},
                   {"/usr/bin/zalto", kTool}};
  fs::path door = mapped("/opt/doors/mydoor/mydoor", paths);

  explicit EnigmaHost(const Board& on) : board(on) { writeDoor(door); }

  fs::path dropFilePath(int node, const std::string& fileName) const {
    return enigma / "drop" / ("node" + std::to_string(node)) / fileName;
  }

  // Door `door` of the board on `node` for the caller the drop file names;
  // the door the README's block launches is replaced by `doorNumber`.
  Outcome launch(int node, int doorNumber, const std::string& bytes,
                 const std::string& fileName = "door32.sys") const {
    const fs::path dropFile = dropFilePath(node, fileName);
    fs::create_directories(dropFile.parent_path());
    writeFile(dropFile, bytes);
    std::vector<std::string> arguments = hjsonList(block, "args");
    std::replace(arguments.begin(), arguments.end(), std::to_string(kDoor),
                 std::to_string(doorNumber));
    std::vector<std::string> command = {mapped(hjsonValue(block, "cmd"), paths)};
    const std::vector<std::string> filled = commandOf(
        arguments, paths, {{"{node}", std::to_string(node)}, {"{dropFilePath}", dropFile}});
    command.insert(command.end(), filled.begin(), filled.end());
    Outcome launched = runProgram(command, mapped(hjsonValue(block, "cwd"), paths));
    fs::remove(dropFile);
    return launched;
  }
};

Outcome zaltoOn(const Board& board, std::vector<std::string> words) {
  words.insert(words.begin(), {kTool, "--dir", board.root});
  return runProgram(words, board.root);
}

// The README's argument list, as the host fills it in: the door runs in
// cwd with the drop file, and the launch is the original layout's.
TEST(HostExamples, EnigmaArgumentList) {
  Board board;
  board.initialize();
  const EnigmaHost host(board);
  ASSERT_EQ(hjsonValue(host.block, "dropFileType"), "DOOR32");
  const Outcome launched = host.launch(1, kDoor, enigmaDoor32("Bob Jones", "Bobby", 1));
  expectDoorRanInItsFolder(launched, host.door, host.dropFilePath(1, "door32.sys"));
  expectSameAsOriginal(board, board.folders.host, "Bobby", true);
}

// The board set up as the README sets up a drop-file board, no WCWORK,
// checked between doors as cron checks it: healthy after launches that
// counted, a problem naming the door while a node's latest launch counted
// nothing, healthy again once a launch on that node counts.
TEST(HostExamples, EnigmaBoardChecksOutBetweenDoors) {
  Board board;
  board.initialize();
  std::vector<std::string> settings = readmeBoardSettings();
  settings.insert(settings.begin(), "board");
  ASSERT_EQ(zaltoOn(board, settings).status, 0);
  const EnigmaHost host(board);
  const auto quietCheck = [&] { return zaltoOn(board, {"check", "--quiet"}).status; };
  EXPECT_EQ(quietCheck(), 0) << zaltoOn(board, {"check"}).out;

  EXPECT_EQ(host.launch(1, kDoor, enigmaDoor32("Bob Jones", "Bobby", 1)).status, kDoorStatus);
  EXPECT_EQ(host.launch(2, 2, enigmaDoor32("Ann Lee", "Annie", 2)).status, kDoorStatus);
  const Outcome healthy = zaltoOn(board, {"check"});
  EXPECT_EQ(quietCheck(), 0) << healthy.out;
  EXPECT_NE(healthy.out.find("ok      node 1: the latest launch, door 4 at "), std::string::npos)
      << healthy.out;
  for (const char* unasked : {"WCWORK", "DOOR.SYS", "\nwarning ", "\nproblem "}) {
    EXPECT_EQ(healthy.out.find(unasked), std::string::npos) << unasked << " in\n" << healthy.out;
  }

  // A door the settings do not have: the door runs, nothing is counted.
  const std::vector<std::string> before = board.launchFiles();
  EXPECT_EQ(host.launch(2, 9, enigmaDoor32("Ann Lee", "Annie", 2)).status, kDoorStatus);
  EXPECT_EQ(board.launchFiles(), before);
  EXPECT_EQ(quietCheck(), 1);
  const Outcome failing = zaltoOn(board, {"check"});
  EXPECT_NE(failing.out.find("problem node 2: the latest launch, door 9 at "), std::string::npos)
      << failing.out;
  EXPECT_NE(failing.out.find("door 9 is not in ZALTOM.CFG (failure 9"), std::string::npos)
      << failing.out;
  const nlohmann::json recent = board.recent();
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0]["event"], "failed") << recent.dump();
  EXPECT_EQ(recent[0]["node"], 2);
  EXPECT_EQ(recent[0]["door"], 9);

  EXPECT_EQ(host.launch(2, 1, enigmaDoor32("Ann Lee", "Annie", 2)).status, kDoorStatus);
  EXPECT_EQ(quietCheck(), 0) << zaltoOn(board, {"check"}).out;
  EXPECT_FALSE(fs::exists(board.folders.host + "/WCWORK"));
}

// A board whose doors mix DOOR.SYS (line 10, the real name) and
// DOOR32.SYS keeps the real name of DOOR32.SYS, line 6, in the statistics,
// the journal and every view; a DOOR32.SYS the host names otherwise is
// read as one all the same.
TEST(HostExamples, EnigmaBoardKeepingRealNames) {
  Board board;
  board.initialize();
  ASSERT_EQ(
      zaltoOn(board, {"board", "--handover", "drop-file", "--caller-name", "real-name"}).status, 0);
  const EnigmaHost host(board);
  EXPECT_EQ(host.launch(1, kDoor, enigmaDoor32("Bob Jones", "Bobby", 1), "session.drop").status,
            kDoorStatus);
  expectSameAsOriginal(board, board.folders.host, "Bob Jones", true);
  const Outcome callers = zaltoOn(board, {"report", "--by", "caller", "--format", "csv"});
  EXPECT_NE(callers.out.find("Bob Jones"), std::string::npos) << callers.out;
  EXPECT_EQ(callers.out.find("Bobby"), std::string::npos) << callers.out;
}

// DOSEMU2's unix command runs the Linux command of the batch file's line
// in the Linux folder the emulator was started in, the statistics folder;
// the host, in the emulator's drive C:, writes its drop file there, and
// ZALTOM.CFG names the host's folder by its Linux path.
TEST(HostExamples, DosHostUnderDosemu2) {
  const std::vector<std::string> block = readmeExample("dosemu2");
  Board board;
  const fs::path host = board.root / "dosemu" / "drive_c" / "WC";
  writeSettingsFile(board.folders, host, "5", kDoorNames);
  fs::create_directories(host / "DISP");
  fs::create_directories(host / "WCWORK" / "NODE1");
  writeFile(host / "WCWORK" / "NODE1" / "DOOR.SYS", dropFile("CY YOUNG"));
  board.initialize();
  std::vector<std::vector<std::string>> linuxCommands;
  for (const std::string& line : block) {
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty() || words[0] != "unix") continue;
    linuxCommands.push_back(
        commandOf({words.begin() + 1, words.end()}, {{"/usr/bin/ZALTOM", kRecorder}}, {}));
  }
  ASSERT_EQ(linuxCommands.size(), 1u);

  const Outcome counted = runProgram(linuxCommands[0], board.root);
  EXPECT_EQ(counted.status, 0) << counted.out;
  EXPECT_EQ(counted.out + counted.err, "");
  expectSameAsOriginal(board, host, "CY YOUNG", false);
}

// The original layout: the host's DOOR.SYS in WCWORK/NODE1, ZALTOM started
// in the statistics folder.
TEST(HostExamples, OriginalLayout) {
  const std::vector<std::string> block = readmeExample("original");
  ASSERT_EQ(block.size(), 1u);
  const std::vector<std::string> words = wordsOf(block[0]);
  ASSERT_GE(words.size(), 4u);
  ASSERT_EQ(words[0], "cd");
  ASSERT_EQ(words[2], "&&");
  // Tried by hand as the board's user; the host is that user already.
  const std::size_t start = words[3] == "sudo" ? 6 : 3;
  ASSERT_GT(words.size(), start);
  if (start == 6) {
    ASSERT_EQ(words[4], "-u");
  }
  Board board;
  board.initialize();
  writeDropFile(board.folders, 1, dropFile("DI DOE"));
  const PathMap paths = {{"/srv/bbs/doorstat", board.root}, {"ZALTOM", kRecorder}};
  const Outcome counted = runProgram(
      commandOf({words.begin() + static_cast<std::ptrdiff_t>(start), words.end()}, paths, {}),
      mapped(words[1], paths));
  EXPECT_EQ(counted.status, 0) << counted.out;
  EXPECT_EQ(counted.out + counted.err, "");
  expectSameAsOriginal(board, board.folders.host, "DI DOE", false);
}

// --- zalto launch --drop-file -------------------------------------------------------

// Each drop file a host may name gives the statistics, the menus and the
// journal of the original layout's launch of the caller it names: the
// same line chosen, the same cut to 17 bytes, the same blanks.
TEST(DropFileLaunch, CountsTheCallerAsTheOriginalLayoutDoes) {
  struct Case {
    const char* what;
    std::string fileName;
    std::string bytes;
    std::vector<std::string> formatOption;
    std::string callerLine;  // line 10 of DOOR.SYS that names the same caller
  };
  const std::vector<Case> cases = {
      {"door.sys in lower case", "door.sys", dropFile("ANN LEE"), {}, "ANN LEE"},
      {"DOOR32.SYS with a handle", "DOOR32.SYS", door32("Ann Lee", "Annie"), {}, "Annie"},
      {"door32.sys with an empty handle", "door32.sys", door32("Ann Lee", ""), {}, "Ann Lee"},
      {"DOOR32.SYS, neither name", "DOOR32.SYS", door32("", ""), {}, ""},
      {"DOOR32.SYS under another name",
       "dropfile.txt",
       door32("Ann Lee", "Annie"),
       {"--drop-format", "door32"},
       "Annie"},
      {"DOOR.SYS asked for by name",
       "DOOR32.SYS",
       dropFile("ANN LEE"),
       {"--drop-format", "DOOR-SYS"},
       "ANN LEE"},
      {"a handle to cut and blank",
       "DOOR32.SYS",
       door32("Ann", "@CLS@\x1b[2JAnnie the Great One"),
       {},
       "@CLS@\x1b[2JAnnie the Great One"},
      // Without --drop-format the layout is the content's.
      {"DOOR32.SYS under another name, by its content",
       "dropfile.txt",
       door32("Ann Lee", "Annie"),
       {},
       "Annie"},
      {"DOOR32.SYS with LF under another name",
       "DROP32",
       lineFeedsOnly(door32("Ann Lee", "Annie")),
       {},
       "Annie"},
      {"DOOR.SYS named DOOR32.SYS, by its content",
       "DOOR32.SYS",
       dropFile("ANN LEE"),
       {},
       "ANN LEE"},
      {"mixed line ends, the last line without one",
       "door32.sys",
       "2\r\n5\n38400\r\nExample BBS\n7\nAnn Lee\r\nAnnie\n30\n60\r\n1\n1",
       {},
       "Annie"},
      {"DOOR.SYS with LF, the last line without one",
       "DOOR.SYS",
       "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nANN LEE",
       {},
       "ANN LEE"},
      // Only where the content leaves the layout open does the name decide.
      {"DOOR32.SYS of 10 lines, by its name",
       "DOOR32.SYS",
       lineFeedsOnly(
           crLfLines({"2", "5", "38400", "BBS", "7", "Ann Lee", "Annie", "30", "60", "1"})),
       {},
       "Annie"},
      // --drop-format given wins over the content.
      {"a whole DOOR32.SYS read as the DOOR.SYS asked for",
       "DOOR32.SYS",
       door32("Ann Lee", "Annie"),
       {"--drop-format", "door-sys"},
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.initialize();
    const fs::path own = board.root / "drop" / "node1";
    fs::create_directories(own);
    writeFile(own / c.fileName, c.bytes);
    const fs::path door = board.root / "door" / "run";
    writeDoor(door);
    std::vector<std::string> command = {
        kTool, "launch", "1", std::to_string(kDoor), "--drop-file", (own / c.fileName).string()};
    command.insert(command.end(), c.formatOption.begin(), c.formatOption.end());
    command.insert(command.end(), {"--", door.string()});
    const Outcome launched = runProgram(command, board.root);
    EXPECT_EQ(launched.status, kDoorStatus) << launched.err;
    expectSameAsOriginal(board, board.folders.host, c.callerLine, true);
  }
}

// A drop file named relative to where the host started zalto is found
// from there, not from the statistics folder.
TEST(DropFileLaunch, RelativePathIsFoundFromWhereZaltoStarted) {
  Board board;
  board.initialize();
  const fs::path started = board.root / "xtrn";
  fs::create_directories(started / "node1");
  writeFile(started / "node1" / "door32.sys", door32("Eve Moss", "Evie"));
  const Outcome launched =
      runProgram({kTool, "launch", "--dir", board.root, "1", std::to_string(kDoor), "--drop-file",
                  "node1/door32.sys", "--", "/bin/sh", "-c", "exit 3"},
                 started);
  EXPECT_EQ(launched.status, kDoorStatus) << launched.err;
  expectSameAsOriginal(board, board.folders.host, "Evie", true);
}

// A drop file no launch may read counts nothing and writes nothing, yet
// the door runs and zalto ends with its status, silent on the caller's
// terminal.
TEST(DropFileLaunch, UnreadableDropFileLeavesTheLaunchUncounted) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> layOut;  // makes what is at the path
    std::string failed;  // the journal's failed line after its time; "" for none
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, "\tfailed\t1\t4\t53\t0001:0003\n"},
      {"a folder", [](const fs::path& path) { fs::create_directories(path); },
       "\tfailed\t1\t4\t75\t0001:0003\n"},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "\tfailed\t1\t4\t75\t0001:0003\n"},
      // Refused before the recorder's run begins: syslog alone says so.
      {"100 MB, sparse",
       [](const fs::path& path) {
         writeFile(path, door32("Ann Lee", "Annie"));
         fs::resize_file(path, std::uintmax_t{100} << 20);
       },
       ""},
      {"a DOOR32.SYS of 3 lines",
       [](const fs::path& path) {
         writeFile(path, crLfLines({"2", "5", "38400"}));
       },
       "\tfailed\t1\t4\t62\t0001:0003\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.initialize();
    const std::vector<std::string> before = board.launchFiles();
    const std::string journal = bytesOf(board.root / "ZALTO.LOG");
    const fs::path dropFilePath = board.root / "drop" / "DOOR32.SYS";
    fs::create_directories(dropFilePath.parent_path());
    c.layOut(dropFilePath);
    const fs::path door = board.root / "door" / "run";
    writeDoor(door);
    const Outcome launched = runProgram({kTool, "launch", "1", std::to_string(kDoor), "--drop-file",
                                         dropFilePath, "--", door.string()},
                                        board.root);
    EXPECT_EQ(launched.status, kDoorStatus);
    EXPECT_EQ(launched.out + launched.err, "");
    EXPECT_EQ(doorNotes(door).size(), 3u) << "the door did not run";
    EXPECT_EQ(board.launchFiles(), before);
    const std::string after = bytesOf(board.root / "ZALTO.LOG");
    ASSERT_TRUE(after.starts_with(journal));
    const std::string added = after.substr(journal.size());
    EXPECT_EQ(added.empty() ? "" : added.substr(added.find('\t')), c.failed);
  }
}

// A symbolic link that another user owns, in the drop file's place, is
// never followed: it could lead a run of root anywhere.
TEST(DropFileLaunch, AnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  Board board;
  board.initialize();
  const std::vector<std::string> before = board.launchFiles();
  const fs::path target = board.root / "real" / "DOOR32.SYS";
  fs::create_directories(target.parent_path());
  writeFile(target, door32("Ann Lee", "Annie"));
  const fs::path link = board.root / "drop" / "DOOR32.SYS";
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
  const Outcome launched = runProgram({kTool, "launch", "1", std::to_string(kDoor), "--drop-file",
                                       link, "--", "/bin/sh", "-c", "exit 3"},
                                      board.root);
  EXPECT_EQ(launched.status, kDoorStatus);
  EXPECT_EQ(launched.out + launched.err, "");
  EXPECT_EQ(board.launchFiles(), before);
  // The same link made the user's own is followed.
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
  EXPECT_EQ(runProgram({kTool, "launch", "1", std::to_string(kDoor), "--drop-file", link, "--",
                        "/bin/sh", "-c", "exit 3"},
                       board.root)
                .status,
            kDoorStatus);
  expectSameAsOriginal(board, board.folders.host, "Annie", true);
}

// A drop file option zalto cannot follow is a mistake of the command line:
// exit status 2 and a word on standard error, and no door runs.
TEST(DropFileLaunch, CommandLineMistakes) {
  Board board;
  board.initialize();
  const std::vector<std::vector<std::string>> mistakes = {
      {"launch", "1", "5", "--drop-file", "", "--", "/bin/sh", "-c", "touch ran"},
      {"launch", "1", "5", "--drop-format", "door32", "--", "/bin/sh", "-c", "touch ran"},
      {"launch", "1", "5", "--drop-file", "x", "--drop-format", "dorinfo", "--", "/bin/sh", "-c",
       "touch ran"},
      {"check", "--drop-format", "door32"},
  };
  for (std::vector<std::string> mistake : mistakes) {
    SCOPED_TRACE(testing::PrintToString(mistake));
    mistake.insert(mistake.begin(), kTool);
    const Outcome refused = runProgram(mistake, board.root);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("drop"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(board.root / "ran"));
  }
}

// zalto check --drop-file says what a launch would read from the file,
// in which layout and why, with which line ends, or why it would count
// nothing, with the failure it would meet.
TEST(DropFileCheck, PreviewsWhatALaunchWouldRead) {
  struct Case {
    const char* what;
    std::string fileName;
    std::string bytes;  // "" for no file
    std::vector<std::string> formatOption;
    int status;
    std::vector<std::string> findings;
  };
  const std::string byDoor32Content =
      "by its content (11 lines, line 1 a connection type 0 to 2, line 11 a number)";
  const std::string byDoorSysContent =
      "by its content (line 1 is no connection type 0 to 2, as a DOOR32.SYS begins with)";
  const std::string notWhole =
      "(line 1 is a connection type 0 to 2, but the file is not the 11 lines of a DOOR32.SYS "
      "with a number on line 11)";
  const std::string folder = "drop";
  const std::vector<Case> cases = {
      {"the handle",
       "DOOR32.SYS",
       door32("Ann Lee", "Annie"),
       {},
       0,
       {"ok      drop file: {path} is readable as a door32 drop file " + byDoor32Content +
        ", with CR LF line ends; the menus will show the caller as \"Annie\", from line 7, the "
        "handle"}},
      {"the real name, LF line ends",
       "door32.sys",
       lineFeedsOnly(door32("Ann Lee", "")),
       {},
       0,
       {"ok      drop file: {path} is readable as a door32 drop file " + byDoor32Content +
        ", with LF line ends; the menus will show the caller as \"Ann Lee\", from line 6, the "
        "real name (the handle is empty)"}},
      {"DOOR32.SYS under another name, mixed line ends",
       "session.drop",
       "2\r\n5\n38400\r\nExample BBS\n7\nAnn Lee\r\nAnnie\n30\n60\r\n1\n1\n",
       {},
       0,
       {"ok      drop file: {path} is readable as a door32 drop file " + byDoor32Content +
        ", with mixed line ends (CR LF, LF); the menus will show the caller as \"Annie\", from "
        "line 7, the handle"}},
      {"DOOR.SYS, LF line ends",
       "door.sys",
       lineFeedsOnly(dropFile("ANN LEE")),
       {},
       0,
       {"ok      drop file: {path} is readable as a door-sys drop file " + byDoorSysContent +
        ", with LF line ends; the menus will show the caller as \"ANN LEE\", from line 10"}},
      {"the layout --drop-format names",
       "DOOR32.SYS",
       lineFeedsOnly(door32("Ann Lee", "Annie")),
       {"--drop-format", "door-sys"},
       0,
       {"ok      drop file: {path} is readable as a door-sys drop file as --drop-format said, "
        "with LF line ends; the menus will show the caller as \"1\", from line 10"}},
      {"a DOOR32.SYS cut short, by its name",
       "DOOR32.SYS",
       lineFeedsOnly(
           crLfLines({"2", "5", "38400", "BBS", "7", "Ann Lee", "Annie", "30", "60", "1"})),
       {},
       0,
       {"warning drop file: {path} begins as a DOOR32.SYS does but is not one whole, so a "
        "launch reads it as a door32 drop file by its name. Name the layout the host writes "
        "with --drop-format, on the launch's command line as well",
        "ok      drop file: {path} is readable as a door32 drop file by its name, DOOR32.SYS " +
            notWhole +
            ", with LF line ends; the menus will show the caller as \"Annie\", from line 7, "
            "the handle"}},
      {"3 lines",
       "DOOR32.SYS",
       crLfLines({"2", "5", "38400"}),
       {},
       1,
       {"problem drop file: {path} holds fewer than the 7 lines a launch reads of a door32 drop "
        "file by its name, DOOR32.SYS " +
        notWhole +
        ", with CR LF line ends: a launch with --drop-file {path} is not counted (failure 62, "
        "Input past end of file). Check the path against the drop file the host writes, once "
        "it has written one"}},
      {"3 lines of the layout asked for",
       "dropfile",
       crLfLines({"2", "5", "38400"}),
       {"--drop-format", "door32"},
       1,
       {"problem drop file: {path} holds fewer than the 7 lines a launch reads of a door32 drop "
        "file as --drop-format said, with CR LF line ends: a launch with --drop-file {path} is "
        "not counted (failure 62, Input past end of file). Check --drop-format against the file "
        "the host writes"}},
      {"missing",
       "DOOR32.SYS",
       "",
       {},
       1,
       {"problem drop file: {path} is not there: a launch with --drop-file {path} is not counted "
        "(failure 53, File not found). Check the path once the host has written the file for a "
        "caller"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.initialize();
    const fs::path path = board.root / folder / c.fileName;
    fs::create_directories(path.parent_path());
    if (!c.bytes.empty()) writeFile(path, c.bytes);
    std::vector<std::string> command = {kTool, "check", "--drop-file",
                                        (fs::path(folder) / c.fileName).string()};
    command.insert(command.end(), c.formatOption.begin(), c.formatOption.end());
    const Outcome checked = runProgram(command, board.root);
    EXPECT_EQ(checked.status, c.status) << checked.out;
    const std::vector<std::string> lines = linesOfText(checked.out);
    for (const std::string& expected : c.findings) {
      const std::string finding = filledIn(expected, {{"{path}", path.string()}});
      EXPECT_NE(std::find(lines.begin(), lines.end(), finding), lines.end())
          << finding << "\nnot in\n"
          << checked.out;
    }
    // Nothing is said of line ends the reader takes either way.
    EXPECT_EQ(checked.out.find("LF alone"), std::string::npos) << checked.out;
    // The node folders are not looked at: the host names the drop file.
    EXPECT_EQ(checked.out.find("WCWORK"), std::string::npos) << checked.out;
    // The JSON form names the drop file it checked, for a monitoring script.
    command.insert(command.begin() + 2, {"--format", "json"});
    const Outcome json = runProgram(command, board.root);
    EXPECT_EQ(nlohmann::json::parse(json.out)["drop_file"], path.string()) << json.out;
  }
}

}  // namespace
