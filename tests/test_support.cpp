#include "tests/test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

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

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size()) lines.push_back("<cut>" + bytes.substr(start));
  return lines;
}

std::string goldenBytes(const std::string& name) {
  std::ifstream in(std::string(ZALTO_GOLDEN_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("no golden file " + name);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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
