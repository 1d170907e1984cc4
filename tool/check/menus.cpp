#include "tool/check/menus.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "common/cp437.h"
#include "common/dropfile.h"
#include "common/numbertext.h"
#include "tool/base/displaycodes.h"
#include "tool/base/storedvalues.h"
#include "tool/check/reconciliation.h"

namespace {

// --- The rows as common/menufiles writes them ----------------------------------
//
// Counted on the screen, display codes left out, a recorder row is 79
// columns: 2 before the table's left edge, then 33, 18, 13 and 8 between
// its bars. The name cell is always 25 bytes, cut or filled with blanks;
// the user, the date and the count are written whole, so each of them
// moves the bars after it when it is not as wide as its column.

// The five lines of title and heading above the rows and the bottom line.
constexpr std::size_t kFrameLines = 6;
constexpr std::size_t kFrameWidth = 79;
constexpr std::size_t kNameCellBytes = 25;
constexpr std::size_t kDateLength = 10;
// The user cell: a caller's name as the drop file's reader keeps it.
constexpr std::size_t kUserColumn = kCallerNameLength;
// The count column: the date closer's last blank, a blank for each of 10,
// 100 and 1000 the count stays below, the printed number (its sign place,
// its digits, a blank), the row closer's blank.
constexpr std::size_t kCountColumn = 8;
// What a caller's screen shows: 24 rows of 80 columns, as the RIPscrip
// menu's preamble sets its text window.
constexpr std::size_t kScreenRows = 24;
constexpr std::size_t kScreenColumns = 80;

std::size_t countColumnWidth(float count) {
  const std::size_t blanks = (count < 10 ? 1 : 0) + (count < 100 ? 1 : 0) + (count < 1000 ? 1 : 0);
  return 1 + blanks + printedNumber(count).size() + 1;
}

Text nameCellOf(const Text& name) { return name.substr(0, kNameCellBytes); }

const Text kClearCode = "@CLS@";

// --- Names -----------------------------------------------------------------------

// From here on the code page has letters and lines, no controls.
constexpr unsigned char kFirstHighByte = 0x80;

// A control byte of code page 437 text: 00h to 1Fh and 7Fh.
bool isControlByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < kFirstHighByte && isControlCharacter(value);
}

std::string controlName(char byte) {
  return controlCharacterName(static_cast<unsigned char>(byte));
}

// The name as UTF-8 with each control byte as its name in angle brackets.
std::string visibleName(const Text& name) { return visibleText(name, TextCode::cp437); }

struct NameCodes {
  std::vector<Text> codes;
  std::size_t hiddenBytes = 0;
  Text shown;  // what remains on the screen
  bool clears = false;
};

NameCodes codesOf(const Text& cell) {
  NameCodes found;
  for (std::size_t k = 0; k < cell.size();) {
    const std::size_t length = displayCodeLengthAt(cell, k);
    if (length == 0) {
      found.shown += cell[k++];
      continue;
    }
    const Text code = cell.substr(k, length);
    found.codes.push_back(code);
    found.hiddenBytes += length;
    found.clears = found.clears || code == kClearCode;
    k += length;
  }
  return found;
}

// A row's width on the screen: the frame's, less the display codes of the
// name, plus what the user, the date and the count take beyond their
// columns. An empty user or date is filled in by the launch.
std::size_t rowWidth(const Text& name, const StoredRecord& record) {
  const std::size_t user = std::max(record.lastUser.size(), kUserColumn);
  const std::size_t date = record.lastDate.empty() ? kDateLength : record.lastDate.size();
  return kFrameWidth - codesOf(nameCellOf(name)).hiddenBytes + (user - kUserColumn) + date -
         kDateLength + countColumnWidth(record.useCount) - kCountColumn;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
  }
  return text;
}

std::string columnsText(std::size_t columns) {
  return fmt::format("{} {}", columns, columns == 1 ? "column" : "columns");
}

