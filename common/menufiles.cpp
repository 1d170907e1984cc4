#include "common/menufiles.h"

#include <algorithm>
#include <vector>

#include "common/runframe.h"

namespace {

// --- Frame characters (code page 437) ---------------------------------------

constexpr char kHorizontal = '\xC4';  // horizontal line
const Text kVertical = "\xB3";        // vertical line
const Text kTopLeft = "\xDA";         // upper left corner
const Text kTopRight = "\xBF";        // upper right corner
const Text kBottomLeft = "\xC0";      // lower left corner
const Text kBottomRight = "\xD9";     // lower right corner
const Text kLeftTee = "\xC3";         // tee pointing right, on the left edge
const Text kRightTee = "\xB4";        // tee pointing left, on the right edge
const Text kDownTee = "\xC2";         // tee pointing down
const Text kUpTee = "\xC1";           // tee pointing up
// The control byte the RIPscrip menu carries before the door number and
// after the door name; how the host shows it is the host's business.
const Text kRipMarker = "\x14";

Text spaces(Integer count) { return Text(static_cast<std::size_t>(count), ' '); }
Text bar(Integer count) { return Text(static_cast<std::size_t>(count), kHorizontal); }

// --- Files --------------------------------------------------------------------

// Resets the RIPscrip windows and mouse fields, opens a text window of
// columns 0 to 79 and rows 0 to 23, then ends RIPscrip three times.
const Text kRipPreamble = "!|*|1K|w0000270N12|#|#|#";  // 24 bytes

// --- Frames -------------------------------------------------------------------

// The frame around a menu's rows: a title box standing on the top edge of
// the table, a heading, a rule, then the rows and the bottom edge. The two
// layouts differ only in what this record holds.
struct MenuFrame {
  Text openingCode;     // before the title box
  Integer titleColumn;  // where the title box begins, display codes not counted
  Text title;           // as wide as the inside of the title box
  Integer nameWidth;    // the column of the door number and name
  Integer countWidth;   // the column of the count
};

const MenuFrame kRecorderFrame{"@CLS@", 23, " ZaltoM v3.1  " + Text(kMakerNotice) + " ", 33, 8};
const MenuFrame kInitialFrame{"@07@", 24, " Zalto v3.1 " + Text(kMakerNotice) + " ", 34, 6};

constexpr Integer kUserColumnWidth = 18;
constexpr Integer kDateColumnWidth = 13;
const Text kTableIndent = "  ";
const Text kWhiteOnBlack = "@0F@";
const Text kTitleColours = "@4F@";
const Text kHeadingColours = "@1F@";
// The heading: its start is the same in both layouts, and its end stands at
// the right edge.
const Text kHeadingStart = "  Door Name" + spaces(24) + "Last User" + spaces(11) + "Date";
const Text kHeadingEnd = "# Uses ";

Integer titleWidth(const MenuFrame& frame) { return textLength(frame.title); }

// Between the left and the right edge of the table.
Integer tableInside(const MenuFrame& frame) {
  return frame.nameWidth + 1 + kUserColumnWidth + 1 + kDateColumnWidth + 1 + frame.countWidth;
}

// The table's edge: the title box stands on the top one, so it has the up
// tees of the box's corners; the rule under the heading and the bottom
// edge have one tee for each line between columns.
Text tableTop(const MenuFrame& frame) {
  const Integer beforeTitle = frame.titleColumn - textLength(kTableIndent) - 1;
  const Integer afterTitle = tableInside(frame) - beforeTitle - titleWidth(frame) - 2;
  return kTableIndent + kTopLeft + bar(beforeTitle) + kUpTee + bar(titleWidth(frame)) + kUpTee +
         bar(afterTitle) + kTopRight;
}

Text columnRule(const MenuFrame& frame, const Text& left, const Text& tee, const Text& right) {
  return kTableIndent + left + bar(frame.nameWidth) + tee + bar(kUserColumnWidth) + tee +
         bar(kDateColumnWidth) + tee + bar(frame.countWidth) + right;
}

std::vector<Text> frameHeader(const MenuFrame& frame) {
  const Integer headingFill =
      tableInside(frame) - textLength(kHeadingStart) - textLength(kHeadingEnd);
  return {
      frame.openingCode + spaces(frame.titleColumn) + kWhiteOnBlack + kTopLeft +
          bar(titleWidth(frame)) + kTopRight,
      spaces(frame.titleColumn) + kVertical + kTitleColours + frame.title + kWhiteOnBlack +
          kVertical,
      tableTop(frame),
      kTableIndent + kVertical + kHeadingColours + kHeadingStart + spaces(headingFill) +
          kHeadingEnd + kWhiteOnBlack + kVertical,
      columnRule(frame, kLeftTee, kDownTee, kRightTee),
  };
}

Text frameBottom(const MenuFrame& frame) {
  return columnRule(frame, kBottomLeft, kUpTee, kBottomRight);
}

// --- Row pieces ---------------------------------------------------------------

const Text kRecorderRowOpener = "@07@  @0F@" + kVertical + "@0A@  ";  // 17 bytes
const Text kInitialRowOpener = "  @0F@" + kVertical + "@0A@  ";       // 13 bytes
const Text kNumberColour = "@0F@";                                    // 4 bytes
const Text kSeparator = " - ";                                        // 3 bytes
const Text kTextNameCloser = " @0F@" + kVertical + "@0B@";            // 10 bytes
// Without the "@0F@" of the text menu's closer.
const Text kRipNameCloser = " " + kVertical + "@0B@";           // 6 bytes
const Text kInitialNameCloser = "  @0F@" + kVertical + "@0B@";  // 11 bytes
const Text kUserCloser = " @0F@" + kVertical + "@0C@ ";         // 11 bytes
const Text kDateCloser = "  @0F@" + kVertical + "@0A@ ";        // 12 bytes
const Text kRowCloser = " @0F@" + kVertical;                    // 6 bytes

// Widths of the cells that are filled up with spaces.
constexpr Integer kNameCellWidth = 25;
constexpr Integer kUserCellWidth = 17;

// The pieces of one row that differ from menu to menu, in the order they
// are written; the fixed pieces between them are the same in all three.
struct RowPieces {
  Text opener;
  Text doorNumber;
  Text name;
  Text nameCloser;
  Text user;
  Text date;
  Text count;
};

// --- Cells --------------------------------------------------------------------

// The last two characters of the door's number text: the sign blank and
// the digit for doors 1 to 9, the last two digits from door 10 on.
Text doorNumberCell(Integer door) { return rightPart(numberText(static_cast<Number>(door)), 2); }

// The marker, the count of digits and the digits twice: " ", 14h, "133"
// for door 3, 14h, "21212" for door 12.
Text ripDoorNumberCell(Integer door) {
  const Text digits = doorNumberCell(door);
  if (door < 10) {
    const Text digit = rightPart(digits, 1);
    return " " + kRipMarker + "1" + digit + digit;
  }
  return kRipMarker + "2" + digits + digits;
}

// Spaces that fill a text up to the width; none once it is that long.
Text fillTo(const Text& text, Integer width) {
  return blankRun(std::max<Integer>(0, width - textLength(text)));
}

// Always 25 bytes: a longer name is cut, a shorter one filled with spaces.
Text nameCell(const Text& name) {
  return leftPart(name, kNameCellWidth) + fillTo(name, kNameCellWidth);
}

// As the name cell, with the marker between the name and its spaces.
Text ripNameCell(const Text& name) {
  return leftPart(name, kNameCellWidth) + kRipMarker + fillTo(name, kNameCellWidth);
}

// A longer user is written whole and widens the row.
Text userCell(const Text& user) { return user + fillTo(user, kUserCellWidth); }

// Counts are right-aligned for up to four digits by one space for each
// threshold the count stays below, then the printed-number form.
Text countCell(Number count) {
  Text cell;
  if (count < 10) cell += " ";
  if (count < 100) cell += " ";
  if (count < 1000) cell += " ";
  return cell + printedNumber(count);
}

// --- Rows ---------------------------------------------------------------------

RowPieces textRow(Integer door, const Text& name, const DoorRecord& record) {
  return RowPieces{
      .opener = kRecorderRowOpener,
      .doorNumber = doorNumberCell(door),
      .name = nameCell(name),
      .nameCloser = kTextNameCloser,
      .user = userCell(record.lastUser),
      .date = record.lastDate,
      .count = countCell(record.useCount),
  };
}

RowPieces ripRow(Integer door, const Text& name, const DoorRecord& record) {
  return RowPieces{
      .opener = kRecorderRowOpener,
      .doorNumber = ripDoorNumberCell(door),
      .name = ripNameCell(name),
      .nameCloser = kRipNameCloser,
      .user = userCell(record.lastUser),
      .date = record.lastDate,
      .count = countCell(record.useCount),
  };
}

RowPieces initialRow(Integer door, const Text& name) {
  return RowPieces{
      .opener = kInitialRowOpener,
      .doorNumber = doorNumberCell(door),
      .name = nameCell(name),
      .nameCloser = kInitialNameCloser,
      // The initializer's rows, unlike the statistics file, in mixed case.
      .user = kMakerNotice,
      .date = dateTextOf(runPlatform().today()),
      .count = kFreshCount,
  };
}

// Written piece by piece: a row is never wrapped, whatever its length.
void writeRow(LineFile& file, const RowPieces& row) {
  writeText(file, row.opener);
  writeText(file, row.doorNumber);
  writeText(file, kNumberColour);
  writeText(file, kSeparator);
  writeText(file, row.name);
  writeText(file, row.nameCloser);
  writeText(file, row.user);
  writeText(file, kUserCloser);
  writeText(file, row.date);
  writeText(file, kDateCloser);
  writeText(file, row.count);
  writeLine(file, kRowCloser);
}

void writeLines(LineFile& file, const std::vector<Text>& lines) {
  for (const Text& line : lines) writeLine(file, line);
}

void openMenu(LineFile& file, const Settings& settings, const Text& menuName, Sharing sharing) {
  openLineFile(file, concat(settings.hostRoot, menuName), Access::write, sharing);
}

}  // namespace

void writeTextMenu(const Settings& settings, const DoorTable& doors) {
  LineFile file;
  openMenu(file, settings, kTextMenuName, Sharing::shared);
  writeLines(file, frameHeader(kRecorderFrame));
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, textRow(k, settings.doorNames[k], doors[k]));
  writeLine(file, frameBottom(kRecorderFrame));
  closeLineFile(file);
}

void writeRipMenu(const Settings& settings, const DoorTable& doors) {
  LineFile file;
  openMenu(file, settings, kRipMenuName, Sharing::shared);
  writeLine(file, kRipPreamble);
  writeLines(file, frameHeader(kRecorderFrame));
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, ripRow(k, settings.doorNames[k], doors[k]));
  writeLine(file, frameBottom(kRecorderFrame));
  closeLineFile(file);
}

void writeInitialMenu(const Settings& settings) {
  LineFile file;
  openMenu(file, settings, kTextMenuName, Sharing::compatibility);
  writeLines(file, frameHeader(kInitialFrame));
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, initialRow(k, settings.doorNames[k]));
  writeLine(file, frameBottom(kInitialFrame));
  closeLineFile(file);
}
