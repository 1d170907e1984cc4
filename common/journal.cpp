#include "common/journal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp437.h"
#include "common/failuremap.h"
#include "common/statistics.h"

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
// "2026-12-24T16:07:35+01:00": its length, the date's, and the place of
// the offset's sign.
constexpr std::size_t kTimeSize = 25;
constexpr std::size_t kDatePlaces = 10;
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
constexpr int kMinutesPerHour = 60;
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

const char* eventWord(JournalEvent event) {
  switch (event) {
    case JournalEvent::launch:
      return kLaunchWord;
    case JournalEvent::end:
      return kEndWord;
    case JournalEvent::reset:
      return kResetWord;
    case JournalEvent::failed:
      return kFailedWord;
  }
  return kResetWord;
}

std::string joinedFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0) line.push_back(kFieldSeparator);
    line += fields[index];
  }
  line.push_back(kLineEnd);
  return line;
}

// The first fields of a line, each ended by a tab or the line's end; how
// many the line has, counted up to the most a reader takes. The fields a
// later version adds after those are left. Field k, below the count, runs
// from starts[k] to the byte before starts[k + 1], places in the line that
// the search found; places past those mean nothing and are not cleared, as
// clearing them all would cost as much as finding the fields.
constexpr std::size_t kMostFields =
    std::max({kProcessLaunchFields, kEndFields, kFailedFields, kCountedResetFields});
struct LineFields {
  std::string_view line;
  std::array<std::size_t, kMostFields + 1> starts;
  std::size_t count = 0;

  // A field below the count, whose places need no check.
  std::string_view part(std::size_t index) const {
    return {line.data() + starts[index], starts[index + 1] - 1 - starts[index]};
  }
};

// The tabs of a line are marked in one word for 64 bytes of the line, a
// bit for each byte, and the fields are read off the marks: a look at each
// byte in turn stumbles at every tab, which the processor cannot foresee.
constexpr std::size_t kMarkedBytes = std::numeric_limits<std::uint64_t>::digits;
constexpr std::size_t kWordSize = sizeof(std::uint64_t);

#if defined(__SSE2__)

// Sixteen bytes compared at once, by the instructions every x86-64 has.
constexpr std::size_t kChunkSize = sizeof(__m128i);

// The bytes of 16 from `from` that are tabs, the first in the lowest bit.
std::uint64_t tabsAmong(const char* from) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i tabs = _mm_set1_epi8(kFieldSeparator);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
}

// The bytes of a line too short for a load of 16 that are tabs.
std::uint64_t tabsOfShortLine(std::string_view bytes) {
  std::uint64_t tabs = 0;
  for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
    if (bytes[byte] == kFieldSeparator) tabs |= std::uint64_t{1} << byte;
  }
  return tabs;
}

// Bit k set for each tab at place + k, for the 64 bytes from `place`. The
// last bytes of a line are read as the 16 that end where it ends, so that
// nothing past the line is read; a line shorter than that is read a byte
// at a time.
inline std::uint64_t tabMarksAt(std::string_view line, std::size_t place) {
  std::uint64_t marks = 0;
  const std::size_t end = std::min(line.size(), place + kMarkedBytes);
  for (std::size_t at = place; at < end; at += kChunkSize) {
    const std::size_t left = line.size() - at;
    std::uint64_t tabs = 0;
    if (left >= kChunkSize) {
      tabs = tabsAmong(line.data() + at);
    } else if (line.size() >= kChunkSize) {
      tabs = tabsAmong(line.data() + line.size() - kChunkSize) >> (kChunkSize - left);
    } else {
      tabs = tabsOfShortLine(line.substr(at));
    }
    marks |= tabs << (at - place);
  }
  return marks;
}

#else

// Elsewhere eight bytes at a time, in one word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;
constexpr int kByteBits = std::numeric_limits<unsigned char>::digits;

