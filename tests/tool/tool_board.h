// zalto run as an operator runs it, on a board laid out for each test
// beside the real programs whose files it reads: how the tool's tests
// start a program, read what it wrote, and the boards they begin on.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"

// How long a run of these tests may take before it is killed.
constexpr std::chrono::seconds kRunTimeLimit{30};

// --- Files ------------------------------------------------------------------

// A file's bytes; none for a missing file.
std::string bytesOf(const std::filesystem::path& path);

// --- Running the programs -----------------------------------------------------

// How these tests start a program: in `directory`, standard input from
// /dev/null, with NO_COLOR only when the environment given sets it.
ProgramRun toolRun(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory,
                   const std::vector<std::string>& environment);

// Its two outputs into pipes.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory,
                   const std::vector<std::string>& environment = {});

// Its standard handles on a pseudo-terminal, as at the operator's terminal.
Outcome runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment);

// Started with every standard handle on /dev/null; its process.
pid_t startQuietly(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory);

// The exit status of a started run, killed when still running at `end`.
int waitForChild(pid_t child, std::chrono::steady_clock::time_point end);

// Whether the file is there within the time, looked for every 5 ms.
bool appearsWithin(const std::filesystem::path& path, std::chrono::milliseconds timeLimit);

// Takes the run lock as a run takes it, on its own open file, and keeps it
// until the handle is closed.
int holdRunLock(const std::filesystem::path& lockFile);

// --- Reading the output -------------------------------------------------------

// The lines of a text, without their LF.
std::vector<std::string> outputLines(const std::string& text);

// The finding lines that start with the label and subject, such as
// "problem DISP:".
std::vector<std::string> findingsOf(const std::string& output, const std::string& label,
                                    const std::string& subject);

// The records of a CSV text by RFC 4180: quoted fields may hold commas,
// doubled quotes and line ends; every record ends with CR LF.
std::vector<std::vector<std::string>> csvRecords(const std::string& text);

// Today as the journal writes it.
std::string todayIso();

// Whether the text is a time as the journal writes it, with its offset
// from UTC: YYYY-MM-DDTHH:MM:SS+HH:MM.
bool isJournalTime(const std::string& time);

// --- A host tree ---------------------------------------------------------------

// The statistics folder with ZALTOM.CFG and the host under it: DISP and
// two nodes with a drop file each; ZAINITM has run, so the statistics,
// the first menu, the lock file and the journal are there.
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
    for (const std::filesystem::path& path : immutable) {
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

  std::filesystem::path nodeFolder(int node) const {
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
  std::filesystem::path root;
  std::filesystem::path host;
  std::filesystem::path display;
  std::vector<std::filesystem::path> immutable;
};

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
