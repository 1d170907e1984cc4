#include "common/dropfile.h"

#include "common/linefile.h"

namespace {

const Text kNodeDirectoryPrefix = "\\WCWORK\\NODE";
const Text kDropFileName = "\\DOOR.SYS";

constexpr int kLinesBeforeCallerName = kCallerNameLine - 1;

// Begins the host's display codes ("@CLS@", "@0C@").
constexpr char kDisplayCodeMark = '@';

// The name comes from outside the system and is shown to every caller: a
// control byte in it would start a terminal sequence on their screens,
// forge the RIPscrip marker or split a line of the statistics file, and a
// display code would clear or colour the menu of everybody who looks at it.
bool isUnsafeNameByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value >= 0x01 && value <= 0x1F) || value == 0x7F || byte == kDisplayCodeMark;
}

Text blankUnsafeBytes(Text text) {
  for (char& byte : text) {
    if (isUnsafeNameByte(byte)) byte = ' ';
  }
  return text;
}

}  // namespace

Text dropFileName(const Text& hostRoot, const Text& nodeText) {
  return concat(concat(concat(hostRoot, kNodeDirectoryPrefix), nodeText), kDropFileName);
}

Text readCallerLine(const Text& name) {
  LineFile file;
  openLineFile(file, name, Access::read, Sharing::shared);
  for (int line = 1; line <= kLinesBeforeCallerName; ++line) readLine(file);
  Text callerLine(readLine(file));
  closeLineFile(file);
  return callerLine;
}

Text readCallerName(const Text& hostRoot, const Text& nodeText) {
  return blankUnsafeBytes(
      leftPart(readCallerLine(dropFileName(hostRoot, nodeText)), kCallerNameLength));
}
