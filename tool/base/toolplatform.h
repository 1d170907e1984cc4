// The platform of the operator's tool, and runs that end without ending
// the tool.
//
// The tool reads the system's files with the programs' own readers, which
// end a run through the run frame when they meet a failure. On this
// platform the end of a run is an exception, so that one reader's failure
// becomes a finding and the tool goes on with the next check.
#pragma once

#include <functional>
#include <string>

#include "common/runframe.h"
#include "platform/platform.h"

// The module and area of the tool's runs, in the reports it captures.
extern const Program kToolProgram;

// Thrown where the Linux platform would end the process.
struct RunEnded {
  int status = 0;
};

// The system's platform (the Linux one, which main makes) with the console
// of the run captured, never a key prompt (the console counts as
// redirected), Ctrl-C left as it is for the person at the terminal, and a
// command tail the tool sets, so that it can ask the recorder's own reader
// what a command line means. Every file service is the system's own, so
// that the tool finds and refuses what a run finds and refuses.
class ToolPlatform : public Platform {
 public:
  explicit ToolPlatform(Platform& system);

  DosVersion dosVersion() override;
  bool isConsoleInput() override;
  bool isConsoleOutput() override;
  void disableBreak() override;
  void restoreBreak() override;
  void holdEndingSignals() override;
  void releaseEndingSignals() override;
  void writeConsole(const std::string& bytes) override;
  void waitForKey() override;
  std::string rawCommandTail() override;
  CalendarDate today() override;
  LocalTime localTime() override;
  void sleepMilliseconds(int milliseconds) override;
  [[noreturn]] void endProcess(int status) override;
  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  NameTrace traceName(const std::string& name) override;
  OpenResult openFile(const std::string& name, std::uint8_t openMode) override;
  TransferResult readFile(int handle, char* buffer, std::size_t size) override;
  DosError seekFile(int handle, std::uint64_t offset) override;
  TransferResult writeFile(int handle, const char* data, std::size_t size) override;
  DosError syncFile(int handle) override;
  DosError closeFile(int handle) override;
  ReplacementCheck checkReplacement(const std::string& target) override;
  OpenResult createReplacement(const std::string& target, const std::string& temporary) override;
  DosError commitReplacement(int handle) override;
  void discardReplacement(int handle) override;
  DosError syncDirectoryOf(int handle) override;
  std::string publishFile(const std::string& path, const std::string& bytes) override;
  AppendOpening openForAppending(const std::string& name, bool create) override;
  DosError truncateFile(int handle, std::size_t size) override;
  OpenResult openLockFile(const std::string& name) override;
  LockResult tryLock(int handle) override;
  void releaseLock(int handle) override;
  std::int64_t monotonicMilliseconds() override;

  std::string commandTail;
  // What the readers wrote to the console during the last run.
  std::string console;

 private:
  Platform& system_;
};

struct RunOutcome {
  int status = 0;      // 0 after a normal end, else the failure number
  std::string report;  // the failure report the run wrote, if any
};

// Runs `body` as one whole run on the platform.
RunOutcome runCaptured(ToolPlatform& platform, const std::function<void()>& body);
