#include "tool/lockrunner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/failures.h"
#include "common/runlock.h"

namespace {

constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;
constexpr int kSignalBase = 128;

// What the tool changes of its own signal handling while the command runs,
// so that the child can start from the state the tool was started in.
struct SavedSignals {
  sigset_t mask{};
  struct sigaction quit {};
  struct sigaction childEnded {};
};

// The signals the tool passes on to the command.
sigset_t relayedSignals() {
  sigset_t relayed;
  sigemptyset(&relayed);
  sigaddset(&relayed, SIGTERM);
  sigaddset(&relayed, SIGHUP);
  sigaddset(&relayed, SIGINT);
  return relayed;
}

// The tool holds the lock until the command has ended, so no signal may end
// the tool first: TERM, HUP and INT are blocked and taken one by one while
// the tool waits (see waitForCommand), and Ctrl-\ at the terminal, which
// reaches the command too, is ignored, as system(3) does. The end of the
// child is blocked as well, so that it waits to be taken in the same way,
// and set to its default action, which a parent that ignores it would
// otherwise leave ignored and the child's status lost.
SavedSignals takeOverSignals() {
  SavedSignals saved;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGCHLD, &byDefault, &saved.childEnded);
  sigset_t blocked = relayedSignals();
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &saved.mask);
  return saved;
}

void restoreSignals(const SavedSignals& saved) {
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigaction(SIGCHLD, &saved.childEnded, nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

void writeError(const std::string& text) {
  const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  static_cast<void>(ignored);
}

// In the child: becomes the command. The command keeps the lock's handle
// open across the exec: the lock belongs to the open file description and
// lasts while any process holds it, so it lasts as long as the command
// even if the tool is killed.
[[noreturn]] void becomeCommand(const std::vector<std::string>& command, int lockHandle,
                                const SavedSignals& saved) {
  restoreSignals(saved);
  const int flags = fcntl(lockHandle, F_GETFD);
  if (flags >= 0) fcntl(lockHandle, F_SETFD, flags & ~FD_CLOEXEC);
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

// Ctrl-C at the terminal reaches the command as it reaches the tool; sent
// on as well, the command would see it twice, which some commands take as
// "stop now" rather than "stop".
bool reachedTheCommandAlready(const siginfo_t& signal) {
  return signal.si_signo == SIGINT && signal.si_code == SI_KERNEL;
}

// Takes the blocked signals one at a time until the child has ended: the
// end of the child is looked for at each, and a signal meant for the tool
// goes on to the command, which decides whether it ends.
int waitForCommand(pid_t child) {
  sigset_t awaited = relayedSignals();
  sigaddset(&awaited, SIGCHLD);
  for (;;) {
    int waitStatus = 0;
    const pid_t ended = waitpid(child, &waitStatus, WNOHANG);
    if (ended == child) return statusOf(waitStatus);
    // No such child to wait for: nothing more will come of it.
    if (ended < 0 && errno != EINTR) return kCannotRun;
    siginfo_t signal{};
    if (sigwaitinfo(&awaited, &signal) < 0) continue;
    if (signal.si_signo != SIGCHLD && !reachedTheCommandAlready(signal)) {
      kill(child, signal.si_signo);
    }
  }
}

// A relayed signal that came once the command had ended is meant for a
// command that is gone: it is taken here, so that it does not end the
// tool before it reports the command's status.
void dropSignalsForTheEndedCommand() {
  const sigset_t relayed = relayedSignals();
  const timespec now{};
  while (sigtimedwait(&relayed, nullptr, &now) > 0) {
  }
}

int runCommand(const std::vector<std::string>& command, int lockHandle) {
  const SavedSignals saved = takeOverSignals();
  const pid_t child = fork();
  if (child == 0) becomeCommand(command, lockHandle, saved);
  int status = kCannotRun;
  if (child < 0) {
    writeError(fmt::format("zalto: cannot start {}: {}\n", command.front(), std::strerror(errno)));
  } else {
    status = waitForCommand(child);
    dropSignalsForTheEndedCommand();
  }
  restoreSignals(saved);
  return status;
}

std::string failureText(int failure) {
  return fmt::format("(failure {}, {})", failure,
                     failureMessage(static_cast<std::uint8_t>(failure)));
}

// The lock was taken by a run all along: the wait ran out.
std::string waitedTooLongText(int failure) {
  if (failure != static_cast<int>(Failure::permissionDenied)) {
    return "the run lock ZALTO.LCK could not be taken " + failureText(failure);
  }
  return "the run lock ZALTO.LCK stayed taken for 10 seconds, as long as a run waits for it " +
         failureText(failure) + ": a ZALTOM, ZAINITM or zalto lock that hangs may hold it";
}

// ZALTO.LCK could not be opened or locked at all: a run fails so at once.
std::string unusableLockText(int failure) {
  if (failure == static_cast<int>(Failure::permissionDenied)) {
    return "ZALTO.LCK cannot be opened for writing or locked " + failureText(failure) +
           ", at once, without a wait: a file system mounted read-only, or a lock service that "
           "does not answer";
  }
  if (failure == static_cast<int>(Failure::pathFileAccessError)) {
    return "ZALTO.LCK cannot be used as the lock: a symbolic link, no regular file, or not "
           "writable " +
           failureText(failure);
  }
  return "the run lock ZALTO.LCK could not be taken " + failureText(failure);
}

}  // namespace

int runHoldingLock(ToolPlatform& platform, const std::vector<std::string>& command) {
  int status = kCannotRun;
  bool waited = false;
  const RunOutcome run = runCaptured(platform, [&] {
    // Tried once first, so that a lock file that cannot be had at all is
    // told apart from a lock that other runs keep taken.
    std::optional<RunLock> lock = tryRunLock();
    if (!lock) {
      waited = true;
      lock.emplace(takeRunLock());
    }
    status = runCommand(command, lock->handle);
    releaseRunLock(*lock);
  });
  if (run.status != 0) {
    const std::string text = waited ? waitedTooLongText(run.status) : unusableLockText(run.status);
    writeError("zalto: " + text + "; the command was not run\n");
    return run.status;
  }
  return status;
}
