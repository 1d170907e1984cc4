/*
 * Starts the programs under test and turns what they write into values a test can compare. Each
 * start goes through toolRun, so the captured, terminal and background runs share one time limit
 * and one treatment of the environment. A background run is a pair of calls: startQuietly gives
 * the process, waitForChild later collects its status. The readers split output into lines first
 * or, for CSV, walk it byte by byte, because a quoted field may hold line ends.
 */
#include "tests/tool/tool_board.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// --- Files ------------------------------------------------------------------

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

// --- Running the programs -----------------------------------------------------

ProgramRun toolRun(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment) {
  ProgramRun run = programRun(commandLine(program, arguments), directory);
  run.removed = {"NO_COLOR"};
  run.added = environment;
  run.timeLimit = kRunTimeLimit;
  return run;
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment) {
  return ::runProgram(toolRun(program, arguments, directory, environment));
}

Outcome runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& directory, const std::vector<std::string>& environment) {
  return ::runOnTerminal(toolRun(program, arguments, directory, environment));
}

pid_t startQuietly(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
  return startProgram(toolRun(program, arguments, directory, {}));
}

int waitForChild(pid_t child, std::chrono::steady_clock::time_point end) {
  // Only the time left until `end` is passed on, so several children waited for in turn share one
  // deadline.
  return waitForProgram(child, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   end - std::chrono::steady_clock::now()));
}

bool appearsWithin(const fs::path& path, std::chrono::milliseconds timeLimit) {
  const auto end = std::chrono::steady_clock::now() + timeLimit;
  while (!fs::exists(path)) {
    // The file is looked for before the clock, so one already there is found even with a limit of
    // zero.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int holdRunLock(const fs::path& lockFile) {
  const int handle = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Zeroed, the start and length cover the whole file however it grows, and the process id is 0,
  // as F_OFD_SETLK demands.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Does not wait: a lock held elsewhere fails the test at once, yet the handle is still returned
  // for the caller to close.
  EXPECT_EQ(fcntl(handle, F_OFD_SETLK, &lock), 0);
  return handle;
}

// --- Reading the output -------------------------------------------------------

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> findingsOf(const std::string& output, const std::string& label,
                                    const std::string& subject) {
  std::vector<std::string> found;
  for (const std::string& line : outputLines(output)) {
    const std::string start = line.substr(0, 8);
    // The label fills 8 columns, so the subject starts at index 8; the colon compared with it
    // keeps "door 1" from matching "door 12:".
    if (start.find(label) == 0 && line.compare(8, subject.size() + 1, subject + ":") == 0) {
      found.push_back(line);
    }
  }
  return found;
}

std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  // One record with one empty field, so that back().back() is there from the first byte.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char byte = text[k];
    std::string& field = records.back().back();
    if (quoted) {
      // Tested before the single quote, which would end the field: "a""b" in quotes reads as a"b.
      if (byte == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (byte == '"') {
        quoted = false;
      } else {
        field += byte;
      }
    } else if (byte == '"') {
      quoted = true;
    } else if (byte == ',') {
      records.back().emplace_back();
    } else if (byte == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      ++k;
      records.emplace_back(1);
    } else {
      field += byte;
    }
  }
  // Each CR LF opens a new record, so "a,b" CR LF leaves {a, b} and one blank record, dropped
  // below.
  EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "no CR LF after the last record";
  records.pop_back();
  return records;
}

std::string todayIso() { return todayAs("%Y-%m-%d"); }

bool isJournalTime(const std::string& time) {
  // Only the shape is checked, not the ranges: d is any digit, + either sign.
  const std::string pattern = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (time.size() != pattern.size()) return false;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const bool fits = pattern[k] == 'd'   ? std::isdigit(static_cast<unsigned char>(time[k])) != 0
                      : pattern[k] == '+' ? time[k] == '+' || time[k] == '-'
                                          : time[k] == pattern[k];
    if (!fits) return false;
  }
  return true;
}
