#include "tool/base/toolplatform.h"

const Program kToolProgram{"ZALTO   ", 3};

ToolConsole::ToolConsole(Console& system) : system_(system) {}

DosVersion ToolConsole::dosVersion() { return system_.dosVersion(); }

bool ToolConsole::isConsoleInput() { return false; }

bool ToolConsole::isConsoleOutput() { return false; }

// Break stays on: the person who started the tool may stop it, and a
// command run under the lock must not inherit an ignored Ctrl-C.
void ToolConsole::disableBreak() {}

void ToolConsole::restoreBreak() {}

// A launch's caller going while zalto launch records it ends the tool as it
// would ZALTOM: once the launch is counted, and before the door starts.
void ToolConsole::holdEndingSignals() { system_.holdEndingSignals(); }

void ToolConsole::releaseEndingSignals() { system_.releaseEndingSignals(); }

void ToolConsole::writeConsole(const std::string& bytes) { written += bytes; }

void ToolConsole::waitForKey() {}

std::string ToolConsole::rawCommandTail() { return commandTail; }

void ToolConsole::endProcess(int status) { throw RunEnded{status}; }

ToolPlatform::ToolPlatform(const RunFaces& system)
    : console(system.console), clock(system.clock), files(system.files), locks(system.locks) {}

RunFaces facesOf(ToolPlatform& platform) {
  return {platform.console, platform.clock, platform.files, platform.locks};
}

RunOutcome runCaptured(ToolPlatform& platform, const std::function<void()>& body) {
  platform.console.written.clear();
  try {
    startRun(platform.console, kToolProgram);
    body();
    endRun();
  } catch (const RunEnded& ended) {
    return RunOutcome{ended.status, platform.console.written};
  }
}
