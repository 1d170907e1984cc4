#include "tool/run/childcommand.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/base/errorline.h"

namespace {

// The signals the tool passes on to the command.
sigset_t relayedSignals() {
  sigset_t relayed;
  sigemptyset(&relayed);
  sigaddset(&relayed, SIGTERM);
  sigaddset(&relayed, SIGHUP);
  sigaddset(&relayed, SIGINT);
  return relayed;
}

void restoreSignals(const RelayedSignals& saved) {
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigaction(SIGCHLD, &saved.childEnded, nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

// In the child: becomes the command, from the state the tool was started
// in (restored from `saved`, when the tool has changed it). The kept
// handle stays open across the exec.
[[noreturn]] void becomeCommand(const ChildCommand& command, const RelayedSignals* saved) {
  if (saved != nullptr) restoreSignals(*saved);
  if (command.keptHandle >= 0) {
    const int flags = fcntl(command.keptHandle, F_GETFD);
    if (flags >= 0) fcntl(command.keptHandle, F_SETFD, flags & ~FD_CLOEXEC);
  }
  const std::string& name = command.arguments.front();
  if (command.directory >= 0 && fchdir(command.directory) != 0) {
    writeError(fmt::format("cannot enter the folder for {}: {}", name, std::strerror(errno)));
    _exit(kCannotRunStatus);
  }
  std::vector<char*> arguments;
  arguments.reserve(command.arguments.size() + 1);
  for (const std::string& argument : command.arguments)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  execvp(arguments.front(), arguments.data());
  const int error = errno;
  writeError(fmt::format("cannot run {}: {}", name, std::strerror(error)));
  _exit(error == ENOENT ? kNotFoundStatus : kCannotRunStatus);
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kSignalStatusBase + WTERMSIG(waitStatus);
  return kCannotRunStatus;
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
    if (ended < 0 && errno != EINTR) return kCannotRunStatus;
    siginfo_t signal{};
    if (sigwaitinfo(&awaited, &signal) < 0) continue;
    if (signal.si_signo != SIGCHLD && !reachedTheCommandAlready(signal)) {
      kill(child, signal.si_signo);
    }
  }
}

}  // namespace

RelayedSignals::RelayedSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGQUIT, &ignore, &quit);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGCHLD, &byDefault, &childEnded);
  sigset_t blocked = relayedSignals();
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &mask);
}

RelayedSignals::~RelayedSignals() {
  const sigset_t relayed = relayedSignals();
  const timespec now{};
  while (sigtimedwait(&relayed, nullptr, &now) > 0) {
  }
  restoreSignals(*this);
}

int runChildCommand(const RelayedSignals& signals, const ChildCommand& command) {
  const pid_t child = fork();
  if (child == 0) becomeCommand(command, &signals);
  if (child < 0) {
    writeError(fmt::format("cannot start {}: {}", command.arguments.front(), std::strerror(errno)));
    return kCannotRunStatus;
  }
  return waitForCommand(child);
}

HeldCommand::~HeldCommand() {
  if (release < 0) return;
  // The process sees its socket close with nothing sent, and ends.
  close(release);
  if (id > 0) waitpid(id, nullptr, 0);
}

void holdCommand(HeldCommand& held, const ChildCommand& command) {
  held.command = command;
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    held.error = errno;
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    char go = 0;
    ssize_t received = 0;
    do {
      received = recv(ends[1], &go, 1, 0);
    } while (received < 0 && errno == EINTR);
    // Nothing sent: the tool let it go without the command, or ended.
    if (received != 1) _exit(kCannotRunStatus);
    close(ends[1]);
    becomeCommand(command, nullptr);
  }
  close(ends[1]);
  if (child < 0) {
    held.error = errno;
    close(ends[0]);
    return;
  }
  held.id = child;
  held.release = ends[0];
}

int runHeldCommand(const RelayedSignals& /*signals*/, HeldCommand& held) {
  if (held.id < 0) {
    writeError(fmt::format("cannot start {}: {}", held.command.arguments.front(),
                           std::strerror(held.error)));
    return kCannotRunStatus;
  }
  const char go = 1;
  // A process that has ended already (a signal that reached it while it
  // was held) is waited for all the same; the send raises no SIGPIPE.
  send(held.release, &go, 1, MSG_NOSIGNAL);
  close(held.release);
  held.release = -1;
  const pid_t child = held.id;
  held.id = -1;
  return waitForCommand(child);
}
