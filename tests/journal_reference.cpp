#include "tests/journal_reference.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr char kFieldSeparator = '\t';
constexpr char kLineEnd = '\n';
constexpr char kNoteMark = '#';
constexpr const char* kLaunchWord = "launch";
constexpr const char* kEndWord = "end";
constexpr const char* kResetWord = "reset";
constexpr const char* kFailedWord = "failed";
// The note a launch writes after a line it found cut short: the line before
// it is left out.
constexpr std::string_view kTornMark = "#torn";
// "2026-12-24T16:07:35+01:00": the places of its digits and its marks.
constexpr const char* kTimePattern = "0000-00-00T00:00:00+00:00";
constexpr std::size_t kSignPlace = 19;
// "0001:0005": the program's area and the step of its run, in hexadecimal.
constexpr const char* kLocationPattern = "0000:0000";
// The fields every event line begins with, and those of each event.
constexpr std::size_t kCommonFields = 4;
constexpr std::size_t kLaunchFields = 6;
// With the door's count after the launch; earlier builds wrote six.
constexpr std::size_t kCountedLaunchFields = 7;
// With the door's process id and its start after the count, as zalto
// launch writes it.
constexpr std::size_t kProcessLaunchFields = 9;
// A reset with the number of doors reset; earlier builds wrote four.
constexpr std::size_t kCountedResetFields = 5;
constexpr std::size_t kEndFields = 6;
constexpr std::size_t kFailedFields = 6;
// Larger numbers are no node, door, time in a door or exit status.
constexpr std::size_t kLongestSmallNumber = 5;
constexpr std::size_t kLongestSeconds = 12;
// Linux gives process ids of up to seven digits, and a start in clock
// ticks of a few more than a year's seconds.
constexpr std::size_t kLongestProcessId = 7;
constexpr std::size_t kLongestTicks = 18;
// The places of the parts of a time "2026-12-24T16:07:35+01:00".
constexpr std::size_t kMonthPlace = 5;
constexpr std::size_t kDayPlace = 8;
constexpr std::size_t kHourPlace = 11;
constexpr std::size_t kMinutePlace = 14;
constexpr std::size_t kSecondPlace = 17;
constexpr std::size_t kOffsetHourPlace = 20;
constexpr std::size_t kOffsetMinutePlace = 23;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
// A leap second is a second of the clock.
constexpr int kLastSecond = 60;
// A count's text, as line 4 of a record holds it: digits, a sign, a point
// and an exponent ("-.5", "1.234568E+07"); longer is no count.
constexpr std::size_t kLongestCount = 16;

// The first fields of a line, each ended by a tab or the line's end; how
// many the line has, counted up to the most a reader takes. The fields a
// later version adds after those are left.
struct LineFields {
  std::array<std::string_view,
             std::max({kProcessLaunchFields, kEndFields, kFailedFields, kCountedResetFields})>
      parts;
  std::size_t count = 0;
};

// One look at each byte: a line's fields are a few bytes each, too short
// for a search per field to pay.
LineFields fieldsOf(std::string_view line) {
  LineFields fields;
  std::size_t start = 0;
  for (std::size_t place = 0; place < line.size(); ++place) {
    if (line[place] != kFieldSeparator) continue;
    fields.parts[fields.count++] = line.substr(start, place - start);
    start = place + 1;
    if (fields.count == fields.parts.size()) return fields;
  }
  fields.parts[fields.count++] = line.substr(start);
  return fields;
}

// The number of two digits at a place of a time whose digits are checked.
int twoDigitsAt(std::string_view text, std::size_t place) {
  return (text[place] - '0') * 10 + (text[place + 1] - '0');
}

