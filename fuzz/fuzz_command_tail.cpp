// The command tail over arbitrary bytes: the tail rules (commandTailOf) and
// the recorder's command line read from it (readCommandLine).
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/commandline.h"
#include "common/filenames.h"
#include "fuzz/fuzz_support.h"

namespace {

// DOS keeps no more of a command line.
constexpr std::size_t kRawTailLimit = 126;

Text tailOf(const std::string& raw) {
  Text tail;
  require(runFuzzed([&] { tail = commandTailOf(raw); }) == 0, "the tail rules never fail");
  return tail;
}

char foldedByTailRule(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The tail is the raw bytes up to the first CR or NUL, without the blanks
// at its start, with a..z in upper case and every other byte unchanged.
void checkTail(const std::string& raw) {
  const Text tail = tailOf(raw);
  const std::size_t end = std::min(raw.find_first_of(std::string("\r\0", 2)), raw.size());
  std::size_t start = 0;
  while (start < end && raw[start] == ' ') ++start;
  require(tail.size() == end - start,
          "the tail runs from the first non-blank to the first CR or NUL");
  for (std::size_t index = 0; index < tail.size(); ++index) {
    require(tail[index] == foldedByTailRule(raw[start + index]), "only a..z change, to upper case");
  }
  require(tailOf(tail) == tail, "the rules change nothing in a tail");
}

struct Reading {
  int status = 0;
  float value = 0;
};

Reading readNumber(const Text& text) {
  Reading reading;
  reading.status = runFuzzed([&] { reading.value = parseNumber(text); });
  return reading;
}

Text numberTextOf(float value) {
  Text text;
  require(runFuzzed([&] { text = numberText(value); }) == 0, "numberText never fails");
  return text;
}

// The node field is the first two characters, the door field everything
// from the fourth; either may fail by the number rules, the node first,
// and nothing else does. The command line is read before any file.
void checkCommandLine(const std::string& raw) {
  FakePlatform fake;
  fake.commandTail = raw;
  CommandLine line;
  const int status = runFuzzed(fake, [&] { line = readCommandLine(fake); });
  require(fake.calls().empty(), "reading the command line touches no file");

  const Text tail = tailOf(raw);
  const Reading node = readNumber(tail.substr(0, 2));
  const Reading door = readNumber(tail.size() >= 4 ? tail.substr(3) : "");
  const int expected = node.status != 0 ? node.status : door.status;
  if (expected != 0) {
    requireFailureAmong(status, {6, 13}, fake);
    require(status == expected, "the command line fails as its fields do, the node first");
    return;
  }
  require(status == 0, "a command line whose fields read does not fail");
  require(line.nodeNumber == node.value && line.doorNumber == door.value,
          "node and door are the values of their fields");
  require(line.nodeNumber >= -9 && line.nodeNumber <= 99,
          "two characters hold a node from -9 to 99");
  require(line.nodeText == numberTextOf(line.nodeNumber).substr(1),
          "the node text is the number text without its sign position");

  // Whatever the host passes, the node's drop file has a usable name.
  const Text dropFile = "C:\\HOST\\WCWORK\\NODE" + line.nodeText + "\\DOOR.SYS";
  require(runFuzzed(fake, [&] { checkName(fake, dropFile); }) == 0,
          "the drop file's name passes the check");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw = inputText(data, size);
  checkTail(raw);
  checkCommandLine(raw.substr(0, kRawTailLimit));
  return 0;
}