void addDisplayCodeFinding(std::size_t door, const Text& name, std::vector<Finding>& findings) {
  const NameCodes found = codesOf(nameCellOf(name));
  if (found.codes.empty()) return;
  std::vector<std::string> codes;
  for (const Text& code : found.codes) codes.push_back(utf8FromCp437(code));
  std::string text = fmt::format(
      "the name \"{}\" holds the display {} {}, which the host acts on rather than shows: "
      "the row shows \"{}\", and its bars and columns after the name stand {} left of the "
      "frame's",
      visibleName(name), found.codes.size() == 1 ? "code" : "codes", joined(codes),
      visibleName(found.shown), columnsText(found.hiddenBytes));
  if (found.clears) text += "; @CLS@ clears the caller's screen there, title and heading with it";
  findings.push_back(Finding{Severity::warning, fmt::format("door {}", door), text, 0,
                             "Take the codes out of the name in ZALTOM.CFG (its statistics then "
                             "start afresh)"});
}

// Each control byte of the text once, in the order met: "ESC (1Bh)".
std::vector<std::string> controlBytesIn(const Text& text) {
  std::vector<std::string> bytes;
  for (const char byte : text) {
    if (!isControlByte(byte)) continue;
    const std::string described =
        fmt::format("{} ({:02X}h)", controlName(byte), static_cast<unsigned char>(byte));
    if (std::find(bytes.begin(), bytes.end(), described) == bytes.end()) bytes.push_back(described);
  }
  return bytes;
}

void addControlByteFinding(std::size_t door, const Text& name, std::vector<Finding>& findings) {
  const std::vector<std::string> bytes = controlBytesIn(nameCellOf(name));
  if (bytes.empty()) return;
  findings.push_back(Finding{
      Severity::warning, fmt::format("door {}", door),
      fmt::format("the name holds the control {} {}, which a caller's terminal acts on rather "
                  "than shows (ESC begins a terminal command, BS, TAB, CR and LF move the "
                  "cursor), so its row may move, change colour or break; the name with control "
                  "bytes made visible: \"{}\"",
                  bytes.size() == 1 ? "byte" : "bytes", joined(bytes), visibleName(name)),
      0, "Take them out of the name in ZALTOM.CFG (its statistics then start afresh)"});
}

void addHeightFinding(std::size_t doors, std::vector<Finding>& findings) {
  const std::size_t lines = doors + kFrameLines;
  if (lines <= kScreenRows) return;
  findings.push_back(
      Finding{Severity::warning, "DISP",
              fmt::format("with {} doors the menus are {} lines tall, more than the {} rows of a "
                          "caller's screen: the title and the heading scroll away before the last "
                          "door is shown",
                          doors, lines, kScreenRows),
              0,
              fmt::format("Keep to {} doors, or let the host show DOORS.BBS a page at a time",
                          kScreenRows - kFrameLines)});
}

// --- Records ---------------------------------------------------------------------

// The doors named one by one; the rest are counted.
constexpr std::size_t kDoorsNamed = 5;

// The doors a finding names, up to kDoorsNamed, and how many more.
struct NamedDoors {
  std::vector<std::string> items;
  std::size_t more = 0;
};

void addNamedItem(NamedDoors& named, std::string item) {
  if (named.items.size() < kDoorsNamed) {
    named.items.push_back(std::move(item));
  } else {
    ++named.more;
  }
}

bool namesOne(const NamedDoors& named) { return named.items.size() == 1; }

std::string listText(NamedDoors named) {
  if (named.more > 0) named.items.push_back(fmt::format("{} more", named.more));
  return joined(named.items);
}

// The doors whose records the next launch keeps, in door order: the
// findings on records are about those alone.
std::vector<std::size_t> keptDoors(const Settings& settings, const StoredStatistics& stored) {
  std::vector<std::size_t> kept;
  const auto doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  for (std::size_t k = 1; k <= doors; ++k) {
    if (keptAtNextLaunch(settings, stored, k)) kept.push_back(k);
  }
  return kept;
}

void addWideCountFinding(const Settings& settings, const StoredStatistics& stored,
                         const std::vector<std::size_t>& kept, std::vector<Finding>& findings) {
  NamedDoors named;
  bool wraps = false;
  for (const std::size_t k : kept) {
    const float count = stored[k].useCount;
    const std::size_t width = countColumnWidth(count);
    if (width <= kCountColumn) continue;
    const std::size_t row = rowWidth(Text(settings.doorNames[k]), stored[k]);
    wraps = wraps || row > kScreenColumns;
    addNamedItem(named,
                 fmt::format("door {} ({}, {} wide)", k, launchesText(count), columnsText(row)));
  }
  if (named.items.empty()) return;
  const bool one = namesOne(named);
  std::string text = fmt::format(
      "the count column of {} holds counts up to 9999: the {} of {} {} wider than the frame "
      "of {}, and {} right bar {} past the frame's",
      columnsText(kCountColumn), one ? "row" : "rows", listText(named), one ? "is" : "are",
      columnsText(kFrameWidth), one ? "its" : "their", one ? "stands" : "stand");
  if (wraps) {
    text += fmt::format("; a row wider than {} wraps on the caller's screen", kScreenColumns);
  }
  findings.push_back(Finding{Severity::warning, "DISP", text, 0,
                             "The count column holds four digits: keep the counts with "
                             "zalto report --format csv and start them afresh with ZAINITM, or "
                             "accept the wider rows"});
}

