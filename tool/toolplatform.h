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
#include "platform/linux_platform.h"

// The module and area of the tool's runs, in the reports it captures.
extern const Program kToolProgram;

// Thrown where the Linux platform would end the process.
struct RunEnded {
  int status = 0;
};

// The Linux platform with the console of the run captured, never a key
// prompt (the console counts as redirected), Ctrl-C left as it is for the
// person at the terminal, and a command tail the tool sets, so that it can
// ask the recorder's own reader what a command line means.
class ToolPlatform : public LinuxPlatform {
 public:
  ToolPlatform();

  bool isConsoleInput() override;
  bool isConsoleOutput() override;
  void disableBreak() override;
  void restoreBreak() override;
  void writeConsole(const std::string& bytes) override;
  void waitForKey() override;
  std::string rawCommandTail() override;
  [[noreturn]] void endProcess(int status) override;

  std::string commandTail;
  // What the readers wrote to the console during the last run.
  std::string console;
};

struct RunOutcome {
  int status = 0;      // 0 after a normal end, else the failure number
  std::string report;  // the failure report the run wrote, if any
};

// Runs `body` as one whole run on the platform.
RunOutcome runCaptured(ToolPlatform& platform, const std::function<void()>& body);
