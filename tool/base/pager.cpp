#include "tool/base/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPagerVariable = "PAGER";
constexpr const char* kDefaultPager = "less -R";
// less reads its options from LESS as well; R shows the colours when the
// operator's PAGER is a bare "less".
constexpr const char* kLessVariable = "LESS";
constexpr const char* kLessOptions = "R";
constexpr const char* kShell = "/bin/sh";
constexpr unsigned short kRowsUnknown = 24;
constexpr unsigned short kColumnsUnknown = 80;
constexpr int kPagerNotStarted = 127;

struct TerminalSize {
  unsigned short rows = kRowsUnknown;
  unsigned short columns = kColumnsUnknown;
};

// A terminal that does not say its size (some serial lines) counts as
// 24 by 80, or as LINES and COLUMNS say.
TerminalSize terminalSize() {
  TerminalSize size;
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size.rows = window.ws_row;
    size.columns = window.ws_col;
    return size;
  }
  for (const auto& [name, value] : {std::pair{"LINES", &size.rows}, {"COLUMNS", &size.columns}}) {
    const char* given = std::getenv(name);
    const long number = given == nullptr ? 0 : std::strtol(given, nullptr, 10);
    if (number > 0 && number < 10000) *value = static_cast<unsigned short>(number);
  }
  return size;
}

// The rows the text takes on the screen: each line at least one, a line
// wider than the screen one more for each screen width; colour sequences
// take no room and a UTF-8 character takes one column.
std::size_t rowsOf(const std::string& text, std::size_t columns) {
  std::size_t rows = 0;
  std::size_t width = 0;
  bool inSequence = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char byte = static_cast<unsigned char>(text[k]);
    if (inSequence) {
      inSequence = !(byte >= 0x40 && byte <= 0x7E && text[k - 1] != '\x1B');
    } else if (byte == 0x1B) {
      inSequence = true;
    } else if (byte == '\n') {
      rows += width == 0 ? 1 : (width + columns - 1) / columns;
      width = 0;
    } else if ((byte & 0xC0) != 0x80 && byte >= 0x20) {
      ++width;
    }
  }
  if (width > 0) rows += (width + columns - 1) / columns;
  return rows;
}

void writeStraight(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The command the pager is; empty for none.
std::string pagerCommand() {
  const char* given = std::getenv(kPagerVariable);
  return given == nullptr ? kDefaultPager : given;
}

// While the pager runs, Ctrl-C and Ctrl-\ are the pager's (less takes
// them itself) and a pager that ends before it has read everything ends
// the writing, not the tool.
struct PagerSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
  struct sigaction brokenPipe {};

  PagerSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt);
    sigaction(SIGQUIT, &ignore, &quit);
    sigaction(SIGPIPE, &ignore, &brokenPipe);
  }
  PagerSignals(const PagerSignals&) = delete;
  PagerSignals& operator=(const PagerSignals&) = delete;
  ~PagerSignals() {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
    sigaction(SIGPIPE, &brokenPipe, nullptr);
  }
};

// In the child: the pager, reading from `input`, with the tool's own
// signal handling as it was before the tool ignored any.
[[noreturn]] void becomePager(int input, const std::string& command, const PagerSignals& saved) {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigaction(SIGPIPE, &saved.brokenPipe, nullptr);
  dup2(input, STDIN_FILENO);
  close(input);
  setenv(kLessVariable, kLessOptions, 0);
  execl(kShell, "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(kPagerNotStarted);
}

// Everything written, or the pager gone before it read it all.
void writeAll(int handle, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(handle, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

// The pager's exit status; kPagerNotStarted when it could not be started.
int runPager(const std::string& command, const std::string& text) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return kPagerNotStarted;
  const PagerSignals signals;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[1]);
    becomePager(ends[0], command, signals);
  }
  close(ends[0]);
  if (child < 0) {
    close(ends[1]);
    return kPagerNotStarted;
  }
  writeAll(ends[1], text);
  close(ends[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kPagerNotStarted;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

}  // namespace

bool pagerWanted(const std::string& text, bool allowed) {
  if (!allowed || isatty(STDOUT_FILENO) != 1 || pagerCommand().empty()) return false;
  const TerminalSize size = terminalSize();
  // The last row is the pager's prompt, or the shell's after the text.
  return rowsOf(text, size.columns) >= size.rows;
}

void writeLongOutput(const std::string& text, bool allowed) {
  if (!pagerWanted(text, allowed)) {
    writeStraight(text);
    return;
  }
  std::fflush(stdout);
  // A shell that finds no such pager says so and ends with 127.
  if (runPager(pagerCommand(), text) == kPagerNotStarted) writeStraight(text);
}

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
