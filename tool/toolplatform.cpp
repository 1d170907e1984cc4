#include "tool/toolplatform.h"

const Program kToolProgram{"ZALTO   ", 3};

// The tool has no command tail of its own: its arguments are its options.
ToolPlatform::ToolPlatform() : LinuxPlatform(0, nullptr) {}

bool ToolPlatform::isConsoleInput() { return false; }

bool ToolPlatform::isConsoleOutput() { return false; }

// Break stays on: the person who started the tool may stop it, and a
// command run under the lock must not inherit an ignored Ctrl-C.
void ToolPlatform::disableBreak() {}

void ToolPlatform::restoreBreak() {}

void ToolPlatform::writeConsole(const std::string& bytes) { console += bytes; }

void ToolPlatform::waitForKey() {}

std::string ToolPlatform::rawCommandTail() { return commandTail; }

void ToolPlatform::endProcess(int status) { throw RunEnded{status}; }

RunOutcome runCaptured(ToolPlatform& platform, const std::function<void()>& body) {
  platform.console.clear();
  try {
    startRun(platform, kToolProgram);
    body();
    endRun();
  } catch (const RunEnded& ended) {
    return RunOutcome{ended.status, platform.console};
  }
}
