#include "tool/base/toolplatform.h"

const Program kToolProgram{"ZALTO   ", 3};

ToolPlatform::ToolPlatform(Platform& system) : system_(system) {}

DosVersion ToolPlatform::dosVersion() { return system_.dosVersion(); }

bool ToolPlatform::isConsoleInput() { return false; }

bool ToolPlatform::isConsoleOutput() { return false; }

// Break stays on: the person who started the tool may stop it, and a
// command run under the lock must not inherit an ignored Ctrl-C.
void ToolPlatform::disableBreak() {}

void ToolPlatform::restoreBreak() {}

// A launch's caller going while zalto launch records it ends the tool as it
// would ZALTOM: once the launch is counted, and before the door starts.
void ToolPlatform::holdEndingSignals() { system_.holdEndingSignals(); }

void ToolPlatform::releaseEndingSignals() { system_.releaseEndingSignals(); }

void ToolPlatform::writeConsole(const std::string& bytes) { console += bytes; }

void ToolPlatform::waitForKey() {}

std::string ToolPlatform::rawCommandTail() { return commandTail; }

CalendarDate ToolPlatform::today() { return system_.today(); }

LocalTime ToolPlatform::localTime() { return system_.localTime(); }

void ToolPlatform::sleepMilliseconds(int milliseconds) { system_.sleepMilliseconds(milliseconds); }

void ToolPlatform::endProcess(int status) { throw RunEnded{status}; }

// --- The system's own services -------------------------------------------

char ToolPlatform::currentDrive() { return system_.currentDrive(); }

std::optional<std::string> ToolPlatform::currentDirectory(char drive) {
  return system_.currentDirectory(drive);
}

NameTrace ToolPlatform::traceName(const std::string& name) { return system_.traceName(name); }

OpenResult ToolPlatform::openFile(const std::string& name, std::uint8_t openMode) {
  return system_.openFile(name, openMode);
}

TransferResult ToolPlatform::readFile(int handle, char* buffer, std::size_t size) {
  return system_.readFile(handle, buffer, size);
}

DosError ToolPlatform::seekFile(int handle, std::uint64_t offset) {
  return system_.seekFile(handle, offset);
}

TransferResult ToolPlatform::writeFile(int handle, const char* data, std::size_t size) {
  return system_.writeFile(handle, data, size);
}

DosError ToolPlatform::syncFile(int handle) { return system_.syncFile(handle); }

DosError ToolPlatform::closeFile(int handle) { return system_.closeFile(handle); }

ReplacementCheck ToolPlatform::checkReplacement(const std::string& target) {
  return system_.checkReplacement(target);
}

OpenResult ToolPlatform::createReplacement(const std::string& target,
                                           const std::string& temporary) {
  return system_.createReplacement(target, temporary);
}

DosError ToolPlatform::commitReplacement(int handle) { return system_.commitReplacement(handle); }

void ToolPlatform::discardReplacement(int handle) { system_.discardReplacement(handle); }

DosError ToolPlatform::syncDirectoryOf(int handle) { return system_.syncDirectoryOf(handle); }

std::string ToolPlatform::publishFile(const std::string& path, const std::string& bytes) {
  return system_.publishFile(path, bytes);
}

AppendOpening ToolPlatform::openForAppending(const std::string& name, bool create) {
  return system_.openForAppending(name, create);
}

DosError ToolPlatform::truncateFile(int handle, std::size_t size) {
  return system_.truncateFile(handle, size);
}

OpenResult ToolPlatform::openLockFile(const std::string& name) {
  return system_.openLockFile(name);
}

LockResult ToolPlatform::tryLock(int handle) { return system_.tryLock(handle); }

void ToolPlatform::releaseLock(int handle) { system_.releaseLock(handle); }

std::int64_t ToolPlatform::monotonicMilliseconds() { return system_.monotonicMilliseconds(); }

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