// The line's bytes from `place`, eight of them, the first in the lowest
// bits; places past the line's end hold zeros, no tab.
std::uint64_t wordAt(std::string_view line, std::size_t place) {
  std::array<char, kWordSize> bytes{};
  std::memcpy(bytes.data(), line.data() + place, std::min(kWordSize, line.size() - place));
  std::uint64_t word = 0;
  for (std::size_t index = kWordSize; index > 0; --index) {
    word = (word << kByteBits) | static_cast<unsigned char>(bytes[index - 1]);
  }
  return word;
}

// The top bit of every byte of `word` that is a tab, and of no other byte:
// the low seven bits of each byte added apart, so that no carry runs from
// one byte into the next.
std::uint64_t tabsOf(std::uint64_t word) {
  const std::uint64_t zeroAtTab = word ^ (kEveryByte * static_cast<unsigned char>(kFieldSeparator));
  return ~(((zeroAtTab & kLowBits) + kLowBits) | zeroAtTab | kLowBits);
}

// The top bits of a word's bytes gathered into its eight lowest bits, the
// first byte's lowest: the multiplication moves each byte's bit to a bit of
// its own in the top byte, where no two meet.
std::uint64_t gatheredBits(std::uint64_t topBits) {
  constexpr std::uint64_t kGather = 0x0102040810204080;
  constexpr int kTopByte = (kWordSize - 1) * kByteBits;
  return ((topBits >> (kByteBits - 1)) * kGather) >> kTopByte;
}

// Bit k set for each tab at place + k, for the 64 bytes from `place`.
inline std::uint64_t tabMarksAt(std::string_view line, std::size_t place) {
  std::uint64_t marks = 0;
  const std::size_t end = std::min(line.size(), place + kMarkedBytes);
  for (std::size_t at = place; at < end; at += kWordSize) {
    marks |= gatheredBits(tabsOf(wordAt(line, at))) << (at - place);
  }
  return marks;
}

#endif

// The fields of a line from `start` on, those before it found already.
void findFields(LineFields& fields, std::size_t start) {
  const std::string_view line = fields.line;
  std::size_t count = fields.count;
  for (std::size_t place = start; place < line.size(); place += kMarkedBytes) {
    for (std::uint64_t marks = tabMarksAt(line, place); marks != 0; marks &= marks - 1) {
      fields.starts[++count] = place + static_cast<std::size_t>(std::countr_zero(marks)) + 1;
      if (count == kMostFields) {
        fields.count = count;
        return;
      }
    }
  }
  fields.starts[++count] = line.size() + 1;
  fields.count = count;
}

