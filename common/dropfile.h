// The node's drop file DOOR.SYS, which the host writes before each launch:
// the recorder reads the caller's name from it. A Linux host may instead
// name a drop file of its own, DOOR.SYS or DOOR32.SYS, wherever it wrote it.
#pragma once

#include <optional>

#include "common/textconv.h"
#include "platform/platform.h"

// The line of the drop file that holds the caller's full name.
constexpr int kCallerNameLine = 10;
// The most of that line the system keeps, and the width the menus give it.
constexpr std::int16_t kCallerNameLength = 17;

// The node's drop file: hostRoot + "\WCWORK\NODE" + nodeText + "\DOOR.SYS".
Text dropFileName(const Text& hostRoot, const Text& nodeText);

// Line 10 of the drop file `name` as it is, neither cut nor blanked.
Text readCallerLine(Files& files, const Text& name);

// Line 10 of hostRoot + "\WCWORK\NODE" + nodeText + "\DOOR.SYS", cut to 17
// bytes, with every control byte and every "@" turned into a blank.
Text readCallerName(Files& files, const Text& hostRoot, const Text& nodeText);

// The two layouts of drop file a host writes. DOOR.SYS: the caller's full
// name on line 10. DOOR32.SYS, the 11-line file of native doors: 1 the
// connection type, 2 its handle, 3 the speed, 4 the host's name and
// version, 5 the user's record number, 6 the real name, 7 the handle
// (alias), 8 the security level, 9 the minutes left, 10 the emulation,
// 11 the node.
enum class DropFormat { doorSys, door32 };

// The lines of DOOR32.SYS that name the caller, and its length.
constexpr int kDoor32RealNameLine = 6;
constexpr int kDoor32HandleLine = 7;
constexpr int kDoor32Lines = 11;

// The layout a drop file's name says: DOOR32.SYS, in any letter case, is
// door32; any other name DOOR.SYS.
DropFormat dropFormatNamedBy(const Text& path);

// Which of DOOR32.SYS's two names a board keeps of its callers: the
// handle, or the real name, which a DOOR.SYS gives on line 10, so that a
// board whose doors mix both files keeps one name for one person.
enum class Door32Name { handle, realName };

// Where a launch reads its caller from: the node's DOOR.SYS under the host
// root, or a drop file the host names by its Linux path.
struct CallerSource {
  Text dropFile;  // empty for the node's DOOR.SYS
  // The layout the operator named (--drop-format); none to take it from
  // what the file holds.
  std::optional<DropFormat> format;
  Door32Name door32Name = Door32Name::handle;
};

// Why a drop file the host names is read in its layout. A DOOR32.SYS is
// known by its content: 11 lines (an empty 12th aside), line 1 a
// connection type 0 to 2, line 11 a number. A file whose line 1 is no
// connection type is a DOOR.SYS, whose line 1 is the port (COM1:). Only a
// file that begins as a DOOR32.SYS but is not one whole is left open by
// its content; its name then decides.
enum class LayoutReason {
  formatNamed,       // --drop-format named it
  door32Content,     // the whole 11 lines of a DOOR32.SYS
  doorSysContent,    // line 1 is no connection type
  door32Name,        // begun as a DOOR32.SYS, not one whole, named DOOR32.SYS
  doorSysOtherName,  // begun as a DOOR32.SYS, not one whole, named otherwise
};

struct DropLayout {
  DropFormat format = DropFormat::doorSys;
  LayoutReason reason = LayoutReason::formatNamed;
};

// The line that names the caller in a drop file, as it is, its number and
// the layout it was read in.
struct DropFileCaller {
  Text line;
  int lineNumber = 0;
  DropLayout layout;
};

// A drop file the host names is a Linux path, opened by the rules of every
// other file but not held to the rules of DOS names, which a host's own
// folders need not meet. Its lines are read by the rules of every file
// (00h dropped, 1Ah or the end ends the data), save that each of CR LF, LF
// and a lone CR ends a line, as hosts write their drop files with CR LF or
// LF alike; a last line needs no end. A lone CR ends a line as it does in
// every other file the system reads: a drop file that read before reads
// the same lines now, unless it holds a LF alone, once data, now an end.

// The layout the drop file `name` is read in: `named` when given, else the
// one its content, or where that leaves it open its name, says.
DropLayout readDropLayout(Files& files, const Text& name, std::optional<DropFormat> named);

// The caller's line of the drop file `name`, in the layout readDropLayout
// gives: line 10 of DOOR.SYS; the name of DOOR32.SYS the board keeps, or
// the other one where that line is empty.
DropFileCaller readCallerLineOf(Files& files, const Text& name, std::optional<DropFormat> named,
                                Door32Name kept = Door32Name::handle);

// A caller's line as the menus and the statistics keep it: cut to 17
// bytes, every control byte and every "@" turned into a blank.
Text shownCallerName(const Text& line);

// The caller of the launch as the menus show it, from the source's drop
// file: cut to 17 bytes, control bytes and "@" blanked, as readCallerName.
Text readCallerNameFrom(Files& files, const CallerSource& source, const Text& hostRoot,
                        const Text& nodeText);