// A time no clock gives (month 13, day 45, hour 99) was not written by a
// run: the line is as unreadable as one with letters in its time.
bool isClockTime(std::string_view text) {
  const int year = twoDigitsAt(text, 0) * 100 + twoDigitsAt(text, 2);
  const std::chrono::year_month_day day{
      std::chrono::year{year},
      std::chrono::month{static_cast<unsigned>(twoDigitsAt(text, kMonthPlace))},
      std::chrono::day{static_cast<unsigned>(twoDigitsAt(text, kDayPlace))}};
  return day.ok() && twoDigitsAt(text, kHourPlace) <= kLastHour &&
         twoDigitsAt(text, kMinutePlace) <= kLastMinute &&
         twoDigitsAt(text, kSecondPlace) <= kLastSecond &&
         twoDigitsAt(text, kOffsetHourPlace) <= kLastHour &&
         twoDigitsAt(text, kOffsetMinutePlace) <= kLastMinute;
}

bool isTime(std::string_view text) {
  const std::string_view pattern = kTimePattern;
  if (text.size() != pattern.size()) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char byte = text[index];
    if (index == kSignPlace) {
      if (byte != '+' && byte != '-') return false;
    } else if (pattern[index] == '0') {
      if (byte < '0' || byte > '9') return false;
    } else if (byte != pattern[index]) {
      return false;
    }
  }
  return isClockTime(text);
}

// A count as a record's line 4 holds it, blanks trimmed: an optional "-",
// digits with at most one point among or before them, and an exponent
// ("E+07", "E-05") after them.
bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

bool isCountText(std::string_view text) {
  if (text.empty() || text.size() > kLongestCount) return false;
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t exponent = text.find('E');
  const std::string_view mantissa = text.substr(0, exponent);
  const bool digitsAndAPoint =
      std::count(mantissa.begin(), mantissa.end(), '.') <= 1 &&
      std::all_of(mantissa.begin(), mantissa.end(),
                  [](char byte) { return isDigit(byte) || byte == '.'; }) &&
      std::any_of(mantissa.begin(), mantissa.end(), isDigit);
  if (!digitsAndAPoint) return false;
  if (exponent == std::string_view::npos) return true;
  const std::string_view power = text.substr(exponent + 1);
  return power.size() >= 2 && (power.front() == '+' || power.front() == '-') &&
         std::all_of(power.begin() + 1, power.end(), isDigit);
}

bool isLocation(std::string_view text) {
  const std::string_view pattern = kLocationPattern;
  if (text.size() != pattern.size()) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char byte = text[index];
    const bool hexDigit = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F');
    if (pattern[index] == '0' ? !hexDigit : byte != pattern[index]) return false;
  }
  return true;
}

// An event word of a later version: lower-case letters alone.
bool isEventWord(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char byte) { return byte >= 'a' && byte <= 'z'; });
}

// A whole number of at most `longest` digits.
bool readWholeNumber(std::string_view text, std::size_t longest, long long& value) {
  if (text.empty() || text.size() > longest) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && stop == end && value >= 0;
}

bool readSmallNumber(std::string_view text, int& value) {
  long long number = 0;
  if (!readWholeNumber(text, kLongestSmallNumber, number)) return false;
  value = static_cast<int>(number);
  return true;
}

// The door's process after a launch's count: an id above 0 and its start.
// Fields there that are not both are left, as a later version's fields
// are: the launch is read without a process.
DoorProcess processOf(const LineFields& fields) {
  long long id = 0;
  long long start = 0;
  if (fields.count < kProcessLaunchFields ||
      !readWholeNumber(fields.parts[7], kLongestProcessId, id) || id == 0 ||
      !readWholeNumber(fields.parts[8], kLongestTicks, start)) {
    return {};
  }
  return DoorProcess{static_cast<int>(id), start};
}

// What became of one event line.
enum class LineReading { read, unread, laterEvent };

bool isKnownEvent(std::string_view event) {
  return event == kLaunchWord || event == kEndWord || event == kResetWord || event == kFailedWord;
}

