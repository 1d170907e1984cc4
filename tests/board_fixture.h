// Boards laid out in fresh folders of /tmp for the tests that run the real
// programs on them: the programs as the build made them, what a board has,
// how it is laid out and removed, and the state of its tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

// The programs under test, by their paths in the build: zalto, ZALTOM,
// ZAINITM, and the stand-in of zalto that takes the machine's setting file
// from a variable.
extern const std::string kTool;
extern const std::string kRecorder;
extern const std::string kInitializer;
extern const std::string kToolStandIn;

// What a board has when a test begins on it.
struct BoardPlan {
  // Its folder in /tmp is named by the prefix and six letters after it;
  // kept short, so that the programs see every folder in its DOS form.
  std::string prefix;
  // The doors ZALTOM.CFG names, door 1 first, their count as written.
  std::vector<std::string> doors;
  // Node k's DOOR.SYS names callers[k - 1]: one node for each caller.
  std::vector<std::string> callers = {};
  // ZAINITM has run: the statistics, the first menus, the lock file and
  // the journal are there.
  bool initialised = true;
  // The journal ZAINITM began is kept; a board without one has none.
  bool journal = true;
};

// The board of `plan` laid out: the statistics folder with ZALTOM.CFG,
// the host root under it naming its own path, its display folder, and the
// nodes with their drop files; then ZAINITM's run when the plan has it.
// Throws when any step fails, ZAINITM's run included.
HostFolders layOutBoard(const BoardPlan& plan);

// Removes the board's whole tree, folders a test closed to their owner
// included; what cannot be removed is left.
void removeBoard(const HostFolders& folders);

// Every entry under a folder with its kind, bytes, mode and time of its
// last change, so that a test sees any file a run wrote, made or touched.
std::map<std::string, std::string> treeState(const std::filesystem::path& root);
