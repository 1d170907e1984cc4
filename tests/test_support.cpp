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