// The fields after a line's time, which ends at `start`. The bytes after
// it fit one word of marks in nearly every line: the line's end is marked
// as one more tab, and the places of as many tabs as a reader takes are
// set whether the line has them or not, the count telling which are; a
// loop that stops at the last tab stumbles there.
void findFieldsAfter(LineFields& fields, std::size_t start) {
  const std::string_view line = fields.line;
  const std::size_t rest = line.size() - start;
  if (rest >= kMarkedBytes) {
    findFields(fields, start);
    return;
  }
  std::uint64_t marks = tabMarksAt(line, start) | (std::uint64_t{1} << rest);
  std::size_t count = fields.count;
  for (std::size_t index = count + 1; index <= kMostFields; ++index) {
    count += marks != 0 ? 1 : 0;
    fields.starts[index] = start + static_cast<std::size_t>(std::countr_zero(marks)) + 1;
    marks &= marks - 1;
  }
  fields.count = count;
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// The number of two digits at a place of a time whose digits are checked.
int twoDigitsAt(std::string_view text, std::size_t place) {
  return (text[place] - '0') * 10 + (text[place + 1] - '0');
}

bool hasDigitsAt(std::string_view text, std::size_t place) {
  return isDigit(text[place]) && isDigit(text[place + 1]);
}

// The date of the last time found whole: the lines of a journal come in
// the order of their times, so that one date runs through a day's lines
// and is checked once, where the line before does not share it. Held as
// two words, its first eight bytes and its last two, compared at once.
struct KnownDate {
  std::uint64_t head = 0;
  std::uint16_t tail = 0;
  bool known = false;
};

constexpr std::size_t kDateTail = kDatePlaces - kWordSize;

// "2026-12-24", a day the calendar has (no month 13, no 30 February, no
// 29 February but in a leap year).
bool isDate(std::string_view text) {
  if (!hasDigitsAt(text, 0) || !hasDigitsAt(text, 2) || text[kMonthPlace - 1] != '-' ||
      !hasDigitsAt(text, kMonthPlace) || text[kDayPlace - 1] != '-' ||
      !hasDigitsAt(text, kDayPlace)) {
    return false;
  }
  const int year = twoDigitsAt(text, 0) * 100 + twoDigitsAt(text, 2);
  const std::chrono::year_month_day day{
      std::chrono::year{year},
      std::chrono::month{static_cast<unsigned>(twoDigitsAt(text, kMonthPlace))},
      std::chrono::day{static_cast<unsigned>(twoDigitsAt(text, kDayPlace))}};
  return day.ok();
}

bool isKnownDate(std::string_view text, KnownDate& known) {
  std::uint64_t head = 0;
  std::uint16_t tail = 0;
  std::memcpy(&head, text.data(), kWordSize);
  std::memcpy(&tail, text.data() + kWordSize, kDateTail);
  if (known.known && head == known.head && tail == known.tail) return true;
  if (!isDate(text)) return false;
  known = KnownDate{head, tail, true};
  return true;
}

#if defined(__SSE2__)

// The clock and the offset, "T16:07:35+01:00", and the tab after them, from
// the place of the "T": each digit at most its highest value ("T29:59:69"
// and "+29:59"), each mark what it must be. The sign's place is told apart.
constexpr std::size_t kClockPlace = kHourPlace - 1;
constexpr std::size_t kClockBytes = sizeof(__m128i);
constexpr std::array<char, kClockBytes> kClockLimits = {'T', 2, 9, ':', 5,   9, ':', 6,
                                                        9,   0, 2, 9,   ':', 5, 9,   '\t'};
// A bit for each place that holds a digit, and for each that holds a mark.
constexpr unsigned kClockDigits = 0b0110'1101'1011'0110;
constexpr unsigned kClockMarks = 0b1001'0000'0100'1001;
constexpr std::size_t kSignInClock = kSignPlace - kClockPlace;
static_assert(kClockLimits[kMinutePlace - kClockPlace] == kLastMinute / 10 &&
              kClockLimits[kOffsetMinutePlace - kClockPlace] == kLastMinute / 10);

// The clock and the offset of a line whose time is followed by its tab,
// sixteen bytes checked at once: digits by their value less "0", which a
// byte below "0" turns into one above every limit; marks by their bytes.
// Then the three limits a digit alone does not hold: hour 23, second 60
// (a leap second), offset 23 hours.
bool hasClockAndOffset(std::string_view line) {
  const __m128i bytes =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + kClockPlace));
  const __m128i limits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kClockLimits.data()));
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const auto belowLimits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, limits), values)));
  const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, limits)));
  const char sign = line[kSignPlace];
  static_assert(kSignInClock < kClockBytes);
  if ((belowLimits & kClockDigits) != kClockDigits || (marks & kClockMarks) != kClockMarks ||
      (sign != '+' && sign != '-')) {
    return false;
  }
  return twoDigitsAt(line, kHourPlace) <= kLastHour &&
         twoDigitsAt(line, kSecondPlace) <= kLastSecond &&
         twoDigitsAt(line, kOffsetHourPlace) <= kLastHour;
}

#else

// "T16:07:35", a leap second among the seconds of a clock.
bool isClockOfDay(std::string_view text) {
  return text[kHourPlace - 1] == 'T' && hasDigitsAt(text, kHourPlace) &&
         text[kMinutePlace - 1] == ':' && hasDigitsAt(text, kMinutePlace) &&
         text[kSecondPlace - 1] == ':' && hasDigitsAt(text, kSecondPlace) &&
         twoDigitsAt(text, kHourPlace) <= kLastHour &&
         twoDigitsAt(text, kMinutePlace) <= kLastMinute &&
         twoDigitsAt(text, kSecondPlace) <= kLastSecond;
}

