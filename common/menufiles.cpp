#include "common/menufiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/dropfile.h"
#include "common/runframe.h"

namespace {

// --- Frame characters (code page 437) ---------------------------------------

// Every fixed piece of a menu is a constant view, so that a run builds no
// text for them: the frame's lines are written piece by piece.
constexpr std::string_view kVertical = "\xB3";     // vertical line
constexpr std::string_view kTopLeft = "\xDA";      // upper left corner
constexpr std::string_view kTopRight = "\xBF";     // upper right corner
constexpr std::string_view kBottomLeft = "\xC0";   // lower left corner
constexpr std::string_view kBottomRight = "\xD9";  // lower right corner
constexpr std::string_view kLeftTee = "\xC3";      // tee pointing right, on the left edge
constexpr std::string_view kRightTee = "\xB4";     // tee pointing left, on the right edge
constexpr std::string_view kDownTee = "\xC2";      // tee pointing down
constexpr std::string_view kUpTee = "\xC1";        // tee pointing up
// The control byte the RIPscrip menu carries before the door number and
// after the door name; how the host shows it is the host's business.
constexpr std::string_view kRipMarker = "\x14";

// The longest run of the horizontal line and of blanks a frame takes: the
// inside of the widest table.
constexpr std::size_t kLongestRun = 80;
constexpr std::array<char, kLongestRun> kHorizontalRun = [] {
  std::array<char, kLongestRun> run{};
  run.fill('\xC4');  // horizontal line
  return run;
}();
constexpr std::array<char, kLongestRun> kBlankRun = [] {
  std::array<char, kLongestRun> run{};
  run.fill(' ');
  return run;
}();

std::string_view runOf(const std::array<char, kLongestRun>& run, std::int16_t count) {
  return std::string_view(run.data(), static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
}

std::string_view bar(std::int16_t count) { return runOf(kHorizontalRun, count); }
std::string_view blankSpan(std::int16_t count) { return runOf(kBlankRun, count); }

std::int16_t widthOf(std::string_view text) { return static_cast<std::int16_t>(text.size()); }

// --- Files --------------------------------------------------------------------

// Resets the RIPscrip windows and mouse fields, opens a text window of
// columns 0 to 79 and rows 0 to 23, then ends RIPscrip three times.
constexpr std::string_view kRipPreamble = "!|*|1K|w0000270N12|#|#|#";  // 24 bytes

// --- Frames -------------------------------------------------------------------

// The frame around a menu's rows: a title box standing on the top edge of
// the table, a heading, a rule, then the rows and the bottom edge. The two
// layouts differ only in what this record holds.
struct MenuFrame {
  std::string_view openingCode;  // before the title box
  std::int16_t titleColumn;      // where the title box begins, display codes not counted
  // The title, as wide as the inside of the title box: this, the maker's
  // notice and a blank.
  std::string_view titleStart;
  std::int16_t nameWidth;   // the column of the door number and name
  std::int16_t countWidth;  // the column of the count
};

constexpr MenuFrame kRecorderFrame{"@CLS@", 23, " ZaltoM v3.1  ", 33, 8};
constexpr MenuFrame kInitialFrame{"@07@", 24, " Zalto v3.1 ", 34, 6};
constexpr std::string_view kTitleEnd = " ";

constexpr std::int16_t kUserColumnWidth = 18;
constexpr std::int16_t kDateColumnWidth = 13;
constexpr std::string_view kTableIndent = "  ";
constexpr std::string_view kWhiteOnBlack = "@0F@";
constexpr std::string_view kTitleColours = "@4F@";
constexpr std::string_view kHeadingColours = "@1F@";
// The heading: its start is the same in both layouts, and its end stands at
// the right edge.
constexpr std::string_view kHeadingStart =
    "  Door Name                        Last User           Date";
constexpr std::string_view kHeadingEnd = "# Uses ";

std::int16_t titleWidth(const MenuFrame& frame) {
  return static_cast<std::int16_t>(frame.titleStart.size() + std::string_view(kMakerNotice).size() +
                                   kTitleEnd.size());
}

// Between the left and the right edge of the table.
std::int16_t tableInside(const MenuFrame& frame) {
  return static_cast<std::int16_t>(frame.nameWidth + 1 + kUserColumnWidth + 1 + kDateColumnWidth +
                                   1 + frame.countWidth);
}

// The table's edge: the title box stands on the top one, so it has the up
// tees of the box's corners; the rule under the heading and the bottom
// edge have one tee for each line between columns.
void writeTableTop(LineFile& file, const MenuFrame& frame) {
  const auto beforeTitle = static_cast<std::int16_t>(frame.titleColumn - widthOf(kTableIndent) - 1);
  const auto afterTitle =
      static_cast<std::int16_t>(tableInside(frame) - beforeTitle - titleWidth(frame) - 2);
  writeLineOfPieces(file, {kTableIndent, kTopLeft, bar(beforeTitle), kUpTee, bar(titleWidth(frame)),
                           kUpTee, bar(afterTitle), kTopRight});
}

void writeColumnRule(LineFile& file, const MenuFrame& frame, std::string_view left,
                     std::string_view tee, std::string_view right) {
  writeLineOfPieces(file, {kTableIndent, left, bar(frame.nameWidth), tee, bar(kUserColumnWidth),
                           tee, bar(kDateColumnWidth), tee, bar(frame.countWidth), right});
}

void writeFrameHeader(LineFile& file, const MenuFrame& frame) {
  const auto headingFill =
      static_cast<std::int16_t>(tableInside(frame) - widthOf(kHeadingStart) - widthOf(kHeadingEnd));
  writeLineOfPieces(file, {frame.openingCode, blankSpan(frame.titleColumn), kWhiteOnBlack, kTopLeft,
                           bar(titleWidth(frame)), kTopRight});
  writeLineOfPieces(file, {blankSpan(frame.titleColumn), kVertical, kTitleColours, frame.titleStart,
                           kMakerNotice, kTitleEnd, kWhiteOnBlack, kVertical});
  writeTableTop(file, frame);
  writeLineOfPieces(file, {kTableIndent, kVertical, kHeadingColours, kHeadingStart,
                           blankSpan(headingFill), kHeadingEnd, kWhiteOnBlack, kVertical});
  writeColumnRule(file, frame, kLeftTee, kDownTee, kRightTee);
}

void writeFrameBottom(LineFile& file, const MenuFrame& frame) {
  writeColumnRule(file, frame, kBottomLeft, kUpTee, kBottomRight);
}

// --- Row pieces ---------------------------------------------------------------

constexpr std::string_view kRecorderRowOpener = "@07@  @0F@\xB3@0A@  ";  // 17 bytes
constexpr std::string_view kInitialRowOpener = "  @0F@\xB3@0A@  ";       // 13 bytes
constexpr std::string_view kDateCloser = "  @0F@\xB3@0A@ ";              // 12 bytes
constexpr std::string_view kRowCloser = " @0F@\xB3";                     // 6 bytes

// Widths of the cells that are filled up with spaces.
constexpr std::int16_t kNameCellWidth = 25;
// The user cell holds a caller's name as the drop file's reader keeps it.
constexpr std::int16_t kUserCellWidth = kCallerNameLength;

// A cell's filling blanks and the closer after it go as one piece: the
// most blanks a cell takes, then the closer. A row takes the end of this
// text that begins where the cell's own filling does (filledEnd).
constexpr std::string_view kNumberCloser = "@0F@ - ";
// 25 blanks, then " @0F@", the vertical line and "@0B@".
constexpr std::string_view kTextNameEnd = "                          @0F@\xB3@0B@";
// Without the "@0F@" of the text menu's closer.
constexpr std::string_view kRipNameEnd = "                          \xB3@0B@";
constexpr std::string_view kInitialNameEnd = "                           @0F@\xB3@0B@";
// 17 blanks, then " @0F@", the vertical line, "@0C@ ".
constexpr std::string_view kUserEnd = "                  @0F@\xB3@0C@ ";
// Before a count: up to three blanks.
constexpr std::string_view kCountBlanks = "   ";

// A short cell made for the row, in place of a Text.
struct CellBytes {
  std::array<char, 8> bytes;
  std::size_t size = 0;
};

// The pieces of one row that differ from menu to menu, in the order they
// are written; the fixed pieces between them are the same in all three.
// The texts of the door table are looked at where they are, not copied.
struct RowPieces {
  std::string_view opener;
  CellBytes doorNumber;
  std::string_view name;        // at most the width of the name cell
  std::string_view nameMarker;  // between the name and its blanks
  std::string_view nameEnd;     // the name cell's blanks and closer
  std::string_view user;
  std::string_view userEnd;  // the user cell's blanks and closer
  std::string_view date;
  std::string_view countBlanks;
  PrintedNumber count;
};

// --- Cells --------------------------------------------------------------------

// The last two characters of the door's number text: the sign blank and
// the digit for doors 1 to 9, the last two digits from door 10 on. Rows are
// written for doors 1 on alone, whose number text is the blank and the
// digits, so the two are taken from the digits straight away.
CellBytes doorNumberCell(std::int16_t door) {
  const char ones = static_cast<char>('0' + door % 10);
  const char tens = door < 10 ? ' ' : static_cast<char>('0' + door / 10 % 10);
  return CellBytes{{tens, ones}, 2};
}

// The marker, the count of digits and the digits twice: " ", 14h, "133"
// for door 3, 14h, "21212" for door 12.
CellBytes ripDoorNumberCell(std::int16_t door) {
  const CellBytes digits = doorNumberCell(door);
  const char tens = digits.bytes[0];
  const char ones = digits.bytes[1];
  if (door < 10) return CellBytes{{' ', kRipMarker[0], '1', ones, ones}, 5};
  return CellBytes{{kRipMarker[0], '2', tens, ones, tens, ones}, 6};
}

// The blanks that fill a text up to the width (none once it is that long)
// and the closer after them, from a text of the width's blanks and the
// closer.
std::string_view filledEnd(std::string_view blanksThenCloser, std::string_view text,
                           std::int16_t width) {
  const auto wanted = static_cast<std::size_t>(width);
  return blanksThenCloser.substr(text.size() < wanted ? text.size() : wanted);
}

// Always 25 bytes with its fill: a longer name is cut, a shorter one filled
// with spaces.
std::string_view nameCell(std::string_view name) {
  return name.substr(0, static_cast<std::size_t>(kNameCellWidth));
}

// Counts are right-aligned for up to four digits by one space for each
// threshold the count stays below, then the printed-number form.
std::string_view countBlanks(float count) {
  const std::size_t blanks = (count < 10 ? 1 : 0) + (count < 100 ? 1 : 0) + (count < 1000 ? 1 : 0);
  return kCountBlanks.substr(0, blanks);
}

// --- Rows ---------------------------------------------------------------------

// A longer user is written whole and widens the row.
RowPieces textRow(std::int16_t door, std::string_view name, const DoorRecord& record) {
  return RowPieces{
      .opener = kRecorderRowOpener,
      .doorNumber = doorNumberCell(door),
      .name = nameCell(name),
      .nameMarker = "",
      .nameEnd = filledEnd(kTextNameEnd, name, kNameCellWidth),
      .user = record.lastUser,
      .userEnd = filledEnd(kUserEnd, record.lastUser, kUserCellWidth),
      .date = record.lastDate,
      .countBlanks = countBlanks(record.useCount),
      .count = printedNumberBytes(record.useCount),
  };
}

// As the text row, with the marker between the name and its spaces.
RowPieces ripRow(std::int16_t door, std::string_view name, const DoorRecord& record) {
  return RowPieces{
      .opener = kRecorderRowOpener,
      .doorNumber = ripDoorNumberCell(door),
      .name = nameCell(name),
      .nameMarker = kRipMarker,
      .nameEnd = filledEnd(kRipNameEnd, name, kNameCellWidth),
      .user = record.lastUser,
      .userEnd = filledEnd(kUserEnd, record.lastUser, kUserCellWidth),
      .date = record.lastDate,
      .countBlanks = countBlanks(record.useCount),
      .count = printedNumberBytes(record.useCount),
  };
}

RowPieces initialRow(Clock& clock, std::int16_t door, std::string_view name) {
  // The initializer's rows, unlike the statistics file, in mixed case.
  const std::string_view user = kMakerNotice;
  PrintedNumber freshCount{};
  const std::string_view fresh = kFreshCount;
  fresh.copy(freshCount.bytes.data(), fresh.size());
  freshCount.size = fresh.size();
  return RowPieces{
      .opener = kInitialRowOpener,
      .doorNumber = doorNumberCell(door),
      .name = nameCell(name),
      .nameMarker = "",
      .nameEnd = filledEnd(kInitialNameEnd, name, kNameCellWidth),
      .user = user,
      .userEnd = filledEnd(kUserEnd, user, kUserCellWidth),
      .date = todayForRun(clock),
      .countBlanks = "",
      .count = freshCount,
  };
}

std::string_view doorNumberOf(const RowPieces& row) {
  return std::string_view(row.doorNumber.bytes.data(), row.doorNumber.size);
}

std::string_view countOf(const RowPieces& row) {
  return std::string_view(row.count.bytes.data(), row.count.size);
}

std::size_t rowSize(const RowPieces& row) {
  return row.opener.size() + row.doorNumber.size + kNumberCloser.size() + row.name.size() +
         row.nameMarker.size() + row.nameEnd.size() + row.user.size() + row.userEnd.size() +
         row.date.size() + kDateCloser.size() + row.countBlanks.size() + row.count.size +
         kRowCloser.size();
}

// The row piece by piece, every piece where the one before ends.
void putRow(char* at, const RowPieces& row) {
  at = putBytes(at, row.opener);
  at = putBytes(at, doorNumberOf(row));
  at = putBytes(at, kNumberCloser);
  at = putBytes(at, row.name);
  at = putBytes(at, row.nameMarker);
  at = putBytes(at, row.nameEnd);
  at = putBytes(at, row.user);
  at = putBytes(at, row.userEnd);
  at = putBytes(at, row.date);
  at = putBytes(at, kDateCloser);
  at = putBytes(at, row.countBlanks);
  at = putBytes(at, countOf(row));
  putBytes(at, kRowCloser);
}

// --- Row patterns -------------------------------------------------------------

// The dates the system writes, "MM-DD-YYYY".
constexpr std::size_t kDateWidth = 10;

// Nearly every row of a menu has the same cells in the same places up to
// its count: a user within its cell and a date of the system's width. Such
// a row begins with the menu's pattern, its row of blank cells up to the
// count's blanks, copied whole with the door's texts put in their places:
// one copy of the fixed pieces rather than a copy of each. The count, of
// whatever width, and the closer follow. Any other row is made piece by
// piece.
//
// The pattern goes as a block of a fixed size, which the compiler copies
// in line rather than by a call that first works out how to copy it: its
// bytes up to the count's blanks, then more blanks, which the row's
// own bytes cover or which lie past its end, where the next line goes.
constexpr std::size_t kPatternBlock = 128;

struct RowPattern {
  // Up to and with the most blanks a count takes, then blanks to the
  // block's size.
  Text bytes;
  std::size_t doorNumberWidth = 0;
  std::size_t numberAt = 0;
  std::size_t nameAt = 0;
  std::size_t userAt = 0;
  std::size_t dateAt = 0;
  std::size_t countAt = 0;
};

// The pattern from a recorder's row of blank cells: an empty name, whose
// marker the name put in its place covers, and blanks for the user and the
// date, cut after the count's blanks: those of the count 0, all of them.
RowPattern rowPattern(const RowPieces& blankRow) {
  RowPattern pattern;
  pattern.bytes.resize(rowSize(blankRow));
  putRow(pattern.bytes.data(), blankRow);
  pattern.doorNumberWidth = blankRow.doorNumber.size;
  pattern.numberAt = blankRow.opener.size();
  pattern.nameAt = pattern.numberAt + blankRow.doorNumber.size + kNumberCloser.size();
  pattern.userAt = pattern.nameAt + blankRow.nameMarker.size() + blankRow.nameEnd.size();
  pattern.dateAt = pattern.userAt + blankRow.userEnd.size();
  pattern.countAt = pattern.dateAt + kDateWidth + kDateCloser.size();
  pattern.bytes.resize(std::max(pattern.countAt + kCountBlanks.size(), kPatternBlock), ' ');
  return pattern;
}

const DoorRecord kBlankRecord{"", "          ", 0, {}};

// Made in place in the file's buffer, piece by piece: a row is never
// wrapped, whatever its length.
void writeRow(LineFile& file, const RowPieces& row) {
  const std::size_t size = rowSize(row);
  putRow(lineRoom(file, size), row);
  writeLineInPlace(file, size);
}

// The pattern copied and the door's texts put in its cells, when they fit
// them: a number cell of the pattern's width, a user within its cell and a
// date of the pattern's width; then the count, a plain whole number as
// nearly every one is, printed straight into place over the pattern's
// blanks it does not keep, and the closer. False when they do not fit, and
// the row is to be made piece by piece.
bool writeRowOfPattern(LineFile& file, const RowPattern& pattern, const CellBytes& doorNumber,
                       std::string_view name, std::string_view nameMarker,
                       const DoorRecord& record) {
  const float count = record.useCount;
  if (doorNumber.size != pattern.doorNumberWidth ||
      record.lastUser.size() > static_cast<std::size_t>(kUserCellWidth) ||
      record.lastDate.size() != kDateWidth || !isPlainWholeNumber(count)) {
    return false;
  }
  // The count's blanks and its printed form, never fewer bytes than the
  // pattern's blanks, which it covers. Up to four digits take a blank for
  // each digit less; a count below zero, which stays below every
  // threshold, all three.
  const std::size_t digits = wholeNumberDigits(count);
  const std::size_t blanks = count < 0 ? kCountBlanks.size() : (digits < 4 ? 4 - digits : 0);
  const std::size_t countEnd = pattern.countAt + blanks + digits + 2;
  const std::size_t size = countEnd + kRowCloser.size();
  if (pattern.bytes.size() != kPatternBlock) return false;
  char* const at = lineRoom(file, std::max(size, kPatternBlock));
  std::memcpy(at, pattern.bytes.data(), kPatternBlock);
  putBytes(at + pattern.numberAt, std::string_view(doorNumber.bytes.data(), doorNumber.size));
  putBytes(putBytes(at + pattern.nameAt, nameCell(name)), nameMarker);
  putBytes(at + pattern.userAt, record.lastUser);
  // Of the pattern's width, so the copy is one of a fixed size.
  std::memcpy(at + pattern.dateAt, record.lastDate.data(), kDateWidth);
  putPrintedWholeNumberBefore(at + countEnd, count);
  putBytes(at + countEnd, kRowCloser);
  writeLineInPlace(file, size);
  return true;
}

void openMenu(Files& files, LineFile& file, const Settings& settings, const Text& menuName,
              Sharing sharing) {
  openLineFile(files, file, concat(settings.hostRoot, menuName), Access::write, sharing);
}

}  // namespace

void writeTextMenu(Files& files, const Settings& settings, const DoorTable& doors) {
  LineFile file;
  openMenu(files, file, settings, kTextMenuName, Sharing::shared);
  writeFrameHeader(file, kRecorderFrame);
  const RowPattern pattern = rowPattern(textRow(1, "", kBlankRecord));
  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    const std::string_view name = settings.doorNames[k];
    if (!writeRowOfPattern(file, pattern, doorNumberCell(k), name, "", doors[k]))
      writeRow(file, textRow(k, name, doors[k]));
  }
  writeFrameBottom(file, kRecorderFrame);
  closeLineFile(file);
}

void writeRipMenu(Files& files, const Settings& settings, const DoorTable& doors) {
  LineFile file;
  openMenu(files, file, settings, kRipMenuName, Sharing::shared);
  writeLine(file, kRipPreamble);
  writeFrameHeader(file, kRecorderFrame);
  // Doors 1 to 9 have a narrower number cell: the pattern is that of the
  // doors from 10 on.
  const RowPattern pattern = rowPattern(ripRow(10, "", kBlankRecord));
  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    const std::string_view name = settings.doorNames[k];
    if (!writeRowOfPattern(file, pattern, ripDoorNumberCell(k), name, kRipMarker, doors[k]))
      writeRow(file, ripRow(k, name, doors[k]));
  }
  writeFrameBottom(file, kRecorderFrame);
  closeLineFile(file);
}

void writeInitialMenu(Files& files, Clock& clock, const Settings& settings, LineFile& file) {
  openMenu(files, file, settings, kTextMenuName, Sharing::compatibility);
  writeFrameHeader(file, kInitialFrame);
  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k)
    writeRow(file, initialRow(clock, k, settings.doorNames[k]));
  writeFrameBottom(file, kInitialFrame);
}
