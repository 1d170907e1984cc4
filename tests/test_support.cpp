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

OpenResult LockWatchingFake::createFile(const std::string& name) {
  uses.emplace_back(dosName(name), lockHeld);
  return FakePlatform::createFile(name);
}

DosError LockWatchingFake::replaceFile(const std::string& from, const std::string& to) {
  uses.emplace_back(dosName(to), lockHeld);
  return FakePlatform::replaceFile(from, to);
}

CalendarDate TickingDatePlatform::today() {
  const CalendarDate now = date;
  ++date.day;
  return now;
}