// "+01:00", "-04:30".
bool isOffset(std::string_view text) {
  const char sign = text[kSignPlace];
  return (sign == '+' || sign == '-') && hasDigitsAt(text, kOffsetHourPlace) &&
         text[kOffsetMinutePlace - 1] == ':' && hasDigitsAt(text, kOffsetMinutePlace) &&
         twoDigitsAt(text, kOffsetHourPlace) <= kLastHour &&
         twoDigitsAt(text, kOffsetMinutePlace) <= kLastMinute;
}

bool hasClockAndOffset(std::string_view line) { return isClockOfDay(line) && isOffset(line); }

#endif

// A time of the pattern "2026-12-24T16:07:35+01:00" that a clock gives, at
// the start of a line that has its tab right after it: a time no clock
// gives (month 13, day 45, hour 99) was not written by a run, and the line
// is as unreadable as one with letters in its time.
bool isTimeOfLine(std::string_view line, KnownDate& known) {
  return hasClockAndOffset(line) && isKnownDate(line, known);
}

// A count as a record's line 4 holds it, blanks trimmed: an optional "-",
// digits with at most one point among or before them, and an exponent
// ("E+07", "E-05") after them. Nearly every count is digits alone.
bool isCountText(std::string_view text) {
  if (text.empty() || text.size() > kLongestCount) return false;
  if (std::all_of(text.begin(), text.end(), isDigit)) return true;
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

// A minus before digits: zero when the digits are all zeros, no number
// otherwise. Apart from the digits' loop, which nearly every number takes.
bool readMinusZero(std::string_view digits, long long& value) {
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char byte) { return byte == '0'; })) {
    return false;
  }
  value = 0;
  return true;
}

// A whole number of at most `longest` bytes: digits, or a minus before
// digits that are all zeros, which is zero. The longest is far below what
// overflows. A byte below "0" less "0" wraps above 9, so that one test
// tells a digit.
inline bool readWholeNumber(std::string_view text, std::size_t longest, long long& value) {
  if (text.empty() || text.size() > longest) return false;
  if (text.front() == '-') return readMinusZero(text.substr(1), value);
  long long number = 0;
  for (const char byte : text) {
    const auto digit = static_cast<unsigned char>(byte - '0');
    if (digit > 9) return false;
    number = number * 10 + digit;
  }
  value = number;
  return true;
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
      !readWholeNumber(fields.part(7), kLongestProcessId, id) || id == 0 ||
      !readWholeNumber(fields.part(8), kLongestTicks, start)) {
    return {};
  }
  return DoorProcess{static_cast<int>(id), start};
}

// What became of one event line.
enum class LineReading { read, unread, laterEvent };

constexpr std::string_view kLaunchView = kLaunchWord;
constexpr std::string_view kEndView = kEndWord;
constexpr std::string_view kResetView = kResetWord;
constexpr std::string_view kFailedView = kFailedWord;

