#include "common/statistics.h"

#include <string>
#include <string_view>

#include "common/datetext.h"
#include "common/runframe.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A record kept under another name belongs to another door: it starts over.
void restartRecord(Clock& clock, DoorRecord& record) {
  record.useCount = 0;
  record.lastUser = kDefaultUser;
  record.lastDate = todayForRun(clock);
  record.asStored = {};
}

// Whether `next` was read straight after `line` and its CR LF.
bool followsLine(std::string_view line, std::string_view next) {
  const char* const end = line.data() + line.size();
  return next.data() == end + kLineEnd.size() && std::string_view(end, kLineEnd.size()) == kLineEnd;
}

// The bytes a record was read from, `taken`, when writing it gives them
// again: the name, user and date lines are those bytes one after another,
// each ended by CR LF, and the rest is the count's printed form and CR LF.
// None otherwise: a line ended another way, a dropped 00h, an empty user or
// date, which writing fills in, or a count in any other form.
RunText asStoredBytes(std::string_view taken, std::string_view name, const DoorRecord& record) {
  if (record.lastUser.empty() || record.lastDate.empty() || taken.data() != name.data() ||
      !followsLine(name, record.lastUser) || !followsLine(record.lastUser, record.lastDate)) {
    return {};
  }
  const std::size_t countAt = static_cast<std::size_t>(record.lastDate.data() - taken.data()) +
                              record.lastDate.size() + kLineEnd.size();
  if (taken.size() < countAt + kLineEnd.size() || !taken.ends_with(kLineEnd) ||
      !followsLine(record.lastDate, taken.substr(countAt)) ||
      !isPrintedWholeNumber(taken.substr(countAt, taken.size() - countAt - kLineEnd.size()))) {
    return {};
  }
  return taken;
}

// The count's line as written, without its line end and blanks trimmed.
std::string trimmedCount(std::string_view written) {
  const std::size_t first = written.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(written.substr(first, written.find_last_not_of(' ') + 1 - first));
}

// The record's four lines made in place at once: each text is within the
// text limit, so the four fit the write window. A count that is a plain
// whole number, as nearly every one is, is printed straight into place.
// Gives the count's line as written, blanks trimmed, when asked for it.
void writeRecord(LineFile& file, std::string_view name, const DoorRecord& record,
                 std::string* writtenCount = nullptr) {
  const float count = record.useCount;
  const bool plainCount = isPlainWholeNumber(count);
  PrintedNumber printed{};
  if (!plainCount) printed = printedNumberBytes(count);
  const std::size_t countSize = plainCount ? wholeNumberDigits(count) + 2 : printed.size;
  const std::size_t size = name.size() + record.lastUser.size() + record.lastDate.size() +
                           countSize + 3 * kLineEnd.size();
  char* at = lineRoom(file, size);
  at = putBytes(putBytes(at, name), kLineEnd);
  at = putBytes(putBytes(at, record.lastUser), kLineEnd);
  at = putBytes(putBytes(at, record.lastDate), kLineEnd);
  if (plainCount) {
    putPrintedWholeNumberBefore(at + countSize, count);
  } else {
    std::memcpy(at, printed.bytes.data(), printed.size);
  }
  if (writtenCount != nullptr) *writtenCount = trimmedCount(std::string_view(at, countSize));
  writeLineInPlace(file, size);
}

}  // namespace

DoorTable createDoorTable(const Settings& settings) {
  TableAllocation guard;
  return DoorTable(static_cast<std::size_t>(settings.tableSize) + 1);
}

void readStatistics(Files& files, Clock& clock, const Settings& settings, DoorTable& doors) {
  LineFile file;
  openLineFile(files, file, kStatisticsFileName, Access::read, Sharing::shared);

  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    // The end is looked for only between records: doors added at the end
    // start empty, while a record cut short fails on reading.
    if (atEndOfData(file)) break;
    DoorRecord& record = doors[k];
    const ReadMark start = readMark(file);
    const std::string_view storedName = readLine(file);
    record.lastUser = readLine(file);
    record.lastDate = readLine(file);
    record.useCount = readNumberField(file);
    // Statistics follow the position and are guarded by the exact name,
    // letter case and trailing blanks included.
    if (settings.doorNames[k] != storedName) {
      restartRecord(clock, record);
    } else {
      record.asStored =
          asStoredBytes(bytesReadBetween(file, start, readMark(file)), storedName, record);
    }
  }

  closeLineFile(file);
  keepForRun(takeFileBytes(file));
}

void writeStatistics(Files& files, Clock& clock, const Settings& settings, DoorTable& doors,
                     const std::function<void()>& onceInPlace) {
  LineFile file;
  writeStatisticsUncommitted(files, clock, settings, doors, file);
  commitLineFile(file, onceInPlace);
}

std::string writeStatisticsUncommitted(Files& files, Clock& clock, const Settings& settings,
                                       DoorTable& doors, LineFile& file, std::int16_t countedDoor) {
  // The file is the system's only state, so it goes to the disk for good
  // before it counts as written.
  openLineFile(files, file, kStatisticsFileName, Access::write, Sharing::shared,
               Durability::durable);

  // Records going back as they were read lie one after another in the
  // bytes read: each run of them goes out as one text.
  std::string_view unchanged;
  std::string countedCount;
  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    DoorRecord& record = doors[k];
    // The counted door's record is made afresh, whatever it holds, so that
    // its count is taken from the very bytes written.
    const std::string_view stored = k == countedDoor ? std::string_view{} : record.asStored;
    if (!stored.empty() && stored.data() == unchanged.data() + unchanged.size()) {
      unchanged = std::string_view(unchanged.data(), unchanged.size() + stored.size());
      continue;
    }
    writeText(file, unchanged);
    unchanged = stored;
    if (!stored.empty()) continue;
    // Filled in the table itself, so that the menus written next show the
    // same user and date as the file.
    if (record.lastUser.empty()) record.lastUser = kDefaultUser;
    if (record.lastDate.empty()) record.lastDate = todayForRun(clock);
    writeRecord(file, settings.doorNames[k], record, k == countedDoor ? &countedCount : nullptr);
  }
  writeText(file, unchanged);

  closeLineFileUncommitted(file);
  return countedCount;
}

int writeFreshStatistics(Files& files, Clock& clock, const Settings& settings, LineFile& file) {
  openLineFile(files, file, kStatisticsFileName, Access::write, Sharing::compatibility,
               Durability::durable);

  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    writeLine(file, settings.doorNames[k]);
    writeLine(file, kDefaultUser);
    writeLine(file, dateTextOf(clock.today()));
    writeLine(file, kFreshCount);
  }
  return last > 0 ? last : 0;
}

StoredStatistics readStoredStatistics(Files& files) {
  LineFile file;
  openLineFile(files, file, kStatisticsFileName, Access::read, Sharing::shared);
  StoredStatistics records(1);
  while (records.size() <= kStoredRecordLimit && !atEndOfData(file)) {
    StoredRecord& record = records.emplace_back();
    record.storedName = readLine(file);
    record.lastUser = readLine(file);
    record.lastDate = readLine(file);
    record.useCount = readNumberField(file);
  }
  closeLineFile(file);
  return records;
}
