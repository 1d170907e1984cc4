// Starting a program from a test: its command line, folder, environment,
// standard handles, user and time limit, and what it wrote and ended with.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A user and group for a run, given by number: no account is needed. The
// run belongs to the supplementary groups listed, and to no other.
struct Identity {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups = {};
};

// How to start a program. Standard input is /dev/null, never a terminal,
// unless the run is on a pseudo-terminal.
struct ProgramRun {
  // The program's path first, then its arguments, as they are: no shell.
  std::vector<std::string> command;
  // Looks the program up on PATH, as a shell would, when it has no '/'.
  bool searchPath = false;
  // Where it starts; empty for the test's own folder.
  std::string directory;
  // The test's own environment, without ZALTO_DIR and
  // ZALTO_TEST_SYSTEM_SETTINGS, which say where zalto works, and without the variables named in
  // `removed`, then with each "NAME=value" of `added` in turn (a later one wins; a bare NAME
  // removes it).
  std::vector<std::string> removed;
  std::vector<std::string> added;
  // A standard handle closed for the run instead of given.
  std::optional<int> closedHandle;
  // Switched to, groups and all, before the folder is entered. A program
  // given by its whole path is run from a copy that every user may reach
  // (made once a test program), since its build folder may be closed to
  // that user.
  std::optional<Identity> identity;
  // A run still going then is killed, and ends with 128 + SIGKILL.
  std::chrono::seconds timeLimit{30};
  // The size of the pseudo-terminal of runOnTerminal; 0 leaves it unset.
  unsigned short terminalRows = 0;
  unsigned short terminalColumns = 0;
};

// The run of `command` in `directory`, the rest as above.
ProgramRun programRun(const std::vector<std::string>& command, const std::string& directory);
// The program's path and then its arguments.
std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& arguments);

// The status as a shell gives it (128 and the number of a signal that
// ended the run), and what the run wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Standard output and error each into a pipe, read until the run has ended.
// A child that failed before the program ran ends with 124 (identity),
// 125 (standard handles), 126 (folder) or 127 (no such program).
Outcome runProgram(const ProgramRun& run);

// Every standard handle on a pseudo-terminal, as at the operator's
// terminal: what the terminal showed comes in `out`.
Outcome runOnTerminal(const ProgramRun& run);

// Starts the run with every standard handle on /dev/null and returns at
// once with its process, for a test that watches or kills it itself.
pid_t startProgram(const ProgramRun& run);

// The exit status of a started run once it has ended; killed when still
// running after `timeLimit`.
int waitForProgram(pid_t child, std::chrono::milliseconds timeLimit);