// The event an event word names; none for any other word. Told apart by
// length and first letter, then compared once.
std::optional<JournalEvent> eventNamed(std::string_view word) {
  switch (word.size()) {
    case kEndView.size():
      if (word == kEndView) return JournalEvent::end;
      break;
    case kResetView.size():
      if (word == kResetView) return JournalEvent::reset;
      break;
    case kLaunchView.size():
      static_assert(kLaunchView.size() == kFailedView.size());
      if (word == kLaunchView) return JournalEvent::launch;
      if (word == kFailedView) return JournalEvent::failed;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool readLaunchFields(const LineFields& fields, JournalEventView& entry) {
  if (fields.count < kLaunchFields) return false;
  entry.doorName = fields.part(4);
  entry.caller = fields.part(5);
  if (fields.count < kCountedLaunchFields) return true;
  entry.count = fields.part(6);
  if (!isCountText(entry.count)) return false;
  entry.process = processOf(fields);
  return true;
}

// The fields after the node and the door, by the event.
bool readEventFields(const LineFields& fields, JournalEventView& entry) {
  switch (entry.event) {
    case JournalEvent::launch:
      return readLaunchFields(fields, entry);
    case JournalEvent::end:
      return fields.count >= kEndFields &&
             readWholeNumber(fields.part(4), kLongestSeconds, entry.seconds) &&
             readSmallNumber(fields.part(5), entry.status);
    case JournalEvent::failed:
      if (fields.count < kFailedFields) return false;
      entry.location = fields.part(5);
      return readSmallNumber(fields.part(4), entry.failure) && isLocation(entry.location);
    case JournalEvent::reset:
      break;
  }
  return false;
}

// An event's parts as a fresh JournalEventView holds them, copied as bytes
// over one: clearing a fresh one is done with a string instruction whose
// start costs as much as reading a line.
constexpr JournalEventView kBlankEvent{};

void blankEvent(JournalEventView& event) { std::memcpy(&event, &kBlankEvent, sizeof event); }

LineReading readEvent(std::string_view line, JournalEventView& entry, KnownDate& known) {
  // A line whose first field is a time has its first tab right after it:
  // the time holds none.
  if (line.size() <= kTimeSize || line[kTimeSize] != kFieldSeparator ||
      !isTimeOfLine(line, known)) {
    return LineReading::unread;
  }
  LineFields fields;
  fields.line = line;
  fields.starts[0] = 0;
  fields.starts[1] = kTimeSize + 1;
  fields.count = 1;
  findFieldsAfter(fields, kTimeSize + 1);
  entry.time = fields.part(0);
  const std::string_view word = fields.part(1);
  const std::optional<JournalEvent> event = eventNamed(word);
  // A later version's event is no fault of the line: a reader that does
  // not know it passes over it, whatever its fields.
  if (!event) return isEventWord(word) ? LineReading::laterEvent : LineReading::unread;
  if (fields.count < kCommonFields) return LineReading::unread;
  entry.event = *event;
  if (entry.event == JournalEvent::reset) {
    if (fields.count < kCountedResetFields) return LineReading::read;
    return readSmallNumber(fields.part(4), entry.doorsReset) ? LineReading::read
                                                             : LineReading::unread;
  }
  if (!readSmallNumber(fields.part(2), entry.node) ||
      !readSmallNumber(fields.part(3), entry.door)) {
    return LineReading::unread;
  }
  return readEventFields(fields, entry) ? LineReading::read : LineReading::unread;
}

JournalEntry entryOf(const JournalEventView& view) {
  JournalEntry entry;
  entry.event = view.event;
  entry.time = view.time;
  entry.node = view.node;
  entry.door = view.door;
  entry.doorName = view.doorName;
  entry.caller = view.caller;
  entry.seconds = view.seconds;
  entry.status = view.status;
  entry.failure = view.failure;
  entry.location = view.location;
  entry.count = view.count;
  entry.doorsReset = view.doorsReset;
  entry.process = view.process;
  return entry;
}

void releaseJournal(JournalAppend& append, RunEnd end) {
  Files& files = *append.files;
  // A launch that the statistics do not count leaves no line: what was
  // appended goes again, still under the run lock.
  const DosError cut = end == RunEnd::failure ? files.truncateFile(append.handle, append.sizeBefore)
                                              : DosError::none;
  static_cast<void>(files.closeFile(append.handle));
  append.handle = -1;
  // A line that cannot be taken back stays in the journal, which then holds
  // a launch the statistics do not count: a failure of its own, reported
  // after the one that ended the run, never passed over.
  if (cut != DosError::none) raiseFailure(transferFailure(cut));
}

void writeWhole(Files& files, int handle, const std::string& bytes) {
  const TransferResult written = files.writeFile(handle, bytes.data(), bytes.size());
  if (written.error != DosError::none) raiseFailure(transferFailure(written.error));
  if (written.count < bytes.size()) raiseFailure(Failure::diskFull);
}

// The journal opened for appending and held by the run; none when it is
// missing and not to be made.
std::optional<AppendOpening> openJournal(Files& files, JournalAppend& append, bool create) {
  const AppendOpening opened = files.openForAppending(kJournalFileName, create);
  // No journal, no line: the journal is on only while its file exists.
  if (opened.error == DosError::fileNotFound && !create) return std::nullopt;
  if (opened.error != DosError::none) {
    raiseFailure(writeOpeningFailure(opened.error, opened.existed));
  }
  append.files = &files;
  append.handle = opened.handle;
  append.sizeBefore = opened.size;
  // Held before anything is written, so that a failure takes it all back.
  append.token = holdResource([&append](RunEnd end) { releaseJournal(append, end); });
  return opened;
}

}  // namespace

std::string isoTimeText(const LocalTime& time) {
  const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.date.year,
                time.date.month, time.date.day, time.hour, time.minute, time.second,
                time.utcOffsetMinutes < 0 ? '-' : '+', offset / kMinutesPerHour,
                offset % kMinutesPerHour);
  return text;
}

