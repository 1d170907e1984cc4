/*
 * Lays out a board in a fresh folder, takes it down again, and turns a folder tree into a map that
 * tests can compare. A layout goes from settings and drop files to an optional ZAINITM run, and
 * the folders it returns are what the caller later hands back for removal.
 */
#include "tests/board_fixture.h"

#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "tests/programrun.h"

namespace fs = std::filesystem;

// The extern declarations in the header give these const strings external linkage.
const std::string kTool = ZALTO_PATH;
const std::string kRecorder = ZALTOM_PATH;
const std::string kInitializer = ZAINITM_PATH;
const std::string kToolStandIn = ZALTO_STANDIN_PATH;

HostFolders layOutBoard(const BoardPlan& plan) {
  HostFolders folders = makeHostFolders(plan.prefix);
  writeSettingsFile(folders, folders.host, std::to_string(plan.doors.size()), plan.doors);
  for (std::size_t node = 1; node <= plan.callers.size(); ++node) {
    writeDropFile(folders, node, dropFile(plan.callers[node - 1]));
  }
  // Without ZAINITM's run the plan's journal flag has no effect.
  if (!plan.initialised) return folders;
  const Outcome initialised = runProgram(programRun({kInitializer}, folders.root));
  if (initialised.status != 0) {
    // The throw keeps the caller from ever getting the folders, so the tree is removed here.
    removeBoard(folders);
    throw std::runtime_error("ZAINITM ended with " + std::to_string(initialised.status) +
                             " on the board in " + folders.root + ": " + initialised.out +
                             initialised.err);
  }
  if (!plan.journal) fs::remove(folders.root + "/ZALTO.LOG");
  return folders;
}

void removeBoard(const HostFolders& folders) {
  std::error_code ignored;
  // A folder a test closed is opened to its owner again before the walk
  // goes into it.
  fs::permissions(folders.root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto entry = fs::recursive_directory_iterator(
           folders.root, fs::directory_options::skip_permission_denied, ignored);
       entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
    // is_directory follows links, so without the second test a link's target outside the board
    // would have its mode changed.
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(folders.root, ignored);
}

std::map<std::string, std::string> treeState(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    // lstat describes a link itself, not its target.
    lstat(entry.path().c_str(), &status);
    std::string description = std::to_string(status.st_mode) + " " +
                              std::to_string(status.st_mtim.tv_sec) + "." +
                              std::to_string(status.st_mtim.tv_nsec);
    // The mode is in decimal, file type included: a regular file of mode 0644 begins with 33188.
    if (S_ISREG(status.st_mode)) description += " " + fileBytes(entry.path()).value_or("");
    state[fs::relative(entry.path(), root).string()] = description;
  }
  return state;
}
