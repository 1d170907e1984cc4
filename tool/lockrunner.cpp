#include "tool/lockrunner.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/failures.h"
#include "common/runlock.h"

namespace {

constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;
constexpr int kSignalBase = 128;

struct SavedSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

// The tool holds the lock until the command has ended, so that Ctrl-C or
// Ctrl-\ at the terminal, which reach both, end the command and never the
// lock before it: the tool ignores them meanwhile, as system(3) does.
SavedSignals ignoreTerminalSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  SavedSignals saved;
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  return saved;
}

void restoreSignals(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
}

void writeError(const std::string& text) {
  const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  static_cast<void>(ignored);
}

// In the child: becomes the command. The lock's handle is closed on exec
// and stays with the tool alone.
[[noreturn]] void becomeCommand(const std::vector<std::string>& command,
                                const SavedSignals& saved) {
  restoreSignals(saved);
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  execvp(arguments.front(), arguments.data());
  const int error = errno;
  writeError(fmt::format("zalto: cannot run {}: {}\n", command.front(), std::strerror(error)));
  _exit(error == ENOENT ? kNotFound : kCannotRun);
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kSignalBase + WTERMSIG(waitStatus);
  return kCannotRun;
}

int runCommand(const std::vector<std::string>& command) {
  const SavedSignals saved = ignoreTerminalSignals();
  const pid_t child = fork();
  if (child == 0) becomeCommand(command, saved);
  int status = kCannotRun;
  if (child < 0) {
    writeError(fmt::format("zalto: cannot start {}: {}\n", command.front(), std::strerror(errno)));
  } else {
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    status = statusOf(waitStatus);
  }
  restoreSignals(saved);
  return status;
}

std::string lockFailureText(int failure) {
  const std::string number =
      fmt::format("(failure {}, {})", failure, failureMessage(static_cast<std::uint8_t>(failure)));
  if (failure == static_cast<int>(Failure::permissionDenied)) {
    return "the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits for it " +
           number + ": a ZALTOM, ZAINITM or zalto lock that hangs may hold it";
  }
  if (failure == static_cast<int>(Failure::pathFileAccessError)) {
    return "ZALTO.LCK cannot be used as the lock: a symbolic link, no regular file, or not "
           "writable " +
           number;
  }
  return "the run lock ZALTO.LCK could not be taken " + number;
}

}  // namespace

int runHoldingLock(ToolPlatform& platform, const std::vector<std::string>& command) {
  int status = kCannotRun;
  const RunOutcome run = runCaptured(platform, [&] {
    RunLock lock = takeRunLock();
    status = runCommand(command);
    releaseRunLock(lock);
  });
  if (run.status != 0) {
    writeError("zalto: " + lockFailureText(run.status) + "; the command was not run\n");
    return run.status;
  }
  return status;
}