std::string journalLine(const JournalEntry& entry) {
  std::vector<std::string> fields = {entry.time, eventWord(entry.event)};
  if (entry.event == JournalEvent::reset) {
    fields.insert(fields.end(), {"", ""});
    if (entry.doorsReset >= 0) fields.push_back(std::to_string(entry.doorsReset));
    return joinedFields(fields);
  }
  fields.push_back(std::to_string(entry.node));
  fields.push_back(std::to_string(entry.door));
  if (entry.event == JournalEvent::launch) {
    fields.push_back(entry.doorName);
    fields.push_back(entry.caller);
    if (!entry.count.empty()) fields.push_back(entry.count);
    if (!entry.count.empty() && entry.process.id > 0) {
      fields.push_back(std::to_string(entry.process.id));
      fields.push_back(std::to_string(entry.process.startTicks));
    }
  } else if (entry.event == JournalEvent::failed) {
    fields.push_back(std::to_string(entry.failure));
    fields.push_back(entry.location);
  } else {
    fields.push_back(std::to_string(entry.seconds));
    fields.push_back(std::to_string(entry.status));
  }
  return joinedFields(fields);
}

JournalEntry launchEntry(const LocalTime& time, int node, int door, const Text& doorName,
                         const Text& caller, const std::string& count, const DoorProcess& process) {
  JournalEntry entry;
  entry.event = JournalEvent::launch;
  entry.time = isoTimeText(time);
  entry.node = node;
  entry.door = door;
  entry.doorName = utf8FromCp437(doorName);
  entry.caller = utf8FromCp437(caller.empty() ? Text(kDefaultUser) : caller);
  entry.count = count;
  entry.process = process;
  return entry;
}

JournalEntry resetEntry(const LocalTime& time, int doorsReset) {
  JournalEntry entry;
  entry.event = JournalEvent::reset;
  entry.time = isoTimeText(time);
  entry.doorsReset = doorsReset;
  return entry;
}

JournalEntry failedEntry(const LocalTime& time, int node, int door, int failure,
                         const std::string& location) {
  JournalEntry entry;
  entry.event = JournalEvent::failed;
  entry.time = isoTimeText(time);
  entry.node = node;
  entry.door = door;
  entry.failure = failure;
  entry.location = location;
  return entry;
}

JournalAppend::~JournalAppend() {
  if (token >= 0 && dropResource(token)) releaseJournal(*this, RunEnd::failure);
  token = -1;
}

void appendJournalLine(Files& files, JournalAppend& append, const std::string& line, bool create) {
  const std::optional<AppendOpening> opening = openJournal(files, append, create);
  if (!opening) return;
  const AppendOpening& opened = *opening;
  // A last line cut short by a run that was killed is ended and marked as
  // cut short, so that no reader takes the fragment for a whole line and
  // this line starts on a line of its own. Both stay whatever becomes of
  // this line: a failure takes back no more than what follows them.
  if (!opened.endsWithLineFeed) {
    const std::string ending = std::string(1, kLineEnd) + kTornNote;
    writeWhole(files, append.handle, ending);
    append.sizeBefore += ending.size();
  }
  std::string bytes;
  if (opened.size == 0) bytes = kJournalHeader;
  bytes += line;
  writeWhole(files, append.handle, bytes);
  const DosError synced = files.syncFile(append.handle);
  if (synced != DosError::none) raiseFailure(transferFailure(synced));
}

