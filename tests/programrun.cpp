#include "tests/programrun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "tests/test_support.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

namespace fs = std::filesystem;

// The command line and environment as exec takes them, made before the
// fork: the child then only calls what is safe between fork and exec.
struct ExecArguments {
  // The program's path as run, which may be a copy of the one given.
  std::string program;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// A build folder may lie where only its owner may enter (a clone in
// root's home, mode 0700), so another user cannot start the programs
// built there. A run as another user starts a copy instead, made once
// for each program into a folder every user may enter; the folder goes
// when the test program ends.
class ReachableCopies {
 public:
  ReachableCopies() = default;
  ReachableCopies(const ReachableCopies&) = delete;
  ReachableCopies& operator=(const ReachableCopies&) = delete;
  ReachableCopies(ReachableCopies&&) = delete;
  ReachableCopies& operator=(ReachableCopies&&) = delete;
  ~ReachableCopies() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // The copy keeps the program's own name, in a folder of its own, since
  // two programs given by different paths may share a name.
  const std::string& of(const std::string& program) {
    const auto known = copies_.find(program);
    if (known != copies_.end()) return known->second;
    const fs::path folder = fs::path(made()) / std::to_string(copies_.size());
    fs::create_directory(folder);
    openToEveryone(folder);
    const fs::path copy = folder / fs::path(program).filename();
    fs::copy_file(program, copy);
    openToEveryone(copy);
    return copies_.emplace(program, copy.string()).first->second;
  }

 private:
  const std::string& made() {
    if (!folder_.empty()) return folder_;
    std::string pattern = "/tmp/zrunXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("no folder for the programs run as another user: " + pattern);
    }
    folder_ = pattern;
    openToEveryone(folder_);
    return folder_;
  }

  // Set outright: the umask would take bits away from what is made.
  static void openToEveryone(const fs::path& path) {
    if (chmod(path.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot open " + path.string() + " to every user");
    }
  }

  std::string folder_;
  std::map<std::string, std::string> copies_;
};

ReachableCopies& reachableCopies() {
  static ReachableCopies copies;
  return copies;
}

// Only a program given by its whole path is copied: one found on PATH is
// the system's, which every user reaches, and a relative path names a
// program of the run's folder, found once the run is in it.
std::string programToRun(const ProgramRun& run) {
  const std::string& program = run.command.front();
  if (!run.identity || !program.starts_with('/')) return program;
  return reachableCopies().of(program);
}

std::string nameOf(const std::string& setting) { return setting.substr(0, setting.find('=')); }

void removeVariable(std::vector<std::string>& environment, const std::string& name) {
  std::erase_if(environment, [&](const std::string& setting) { return nameOf(setting) == name; });
}

// Where zalto finds the statistics folder: a value the test's own
// environment holds never reaches a run unless the run adds it.
const std::vector<std::string> kFolderVariables = {"ZALTO_DIR", "ZALTO_TEST_SYSTEM_SETTINGS"};

std::vector<std::string> environmentOf(const ProgramRun& run) {
  std::vector<std::string> environment;
  for (char** setting = environ; *setting != nullptr; ++setting) environment.emplace_back(*setting);
  for (const std::string& name : kFolderVariables) removeVariable(environment, name);
  for (const std::string& name : run.removed) removeVariable(environment, name);
  for (const std::string& setting : run.added) {
    removeVariable(environment, nameOf(setting));
    if (setting.find('=') != std::string::npos) environment.push_back(setting);
  }
  return environment;
}

// Kept where it is made: argv and envp point into `run` and the result.
// False for a run without a command.
bool prepareExec(const ProgramRun& run, ExecArguments& exec) {
  if (run.command.empty()) return false;
  exec.program = programToRun(run);
  exec.environment = environmentOf(run);
  exec.argv.push_back(exec.program.data());
  for (auto word = run.command.begin() + 1; word != run.command.end(); ++word) {
    exec.argv.push_back(const_cast<char*>(word->c_str()));
  }
  exec.argv.push_back(nullptr);
  for (std::string& setting : exec.environment) exec.envp.push_back(setting.data());
  exec.envp.push_back(nullptr);
  return true;
}

void redirect(int handle, const char* path, int flags) {
  const int opened = open(path, flags);
  if (opened < 0 || dup2(opened, handle) < 0) _exit(125);
  close(opened);
}

// In a child whose standard handles are in place: becomes the program.
[[noreturn]] void becomeProgram(const ProgramRun& run, const ExecArguments& exec) {
  if (run.closedHandle) close(*run.closedHandle);
  if (run.identity && (setgroups(run.identity->groups.size(), run.identity->groups.data()) != 0 ||
                       setgid(run.identity->group) != 0 || setuid(run.identity->user) != 0)) {
    _exit(124);
  }
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
  if (run.searchPath) {
    execvpe(exec.argv[0], exec.argv.data(), exec.envp.data());
  } else {
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  }
  _exit(127);
}

// A pipe whose ends close with it.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeReading();
    closeWriting();
  }
  bool made() const { return ends[0] >= 0; }
  int reading() const { return ends[0]; }
  int writing() const { return ends[1]; }
  void closeReading() { closeEnd(ends[0]); }
  void closeWriting() { closeEnd(ends[1]); }
  static void closeEnd(int& end) {
    if (end >= 0) close(end);
    end = -1;
  }
};

