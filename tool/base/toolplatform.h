// The platform of the operator's tool, and runs that end without ending
// the tool.
//
// The tool reads the system's files with the programs' own readers, which
// end a run through the run frame when they meet a failure. On the tool's
// console the end of a run is an exception, so that one reader's failure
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

// The console of the tool's runs: what the run writes captured, never a
// key prompt (the console counts as redirected), Ctrl-C left as it is for
// the person at the terminal, and a command tail the tool sets, so that it
// can ask the recorder's own reader what a command line means. The DOS
// version and the ending signals are the system console's.
class ToolConsole : public Console {
 public:
  explicit ToolConsole(Console& system);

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
  [[noreturn]] void endProcess(int status) override;

  std::string commandTail;
  // What the readers wrote to the console during the last run.
  std::string written;

 private:
  Console& system_;
};

// The faces the tool's runs are handed: its own console, and the system's
// clock, files and locks as they are (the Linux ones, which main makes), so
// that the tool finds and refuses what a run finds and refuses.
struct ToolPlatform {
  explicit ToolPlatform(const RunFaces& system);

  ToolConsole console;
  Clock& clock;
  Files& files;
  Locks& locks;
};

RunFaces facesOf(ToolPlatform& platform);

struct RunOutcome {
  int status = 0;      // 0 after a normal end, else the failure number
  std::string report;  // the failure report the run wrote, if any
};

// Runs `body` as one whole run on the platform's console.
RunOutcome runCaptured(ToolPlatform& platform, const std::function<void()>& body);
