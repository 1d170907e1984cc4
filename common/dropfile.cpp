#include "common/dropfile.h"

#include "common/linefile.h"

namespace {

const Text kNodeDirectoryPrefix = "\\WCWORK\\NODE";
const Text kDropFileName = "\\DOOR.SYS";
const Text kDoor32FileName = "DOOR32.SYS";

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

Text shownCallerName(const Text& line) {
  return blankUnsafeBytes(leftPart(line, kCallerNameLength));
}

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
  return shownCallerName(readCallerLine(dropFileName(hostRoot, nodeText)));
}

DropFormat dropFormatNamedBy(const Text& path) {
  const std::size_t separator = path.find_last_of('/');
  const Text lastPart = separator == Text::npos ? path : path.substr(separator + 1);
  return upperCased(lastPart) == kDoor32FileName ? DropFormat::door32 : DropFormat::doorSys;
}

DropFileCaller readCallerLineOf(const Text& name, DropFormat format) {
  LineFile file;
  openHostLineFile(file, name);
  const int lastLine = format == DropFormat::door32 ? kDoor32HandleLine : kCallerNameLine;
  DropFileCaller realName;
  DropFileCaller caller;
  for (int line = 1; line <= lastLine; ++line) {
    caller = DropFileCaller{Text(readLine(file)), line};
    if (line == kDoor32RealNameLine) realName = caller;
  }
  closeLineFile(file);
  // A host that keeps no handles leaves the handle line empty.
  if (format == DropFormat::door32 && caller.line.empty()) return realName;
  return caller;
}

Text readCallerNameFrom(const CallerSource& source, const Text& hostRoot, const Text& nodeText) {
  if (source.dropFile.empty()) return readCallerName(hostRoot, nodeText);
  return shownCallerName(readCallerLineOf(source.dropFile, source.format).line);
}