// The exit status once the child has ended; none while it runs.
std::optional<int> endedStatus(pid_t child) {
  int waitStatus = 0;
  if (waitpid(child, &waitStatus, WNOHANG) != child) return std::nullopt;
  return exitStatusOf(waitStatus);
}

int killed(pid_t child) {
  kill(child, SIGKILL);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  return exitStatusOf(waitStatus);
}

// Reads what the open handles have within `waitMilliseconds`; a handle
// whose writers are all gone is taken out. False when nothing came.
bool readReady(pollfd (&handles)[2], std::string* (&texts)[2], int waitMilliseconds) {
  if (poll(handles, 2, waitMilliseconds) <= 0) return false;
  for (int k = 0; k < 2; ++k) {
    if (handles[k].fd < 0 || handles[k].revents == 0) continue;
    char buffer[4096];
    const ssize_t count = read(handles[k].fd, buffer, sizeof buffer);
    if (count > 0) {
      texts[k]->append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      handles[k].fd = -1;
    }
  }
  return true;
}

bool anyOpen(const pollfd (&handles)[2]) { return handles[0].fd >= 0 || handles[1].fd >= 0; }

// Reads both outputs while the child runs, and what is left in them once
// it has ended. A process the run left behind may keep the pipes open:
// the run's end, not theirs, ends the reading.
int collectOutputs(pid_t child, int outHandle, int errHandle, SteadyClock::time_point end,
                   Outcome& outcome) {
  pollfd handles[2] = {{outHandle, POLLIN, 0}, {errHandle, POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  std::optional<int> status;
  while (!status) {
    if (anyOpen(handles)) {
      readReady(handles, texts, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    status = endedStatus(child);
    if (!status && SteadyClock::now() > end) status = killed(child);
  }
  // A process still writing into them is given a moment, not the run's time.
  const auto drainEnd = SteadyClock::now() + std::chrono::seconds(1);
  while (anyOpen(handles) && SteadyClock::now() < drainEnd && readReady(handles, texts, 0)) {
  }
  return *status;
}

// What the terminal showed until the program's end or the time's.
std::string readTerminal(int terminal, SteadyClock::time_point end) {
  std::string shown;
  while (SteadyClock::now() < end) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    // The terminal's side reports the end of the program as EIO.
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  return shown;
}

}  // namespace

ProgramRun programRun(const std::vector<std::string>& command, const std::string& directory) {
  ProgramRun run;
  run.command = command;
  run.directory = directory;
  return run;
}

std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Outcome runProgram(const ProgramRun& run) {
  Outcome outcome;
  ExecArguments exec;
  if (!prepareExec(run, exec)) return outcome;
  Pipe out;
  Pipe err;
  if (!out.made() || !err.made()) return outcome;
  const pid_t child = fork();
  if (child == 0) {
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    if (dup2(out.writing(), STDOUT_FILENO) < 0 || dup2(err.writing(), STDERR_FILENO) < 0) {
      _exit(125);
    }
    becomeProgram(run, exec);
  }
  out.closeWriting();
  err.closeWriting();
  if (child < 0) return outcome;
  const auto end = SteadyClock::now() + run.timeLimit;
  outcome.status = collectOutputs(child, out.reading(), err.reading(), end, outcome);
  return outcome;
}

Outcome runOnTerminal(const ProgramRun& run) {
  winsize size{};
  size.ws_row = run.terminalRows;
  size.ws_col = run.terminalColumns;
  const bool sized = run.terminalRows != 0 || run.terminalColumns != 0;
  Outcome outcome;
  ExecArguments exec;
  if (!prepareExec(run, exec)) return outcome;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, sized ? &size : nullptr);
  if (child == 0) becomeProgram(run, exec);
  if (child < 0) return outcome;
  const auto end = SteadyClock::now() + run.timeLimit;
  outcome.out = readTerminal(terminal, end);
  close(terminal);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now());
  outcome.status = waitForProgram(child, std::max(left, std::chrono::milliseconds(0)));
  return outcome;
}

pid_t startProgram(const ProgramRun& run) {
  ExecArguments exec;
  if (!prepareExec(run, exec)) return -1;
  const pid_t child = fork();
  if (child == 0) {
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
    redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
    becomeProgram(run, exec);
  }
  return child;
}

int waitForProgram(pid_t child, std::chrono::milliseconds timeLimit) {
  const auto end = SteadyClock::now() + timeLimit;
  for (;;) {
    if (const std::optional<int> status = endedStatus(child)) return *status;
    if (SteadyClock::now() > end) return killed(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