// A count that fits its column now and not after one more launch: the
// operator hears of it before the frame moves.
void addCountAboutToWidenFinding(const Settings& settings, const StoredStatistics& stored,
                                 const std::vector<std::size_t>& kept,
                                 std::vector<Finding>& findings) {
  NamedDoors named;
  for (const std::size_t k : kept) {
    const float count = stored[k].useCount;
    if (countColumnWidth(count) > kCountColumn || countColumnWidth(count + 1) <= kCountColumn) {
      continue;
    }
    StoredRecord next = stored[k];
    next.useCount = count + 1;
    addNamedItem(named, fmt::format("door {} ({}, then {} wide)", k, launchesText(count),
                                    columnsText(rowWidth(Text(settings.doorNames[k]), next))));
  }
  if (named.items.empty()) return;
  findings.push_back(Finding{
      Severity::note, "DISP",
      fmt::format("the next launch of {} makes {} count 10000, which no longer fits the count "
                  "column of {}: {} row then moves its right bar",
                  listText(named), namesOne(named) ? "its" : "their", columnsText(kCountColumn),
                  namesOne(named) ? "its" : "each"),
      0, ""});
}

void addLongUserFinding(const Settings& settings, const StoredStatistics& stored,
                        const std::vector<std::size_t>& kept, std::vector<Finding>& findings) {
  NamedDoors named;
  for (const std::size_t k : kept) {
    if (stored[k].lastUser.size() <= kUserColumn) continue;
    addNamedItem(named, fmt::format("door {} \"{}\" ({}, the row {} wide)", k,
                                    visibleName(stored[k].lastUser), stored[k].lastUser.size(),
                                    columnsText(rowWidth(Text(settings.doorNames[k]), stored[k]))));
  }
  if (named.items.empty()) return;
  const bool one = namesOne(named);
  findings.push_back(Finding{
      Severity::warning, kStatisticsFileName,
      fmt::format("the last {} of {} {} longer than the {} characters of the user column, which "
                  "the menus write whole: {} bars after it stand past the frame's",
                  one ? "caller" : "callers", listText(named), one ? "is" : "are", kUserColumn,
                  one ? "its row's" : "their rows'"),
      0,
      fmt::format("Cut the name to {} characters in ZALTO.STA under zalto lock, or leave it: the "
                  "door's next launch writes a caller of at most {}",
                  kUserColumn, kUserColumn)});
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isCalendarDate(const Text& date) {
  const std::optional<std::string> iso = isoDateOf(date);
  if (!iso) return false;
  constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = std::stoi(iso->substr(0, 4));
  const int month = std::stoi(iso->substr(5, 2));
  const int day = std::stoi(iso->substr(8, 2));
  if (month == 2 && day == 29) return isLeapYear(year);
  return day <= kDays[static_cast<std::size_t>(month - 1)];
}

void addDateFinding(const StoredStatistics& stored, const std::vector<std::size_t>& kept,
                    std::vector<Finding>& findings) {
  NamedDoors named;
  bool otherLength = false;
  for (const std::size_t k : kept) {
    const Text& date = stored[k].lastDate;
    // An empty date is filled with today's by the next launch.
    if (date.empty() || isCalendarDate(date)) continue;
    otherLength = otherLength || date.size() != kDateLength;
    addNamedItem(named, fmt::format("door {} \"{}\"", k, visibleName(date)));
  }
  if (named.items.empty()) return;
  const bool one = namesOne(named);
  std::string text = fmt::format(
      "the last {} of {} {} no {} of the form MM-DD-YYYY: the menus show {} as {} and zalto "
      "report sorts {} last",
      one ? "date" : "dates", listText(named), one ? "is" : "are", one ? "date" : "dates",
      one ? "it" : "them", one ? "it stands" : "they stand", one ? "it" : "them");
  if (otherLength) {
    text +=
        fmt::format("; a date that is not {} characters long moves the bars after it", kDateLength);
  }
  findings.push_back(Finding{Severity::warning, kStatisticsFileName, text, 0,
                             "Write the date as MM-DD-YYYY in ZALTO.STA under zalto lock, or "
                             "leave it: the door's next launch writes today's"});
}

// --- Stored callers -----------------------------------------------------------
//
// A kept record's last caller goes into its row byte for byte, in both
// menus, and the host reads it as it reads the rest: a display code or a
// control byte in it acts on the caller's screen. A launch never writes
// one, since the caller it takes from a drop file has them blanked, so
// such a caller was written into ZALTO.STA by hand or by another program.
// The launches keep it as it stands, so that statistics from elsewhere
// keep their menus; the check names it. Stored door names need no check of
// their own: a record is kept only under its configured name, byte for
// byte, whose codes the name findings above name, and a record under any
// other name starts afresh, its name never reaching a menu.

const char* const kScreenCleared =
    "clears the caller's screen, and the title, the heading and the rows above with it";
// What the next launch writes: the stored caller, unless that launch is of
// the door itself, which puts its own caller there.
const char* const kStoredCallerReach =
    "the menus of the next launch of another door put it in the row as it is";

std::string storedCallerOpening(const Text& user) {
  return fmt::format("the last caller stored in {}, \"{}\", ", kStatisticsFileName,
                     visibleName(user));
}

std::string storedCallerAdvice(std::size_t door) {
  return fmt::format(
      "Launch door {} once, which puts that launch's caller in its place and adds one to its "
      "count, or leave it to the door's next launch; ZAINITM clears it too, with every count",
      door);
}

// "@0C@ sets the colours to foreground C on background 0 for the rest of
// the name", "@CLS@ clears ...": what a caller sees of each code.
std::string displayCodeEffect(const Text& code) {
  if (code == kClearCode) return std::string("@CLS@ ") + kScreenCleared;
  return fmt::format(
      "{} sets the colours to foreground {} on background {} for the rest of the caller's name",
      utf8FromCp437(code), code.substr(2, 1), code.substr(1, 1));
}

// Where the user cell's right bar and the bars after it stand, set against
// the frame's: the cell is at least the column's width in bytes, and the
// codes take bytes but no columns.
std::string barShiftText(const Text& user, std::size_t hiddenBytes) {
  const std::size_t columns = std::max(user.size(), kUserColumn) - hiddenBytes;
  if (columns == kUserColumn) return "";
  return fmt::format(
      ", and the bars after it stand {} {} of the frame's",
      columnsText(columns < kUserColumn ? kUserColumn - columns : columns - kUserColumn),
      columns < kUserColumn ? "left" : "right");
}

void addStoredCallerCodeFinding(std::size_t door, const Text& user,
                                std::vector<Finding>& findings) {
  const NameCodes found = codesOf(user);
  if (found.codes.empty()) return;
  std::vector<std::string> codes;
  std::vector<std::string> effects;
  for (const Text& code : found.codes) {
    const std::string shown = utf8FromCp437(code);
    if (std::find(codes.begin(), codes.end(), shown) != codes.end()) continue;
    codes.push_back(shown);
    effects.push_back(displayCodeEffect(code));
  }
  findings.push_back(Finding{
      Severity::warning, fmt::format("door {}", door),
      fmt::format("{}holds the display {} {}, which no launch writes and the host acts on rather "
                  "than shows: {}, where {}; the caller's cell shows \"{}\"{}",
                  storedCallerOpening(user), codes.size() == 1 ? "code" : "codes", joined(codes),
                  kStoredCallerReach, joined(effects), visibleName(found.shown),
                  barShiftText(user, found.hiddenBytes)),
      0, storedCallerAdvice(door)});
}

constexpr char kEscape = '\x1B';
constexpr char kControlSequenceMark = '[';
// The bytes of a terminal command after "ESC [": parameters, then
// intermediates, then the final byte that names the command.
constexpr char kFirstParameter = '\x30';
constexpr char kLastParameter = '\x3F';
constexpr char kFirstIntermediate = '\x20';
constexpr char kLastIntermediate = '\x2F';
constexpr char kFirstFinal = '\x40';
constexpr char kLastFinal = '\x7E';

struct ControlSequence {
  std::size_t end = 0;  // just past the final byte
  Text parameters;
  char finalByte = 0;
};

// The terminal command that starts at `position`; none when the bytes
// there are no whole command.
std::optional<ControlSequence> controlSequenceAt(const Text& text, std::size_t position) {
  if (position + 1 >= text.size() || text[position] != kEscape ||
      text[position + 1] != kControlSequenceMark) {
    return std::nullopt;
  }
  std::size_t at = position + 2;
  const auto within = [&](char low, char high) {
    return at < text.size() && text[at] >= low && text[at] <= high;
  };
  while (within(kFirstParameter, kLastParameter)) ++at;
  ControlSequence found;
  found.parameters = text.substr(position + 2, at - position - 2);
  while (within(kFirstIntermediate, kLastIntermediate)) ++at;
  if (!within(kFirstFinal, kLastFinal)) return std::nullopt;
  found.finalByte = text[at];
  found.end = at + 1;
  return found;
}

// What a caller's terminal does on the commonest commands; empty for any
// other, which the finding describes in general.
std::string controlSequenceEffect(const ControlSequence& sequence) {
  switch (sequence.finalByte) {
    case 'J':
      return sequence.parameters == "2" || sequence.parameters == "3"
                 ? kScreenCleared
                 : "clears part of the caller's screen";
    case 'K':
      return "clears part of the line";
    case 'm':
      return "changes the colours";
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
      return "moves the cursor";
    default:
      return "";
  }
}

struct TerminalEffects {
  std::vector<std::string> known;  // "<ESC>[2J clears the caller's screen, ..."
  bool others = false;             // a control byte no known command holds
};

TerminalEffects terminalEffectsOf(const Text& user) {
  TerminalEffects effects;
  for (std::size_t k = 0; k < user.size();) {
    const std::optional<ControlSequence> sequence = controlSequenceAt(user, k);
    const std::string effect = sequence ? controlSequenceEffect(*sequence) : "";
    if (!effect.empty()) {
      effects.known.push_back(visibleName(user.substr(k, sequence->end - k)) + " " + effect);
      k = sequence->end;
      continue;
    }
    effects.others = effects.others || isControlByte(user[k]);
    ++k;
  }
  return effects;
}

void addStoredCallerControlFinding(std::size_t door, const Text& user,
                                   std::vector<Finding>& findings) {
  const std::vector<std::string> bytes = controlBytesIn(user);
  if (bytes.empty()) return;
  const TerminalEffects effects = terminalEffectsOf(user);
  std::string seen;
  if (!effects.known.empty()) seen += ", where " + joined(effects.known);
  if (effects.others) {
    seen +=
        "; a terminal acts on control bytes rather than shows them (ESC begins a terminal "
        "command, BS, TAB, CR and LF move the cursor), so the row may move, change colour or "
        "break";
  }
  findings.push_back(Finding{
      Severity::warning, fmt::format("door {}", door),
      fmt::format("{}holds the control {} {}, which no launch writes: {}, and the host sends it "
                  "to the caller's terminal{}",
                  storedCallerOpening(user), bytes.size() == 1 ? "byte" : "bytes", joined(bytes),
                  kStoredCallerReach, seen),
      0, storedCallerAdvice(door)});
}

void addStoredCallerFindings(const StoredStatistics& stored, const std::vector<std::size_t>& kept,
                             std::vector<Finding>& findings) {
  for (const std::size_t k : kept) {
    addStoredCallerCodeFinding(k, stored[k].lastUser, findings);
    addStoredCallerControlFinding(k, stored[k].lastUser, findings);
  }
}

}  // namespace

void checkMenuRows(const Settings& settings, const std::optional<StoredStatistics>& stored,
                   std::vector<Finding>& findings) {
  const auto doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  for (std::size_t k = 1; k <= doors; ++k) {
    addDisplayCodeFinding(k, Text(settings.doorNames[k]), findings);
    addControlByteFinding(k, Text(settings.doorNames[k]), findings);
  }
  addHeightFinding(doors, findings);
  if (!stored) return;
  const std::vector<std::size_t> kept = keptDoors(settings, *stored);
  addWideCountFinding(settings, *stored, kept, findings);
  addCountAboutToWidenFinding(settings, *stored, kept, findings);
  addLongUserFinding(settings, *stored, kept, findings);
  addDateFinding(*stored, kept, findings);
  addStoredCallerFindings(*stored, kept, findings);
}
