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

Text spaces(int count) { return Text(static_cast<std::size_t>(count), ' '); }
Text bar(int count) { return Text(static_cast<std::size_t>(count), kHorizontal); }

// --- Files --------------------------------------------------------------------

// Put directly behind hostRoot, which is written without a trailing
// backslash; nothing is added or taken away.
const Text kTextMenuName = "\\DISP\\DOORS.BBS";  // 15 bytes
const Text kRipMenuName = "\\DISP\\DOORS.RIP";   // 15 bytes

// Resets the RIPscrip windows and mouse fields, opens a text window of
// columns 0 to 79 and rows 0 to 23, then ends RIPscrip three times.
const Text kRipPreamble = "!|*|1K|w0000270N12|#|#|#";  // 24 bytes

// --- Titles -------------------------------------------------------------------

const Text kMakerNotice = "Pelvarin Software";  // 17 bytes, in both layouts

// --- The recorder's frame, in both recorder menus ---------------------------

// Lines 1 and 2 draw the title box; its lower corners are the two up-tees
// of line 3, in columns 23 and 56 (display codes not counted).
const std::vector<Text> kRecorderHeader = {
    "@CLS@" + spaces(23) + "@0F@" + kTopLeft + bar(32) + kTopRight,                      // 66 bytes
    spaces(23) + kVertical + "@4F@ ZaltoM v3.1  " + kMakerNotice + " @0F@" + kVertical,  // 65 bytes
    "  " + kTopLeft + bar(20) + kUpTee + bar(32) + kUpTee + bar(21) + kTopRight,         // 79 bytes
    "  " + kVertical + "@1F@  Door Name" + spaces(24) + "Last User" + spaces(11) + "Date" +
        spaces(9) + "# Uses @0F@" + kVertical,  // 87 bytes
    "  " + kLeftTee + bar(33) + kDownTee + bar(18) + kDownTee + bar(13) + kDownTee + bar(8) +
        kRightTee,  // 79 bytes
};

const Text kRecorderBottom = "  " + kBottomLeft + bar(33) + kUpTee + bar(18) + kUpTee + bar(13) +
                             kUpTee + bar(8) + kBottomRight;  // 79 bytes

// --- The initializer's frame ------------------------------------------------

// Against the recorder's: "@07@" and one space more before the title box,
// one space less after "v3.1", one less after "Date", one column more for
// the name and two fewer for the count. Title box corners in columns 24
// and 55.
const std::vector<Text> kInitialHeader = {
    "@07@" + spaces(24) + "@0F@" + kTopLeft + bar(30) + kTopRight,                     // 64 bytes
    spaces(24) + kVertical + "@4F@ Zalto v3.1 " + kMakerNotice + " @0F@" + kVertical,  // 64 bytes
    "  " + kTopLeft + bar(21) + kUpTee + bar(30) + kUpTee + bar(21) + kTopRight,       // 78 bytes
    "  " + kVertical + "@1F@  Door Name" + spaces(24) + "Last User" + spaces(11) + "Date" +
        spaces(8) + "# Uses @0F@" + kVertical,  // 86 bytes
    "  " + kLeftTee + bar(34) + kDownTee + bar(18) + kDownTee + bar(13) + kDownTee + bar(6) +
        kRightTee,  // 78 bytes
};

const Text kInitialBottom = "  " + kBottomLeft + bar(34) + kUpTee + bar(18) + kUpTee + bar(13) +
                            kUpTee + bar(6) + kBottomRight;  // 78 bytes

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
// The initializer's rows, unlike the statistics file, in mixed case.
const Text kInitialUser = "Pelvarin Software";  // 17 bytes
const Text kInitialCount = "0000";              // 4 bytes

// Widths of the columns that are filled up with spaces.
constexpr Integer kNameWidth = 25;
constexpr Integer kUserWidth = 17;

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
Text nameCell(const Text& name) { return leftPart(name, kNameWidth) + fillTo(name, kNameWidth); }

// As the name cell, with the marker between the name and its spaces.
Text ripNameCell(const Text& name) {
  return leftPart(name, kNameWidth) + kRipMarker + fillTo(name, kNameWidth);
}

// A longer user is written whole and widens the row.
Text userCell(const Text& user) { return user + fillTo(user, kUserWidth); }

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
      .user = kInitialUser,
      .date = dateText(),
      .count = kInitialCount,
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
  writeLines(file, kRecorderHeader);
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, textRow(k, settings.doorNames[k], doors[k]));
  writeLine(file, kRecorderBottom);
  closeLineFile(file);
}

void writeRipMenu(const Settings& settings, const DoorTable& doors) {
  LineFile file;
  openMenu(file, settings, kRipMenuName, Sharing::shared);
  writeLine(file, kRipPreamble);
  writeLines(file, kRecorderHeader);
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, ripRow(k, settings.doorNames[k], doors[k]));
  writeLine(file, kRecorderBottom);
  closeLineFile(file);
}

void writeInitialMenu(const Settings& settings) {
  LineFile file;
  openMenu(file, settings, kTextMenuName, Sharing::compatibility);
  writeLines(file, kInitialHeader);
  const Integer last = lastDoor(settings.doorCount);
  for (Integer k = 1; k <= last; ++k) writeRow(file, initialRow(k, settings.doorNames[k]));
  writeLine(file, kInitialBottom);
  closeLineFile(file);
}