bool startJournal(Files& files) {
  JournalAppend append;
  const AppendOpening opened = *openJournal(files, append, true);
  if (opened.size == 0) {
    writeWhole(files, append.handle, kJournalHeader);
    const DosError synced = files.syncFile(append.handle);
    if (synced != DosError::none) raiseFailure(transferFailure(synced));
  }
  keepJournalLine(append);
  return !opened.existed;
}

void keepJournalLine(JournalAppend& append) {
  if (append.token < 0 || !dropResource(append.token)) return;
  append.token = -1;
  // The line counts from here, whatever happens to the closing.
  const DosError closing = append.files->closeFile(append.handle);
  append.handle = -1;
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

namespace {

// A scan a line at a time. The event line read last waits for the line
// after it, a torn note there leaving it out; it is read only then, so a
// scan of blocks need only keep its bytes.
struct LineScan {
  JournalScan scan;
  std::string_view waiting;
  std::size_t waitingLine = 0;
  bool hasWaiting = false;
  std::size_t lineNumber = 0;
  KnownDate knownDate;
};

inline void passOnWaiting(LineScan& lines, const NumberedTake& take) {
  if (!lines.hasWaiting) return;
  lines.hasWaiting = false;
  JournalEventView event;
  blankEvent(event);
  const LineReading reading = readEvent(lines.waiting, event, lines.knownDate);
  if (reading == LineReading::read) take(event, lines.waitingLine);
  if (reading == LineReading::unread) lines.scan.unreadLines.push_back(lines.waitingLine);
}

// Whether a line is the torn note; its first byte tells most lines from it.
bool isTornNote(std::string_view line) {
  return !line.empty() && line.front() == kNoteMark && line.starts_with(kTornMark);
}

// One whole line, without its line end.
void scanLine(LineScan& lines, std::string_view line, const NumberedTake& take) {
  ++lines.lineNumber;
  if (isTornNote(line)) {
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

// The block's bytes from `keep` on moved to its front, where the next
// reading goes on from; the waiting line, when it is among them, moved too.
void carryOver(LineScan& lines, std::vector<char>& block, std::size_t keep, std::size_t& filled) {
  const std::size_t waitingAt =
      lines.hasWaiting ? static_cast<std::size_t>(lines.waiting.data() - block.data()) : 0;
  std::memmove(block.data(), block.data() + keep, filled - keep);
  filled -= keep;
  // A line that fills the block on its own makes it grow to hold it.
  if (filled == block.size()) block.resize(block.size() * 2);
  if (lines.hasWaiting) {
    lines.waiting = std::string_view(block.data() + (waitingAt - keep), lines.waiting.size());
  }
}

}  // namespace

JournalScan scanNumberedJournal(std::string_view bytes, const NumberedTake& take) {
  LineScan lines;
  const std::size_t rest = scanWholeLines(lines, bytes, 0, take);
  return endOfScan(lines, rest < bytes.size(), take);
}

JournalScan scanJournalBlocks(const JournalSource& source, const NumberedTake& take,
                              std::size_t blockSize) {
  LineScan lines;
  std::vector<char> block(std::max<std::size_t>(blockSize, 1));
  std::size_t filled = 0;
  std::size_t start = 0;  // the first byte not yet scanned
  for (;;) {
    const std::size_t read = source(block.data() + filled, block.size() - filled);
    if (read == 0) break;
    filled += read;
    const std::size_t rest =
        scanWholeLines(lines, std::string_view(block.data(), filled), start, take);
    // The waiting line's bytes stay until the line after it is read.
    const std::size_t keep =
        lines.hasWaiting ? static_cast<std::size_t>(lines.waiting.data() - block.data()) : rest;
    carryOver(lines, block, keep, filled);
    start = rest - keep;
  }
  return endOfScan(lines, start < filled, take);
}

namespace {

// A scan from the end: the line taken last (the one after the line being
// read) tells whether a torn note follows it.
struct BackwardScan {
  bool tornNoteAfter = false;
  bool stopped = false;
  // The bytes after the journal's last line end belong to a last line
  // being written or cut short, which is left out.
  bool beforeLastLineEnd = true;
  KnownDate knownDate;
};

void scanLineBackwards(BackwardScan& lines, std::string_view line, const BackwardTake& take) {
  const bool tornNote = isTornNote(line);
  const bool tornBefore = lines.tornNoteAfter;
  lines.tornNoteAfter = tornNote;
  if (line.empty() || line.front() == kNoteMark || tornBefore) return;
  JournalEventView event;
  blankEvent(event);
  if (readEvent(line, event, lines.knownDate) == LineReading::read && !take(event)) {
    lines.stopped = true;
  }
}

// The whole lines of `bytes` that end before `end`, the last first; where
// the first of them begins when a line before it may begin in the bytes
// before these, else 0 once `atStart` takes the first line too.
std::size_t scanLinesBackwards(BackwardScan& lines, std::string_view bytes, std::size_t end,
                               bool atStart, const BackwardTake& take) {
  while (end > 0 && !lines.stopped) {
    const std::string_view before = bytes.substr(0, end - 1);
    const std::size_t lineEnd = before.rfind(kLineEnd);
    if (lineEnd == std::string_view::npos) {
      if (!atStart) return end;
      scanLineBackwards(lines, before, take);
      return 0;
    }
    scanLineBackwards(lines, before.substr(lineEnd + 1), take);
    end = lineEnd + 1;
  }
  return end;
}

}  // namespace

void scanJournalFromEnd(const JournalEndSource& source, const BackwardTake& take,
                        std::size_t blockSize) {
  BackwardScan lines;
  const std::size_t room = std::max<std::size_t>(blockSize, 1);
  // The bytes read, a line begun in the block before them kept at their
  // start: the carried bytes, at most a line, follow each new block.
  std::vector<char> block(room);
  std::size_t carried = 0;
  while (!lines.stopped) {
    if (block.size() < room + carried) block.resize(room + carried);
    std::memmove(block.data() + room, block.data(), carried);
    const std::size_t read = source(block.data(), room);
    // A short block is the journal's start: it goes right before the
    // carried bytes.
    std::memmove(block.data() + room - read, block.data(), read);
    const std::string_view bytes(block.data() + room - read, read + carried);
    const bool atStart = read == 0;
    std::size_t end = bytes.size();
    if (lines.beforeLastLineEnd) {
      const std::size_t lastLineEnd = bytes.rfind(kLineEnd);
      if (lastLineEnd == std::string_view::npos) {
        if (atStart) return;
        carried = 0;
        continue;
      }
      lines.beforeLastLineEnd = false;
      end = lastLineEnd + 1;
    }
    const std::size_t rest = scanLinesBackwards(lines, bytes, end, atStart, take);
    if (atStart) return;
    std::memmove(block.data(), bytes.data(), rest);
    carried = rest;
  }
}

JournalScan scanJournal(std::string_view bytes,
                        const std::function<void(const JournalEventView&)>& take) {
  return scanNumberedJournal(
      bytes, [&take](const JournalEventView& event, std::size_t /*line*/) { take(event); });
}

JournalReading readJournal(const std::string& bytes) {
  JournalReading reading;
  JournalScan scan = scanJournal(bytes, [&reading](const JournalEventView& event) {
    reading.entries.push_back(entryOf(event));
  });
  reading.unreadLines = std::move(scan.unreadLines);
  reading.tornLastLine = scan.tornLastLine;
  reading.tornLines = std::move(scan.tornLines);
  return reading;
}
