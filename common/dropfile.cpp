#include "common/dropfile.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/linefile.h"
#include "common/numbertext.h"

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

Text readCallerLine(Files& files, const Text& name) {
  LineFile file;
  openLineFile(files, file, name, Access::read, Sharing::shared);
  for (int line = 1; line <= kLinesBeforeCallerName; ++line) readLine(file);
  Text callerLine(readLine(file));
  closeLineFile(file);
  return callerLine;
}

Text readCallerName(Files& files, const Text& hostRoot, const Text& nodeText) {
  return shownCallerName(readCallerLine(files, dropFileName(hostRoot, nodeText)));
}

DropFormat dropFormatNamedBy(const Text& path) {
  const std::size_t separator = path.find_last_of('/');
  const Text lastPart = separator == Text::npos ? path : path.substr(separator + 1);
  return upperCased(lastPart) == kDoor32FileName ? DropFormat::door32 : DropFormat::doorSys;
}

namespace {

// CR LF, and each of its bytes alone, ends a line of a drop file the host
// names.
constexpr std::string_view kLineEnd = "\r\n";

// The lines of a drop file the host names, read as far as they are asked
// for: a line of the file's reader, which takes CR LF and a lone CR as its
// ends, may hold further lines ended by LF.
struct HostLines {
  LineFile file;
  std::vector<Text> lines;
};

// Within a line of the file's reader a CR is left only where it follows a
// LF, which made it data there: here it ends a line as a lone CR does.
// A line end at the very end begins no further line.
void appendLinesOf(std::string_view read, std::vector<Text>& lines) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = read.find_first_of(kLineEnd, start);
    if (end == std::string_view::npos) {
      lines.emplace_back(read.substr(start));
      return;
    }
    lines.emplace_back(read.substr(start, end - start));
    start = end + (read.substr(end).starts_with(kLineEnd) ? kLineEnd.size() : 1);
    if (start == read.size()) return;
  }
}

// Reads on until `count` lines are there or the data ends; whether they are.
bool haveLines(HostLines& host, std::size_t count) {
  while (host.lines.size() < count && !atEndOfData(host.file)) {
    appendLinesOf(readLine(host.file), host.lines);
  }
  return host.lines.size() >= count;
}

// Line `number`, counted from 1; raises 62 when the file has fewer lines.
Text hostLine(HostLines& host, int number) {
  const auto count = static_cast<std::size_t>(number);
  if (!haveLines(host, count)) raiseFailure(Failure::inputPastEndOfFile);
  return host.lines[count - 1];
}

// Line 1 of a DOOR32.SYS: 0 local, 1 serial, 2 telnet.
bool isConnectionType(const Text& line) {
  return line.size() == 1 && line[0] >= '0' && line[0] <= '2';
}

bool isWholeNumber(const Text& line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), isDecimalDigit);
}

// Line 1 read: the lines of a DOOR32.SYS and no more, an empty one after
// them aside, line 11 the node. A 13th line, when there is one, is read
// only to see that it is there: what follows is never looked at.
bool isWholeDoor32(HostLines& host) {
  constexpr auto kLines = static_cast<std::size_t>(kDoor32Lines);
  haveLines(host, kLines + 2);
  const std::vector<Text>& lines = host.lines;
  const bool lengthFits =
      lines.size() == kLines || (lines.size() == kLines + 1 && lines.back().empty());
  return lengthFits && isWholeNumber(lines[kLines - 1]);
}

// Only a file whose line 1 is a connection type is read past the lines a
// DOOR.SYS launch reads, so that a DOOR.SYS is read no further than before.
DropLayout layoutOf(HostLines& host, const Text& name, std::optional<DropFormat> named) {
  if (named) return DropLayout{*named, LayoutReason::formatNamed};
  if (!haveLines(host, 1) || !isConnectionType(host.lines[0])) {
    return DropLayout{DropFormat::doorSys, LayoutReason::doorSysContent};
  }
  if (isWholeDoor32(host)) return DropLayout{DropFormat::door32, LayoutReason::door32Content};
  // A DOOR32.SYS a host cut short or added to: its name, where it is the
  // layout's, keeps line 10, the emulation, from being taken for a caller.
  if (dropFormatNamedBy(name) == DropFormat::door32) {
    return DropLayout{DropFormat::door32, LayoutReason::door32Name};
  }
  return DropLayout{DropFormat::doorSys, LayoutReason::doorSysOtherName};
}

DropFileCaller callerLineIn(HostLines& host, const DropLayout& layout, Door32Name kept) {
  if (layout.format == DropFormat::doorSys) {
    return DropFileCaller{hostLine(host, kCallerNameLine), kCallerNameLine, layout};
  }
  const int keptLine = kept == Door32Name::handle ? kDoor32HandleLine : kDoor32RealNameLine;
  const int otherLine = kept == Door32Name::handle ? kDoor32RealNameLine : kDoor32HandleLine;
  // Both lines are read whichever is kept, so that a file too short for
  // either counts no launch under either setting.
  const Text keptName = hostLine(host, keptLine);
  const Text otherName = hostLine(host, otherLine);
  // A host that keeps no handles leaves the handle line empty, and one
  // that asks for no real names the other.
  if (keptName.empty()) return DropFileCaller{otherName, otherLine, layout};
  return DropFileCaller{keptName, keptLine, layout};
}

}  // namespace

DropLayout readDropLayout(Files& files, const Text& name, std::optional<DropFormat> named) {
  HostLines host;
  openHostLineFile(files, host.file, name);
  const DropLayout layout = layoutOf(host, name, named);
  closeLineFile(host.file);
  return layout;
}

DropFileCaller readCallerLineOf(Files& files, const Text& name, std::optional<DropFormat> named,
                                Door32Name kept) {
  HostLines host;
  openHostLineFile(files, host.file, name);
  const DropLayout layout = layoutOf(host, name, named);
  DropFileCaller caller = callerLineIn(host, layout, kept);
  closeLineFile(host.file);
  return caller;
}

Text readCallerNameFrom(Files& files, const CallerSource& source, const Text& hostRoot,
                        const Text& nodeText) {
  if (source.dropFile.empty()) return readCallerName(files, hostRoot, nodeText);
  return shownCallerName(
      readCallerLineOf(files, source.dropFile, source.format, source.door32Name).line);
}
