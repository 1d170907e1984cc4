#include "tests/test_support.h"

const Program kTestProgram{"TESTRUN ", 0};

int runOnFake(FakePlatform& fake, const std::function<void()>& body, const Program& program) {
  try {
    startRun(fake, program);
    body();
    endRun();
  } catch (const FakeProcessEnd& end) {
    return end.status;
  }
}

std::string reportBytes(const std::string& message, const std::string& moduleName,
                        const std::string& location) {
  return "\r\n" + message + " in module " + moduleName + " at address " + location + "\r\n";
}

OpenResult LockWatchingFake::openFile(const std::string& name, std::uint8_t openMode) {
  uses.emplace_back(dosName(name), lockHeld);
  return FakePlatform::openFile(name, openMode);
}

OpenResult LockWatchingFake::createReplacement(const std::string& target,
                                                const std::string& temporary) {
  uses.emplace_back(dosName(target), lockHeld);
  const OpenResult created = FakePlatform::createReplacement(target, temporary);
  if (created.error == DosError::none) targets_[created.handle] = dosName(target);
  return created;
}

DosError LockWatchingFake::commitReplacement(int handle) {
  uses.emplace_back(targets_[handle], lockHeld);
  return FakePlatform::commitReplacement(handle);
}

CalendarDate TickingDatePlatform::today() {
  const CalendarDate now = date;
  ++date.day;
  return now;
}