// The fields after the node and the door, by the event's word.
bool readEventFields(std::string_view event, const LineFields& fields, JournalEventView& entry) {
  if (event == kLaunchWord && fields.count >= kLaunchFields) {
    entry.event = JournalEvent::launch;
    entry.doorName = fields.parts[4];
    entry.caller = fields.parts[5];
    if (fields.count < kCountedLaunchFields) return true;
    entry.count = fields.parts[6];
    if (!isCountText(entry.count)) return false;
    entry.process = processOf(fields);
    return true;
  }
  if (event == kEndWord && fields.count >= kEndFields) {
    entry.event = JournalEvent::end;
    return readWholeNumber(fields.parts[4], kLongestSeconds, entry.seconds) &&
           readSmallNumber(fields.parts[5], entry.status);
  }
  if (event == kFailedWord && fields.count >= kFailedFields) {
    entry.event = JournalEvent::failed;
    entry.location = fields.parts[5];
    return readSmallNumber(fields.parts[4], entry.failure) && isLocation(entry.location);
  }
  return false;
}

LineReading readEvent(std::string_view line, JournalEventView& entry) {
  const LineFields fields = fieldsOf(line);
  if (fields.count < 2 || !isTime(fields.parts[0])) return LineReading::unread;
  entry.time = fields.parts[0];
  const std::string_view event = fields.parts[1];
  // A later version's event is no fault of the line: a reader that does
  // not know it passes over it, whatever its fields.
  if (!isKnownEvent(event)) {
    return isEventWord(event) ? LineReading::laterEvent : LineReading::unread;
  }
  if (fields.count < kCommonFields) return LineReading::unread;
  if (event == kResetWord) {
    entry.event = JournalEvent::reset;
    if (fields.count < kCountedResetFields) return LineReading::read;
    return readSmallNumber(fields.parts[4], entry.doorsReset) ? LineReading::read
                                                              : LineReading::unread;
  }
  if (!readSmallNumber(fields.parts[2], entry.node) ||
      !readSmallNumber(fields.parts[3], entry.door)) {
    return LineReading::unread;
  }
  return readEventFields(event, fields, entry) ? LineReading::read : LineReading::unread;
}

// A scan a line at a time. The event line read last waits for the line
// after it, a torn note there leaving it out; it is read only then, so a
// scan of blocks need only keep its bytes.
struct LineScan {
  JournalScan scan;
  std::string_view waiting;
  std::size_t waitingLine = 0;
  bool hasWaiting = false;
  std::size_t lineNumber = 0;
};

void passOnWaiting(LineScan& lines, const NumberedTake& take) {
  if (!lines.hasWaiting) return;
  lines.hasWaiting = false;
  JournalEventView event;
  const LineReading reading = readEvent(lines.waiting, event);
  if (reading == LineReading::read) take(event, lines.waitingLine);
  if (reading == LineReading::unread) lines.scan.unreadLines.push_back(lines.waitingLine);
}

// One whole line, without its line end.
void scanLine(LineScan& lines, std::string_view line, const NumberedTake& take) {
  ++lines.lineNumber;
  if (line.substr(0, kTornMark.size()) == kTornMark) {
    if (lines.hasWaiting) lines.scan.tornLines.push_back(lines.waitingLine);
    lines.hasWaiting = false;
    return;
  }
  passOnWaiting(lines, take);
  if (line.empty() || line.front() == kNoteMark) return;
  lines.waiting = line;
  lines.waitingLine = lines.lineNumber;
  lines.hasWaiting = true;
}

// The bytes after the last line end: a last line being written or cut short.
JournalScan endOfScan(LineScan& lines, bool tornLastLine, const NumberedTake& take) {
  if (tornLastLine) lines.scan.tornLastLine = true;
  passOnWaiting(lines, take);
  return std::move(lines.scan);
}

// The whole lines of `bytes` from `start`; where the first line not yet
// ended begins.
std::size_t scanWholeLines(LineScan& lines, std::string_view bytes, std::size_t start,
                           const NumberedTake& take) {
  while (start < bytes.size()) {
    const void* found = std::memchr(bytes.data() + start, kLineEnd, bytes.size() - start);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    scanLine(lines, bytes.substr(start, end - start), take);
    start = end + 1;
  }
  return start;
}

}  // namespace

JournalScan referenceScan(std::string_view bytes, const NumberedTake& take) {
  LineScan lines;
  const std::size_t rest = scanWholeLines(lines, bytes, 0, take);
  return endOfScan(lines, rest < bytes.size(), take);
}
