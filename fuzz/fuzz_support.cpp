#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/runframe.h"
#include "tests/test_support.h"

namespace {

const Program kFuzzProgram{"FUZZ    ", 0};
// What the failure table gives for a number without a row of its own.
constexpr const char* kUnprintableError = "Unprintable error";

}  // namespace

int runFuzzed(FakePlatform& fake, const std::function<void()>& body) {
  fake.consoleInput = false;
  fake.consoleOutput = false;
  return runOnFake(fake, body, kFuzzProgram);
}

int runFuzzed(const std::function<void()>& body) {
  FakePlatform fake;
  return runFuzzed(fake, body);
}

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "\nproperty does not hold: %s\n", property);
  std::abort();
}

void require(bool holds, const std::string& property) { require(holds, property.c_str()); }

void requireFailureAmong(int status, std::initializer_list<int> allowed, const FakePlatform& fake) {
  const std::string message = failureMessage(static_cast<std::uint8_t>(status));
  require(status > 0 && status < 256 && message != kUnprintableError,
          "failure " + std::to_string(status) + " is in the failure table");
  require(std::find(allowed.begin(), allowed.end(), status) != allowed.end(),
          "failure " + std::to_string(status) + " is one this code may raise");
  const std::string report = reportBytes(message, kFuzzProgram.moduleName, "0000:0000");
  require(fake.console == report,
          "the console holds the one report of failure " + std::to_string(status));
}

std::string inputText(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
