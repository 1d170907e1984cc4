// readStatistics over arbitrary contents of the statistics file, for a
// fixed list of doors; then the table written back with writeStatistics
// and read once more.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/statistics.h"
#include "fuzz/fuzz_support.h"

namespace {

// Six doors: an empty name, a name with a trailing blank and one that
// differs from another only by letter case, so that the reconciliation
// meets each.
constexpr const char* kSettingsFile =
    "Fuzzing board\r\nC:\\HOST\r\n 6 \r\nChess\r\nWord Hunt\r\nTrivia \r\n\r\nLORD\r\nchess\r\n";
// The fake's date, 1995-04-01.
constexpr const char* kToday = "04-01-1995";

Settings fixedSettings() {
  FakePlatform fake;
  fake.addFile(kSettingsFileName, kSettingsFile);
  Settings settings;
  require(
      runFuzzed(fake,
                [&] { settings = readSettings(fake, Sharing::shared, NameRule::exactCount); }) == 0,
      "the fixed settings read");
  return settings;
}

Text printedNumberOf(float value) {
  Text text;
  require(runFuzzed([&] { text = printedNumber(value); }) == 0, "printedNumber never fails");
  return text;
}

float readBack(float value) {
  float number = 0;
  require(runFuzzed([&] { number = parseNumber(numberText(value)); }) == 0,
          "a number text reads without failure");
  return number;
}

// A door's record in texts of the fuzzer's own: a door table looks at the
// bytes its run keeps, which the next run gives up.
struct OwnRecord {
  Text lastUser;
  Text lastDate;
  float useCount = 0;
};

std::vector<OwnRecord> ownCopy(const DoorTable& doors) {
  std::vector<OwnRecord> copy;
  for (const DoorRecord& record : doors) {
    copy.push_back(OwnRecord{Text(record.lastUser), Text(record.lastDate), record.useCount});
  }
  return copy;
}

DoorTable tableOf(const std::vector<OwnRecord>& records) {
  DoorTable doors;
  for (const OwnRecord& record : records) {
    doors.push_back(DoorRecord{record.lastUser, record.lastDate, record.useCount, {}});
  }
  return doors;
}

bool untouched(const OwnRecord& record) {
  return record.lastUser.empty() && record.lastDate.empty() && record.useCount == 0;
}

bool restarted(const OwnRecord& record) {
  return record.useCount == 0 && record.lastUser == kDefaultUser && record.lastDate == kToday;
}

bool sameRecord(const OwnRecord& record, const StoredRecord& stored) {
  return record.lastUser == stored.lastUser && record.lastDate == stored.lastDate &&
         (record.useCount == stored.useCount ||
          (record.useCount != record.useCount && stored.useCount != stored.useCount));
}

// Each door read either keeps its record, as the file stores it, under its
// own name or starts over; doors the file has no record for stay empty.
// `stored` is the file record by record, when it reads so.
void requireReconciled(const Settings& settings, const std::vector<OwnRecord>& doors,
                       const std::optional<StoredStatistics>& stored) {
  require(doors.size() == settings.doorNames.size(), "the table has entries 0 to the table size");
  require(untouched(doors[0]), "entry 0 is never read");
  for (std::size_t k = 1; k < doors.size(); ++k) {
    const OwnRecord& record = doors[k];
    require(record.lastUser.size() <= kTextLimit && record.lastDate.size() <= kTextLimit,
            "no text read is longer than the text limit");
    require(record.useCount == record.useCount, "a count is a number");
    if (!stored) continue;
    if (k >= stored->size()) {
      require(untouched(record), "a door without a record stays empty");
    } else if ((*stored)[k].storedName == settings.doorNames[k]) {
      require(sameRecord(record, (*stored)[k]), "a record under its own name is kept");
    } else {
      require(restarted(record), "a record under another name starts over");
    }
  }
}

std::optional<StoredStatistics> storedRecords(FakePlatform& fake) {
  StoredStatistics stored;
  if (runFuzzed(fake, [&] { stored = readStoredStatistics(fake); }) != 0) return std::nullopt;
  return stored;
}

Text expectedFile(const Settings& settings, const std::vector<OwnRecord>& doors) {
  Text file;
  for (std::size_t k = 1; k < doors.size(); ++k) {
    const OwnRecord& record = doors[k];
    const Text user = record.lastUser.empty() ? kDefaultUser : record.lastUser;
    const Text date = record.lastDate.empty() ? kToday : record.lastDate;
    file.append(settings.doorNames[k]).append("\r\n").append(user).append("\r\n");
    file.append(date).append("\r\n").append(printedNumberOf(record.useCount)).append("\r\n");
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Settings settings = fixedSettings();
  FakePlatform fake;
  fake.addFile(kSettingsFileName, kSettingsFile);
  fake.addFile(kStatisticsFileName, inputText(data, size));

  DoorTable table;
  const int read = runFuzzed(fake, [&] {
    table = createDoorTable(settings);
    readStatistics(fake, fake, settings, table);
  });
  require(fake.openHandles() == 0, "the statistics file is closed");
  if (read != 0) {
    requireFailureAmong(read, {6, 13, 14, 62}, fake);
    require(fake.fileBytes(kStatisticsFileName) == inputText(data, size),
            "a failed read changes nothing");
    return 0;
  }
  const std::vector<OwnRecord> doors = ownCopy(table);
  requireReconciled(settings, doors, storedRecords(fake));

  // Written back: every door under its configured name, empty fields
  // filled in the table too, and nothing else in the file.
  const Text expected = expectedFile(settings, doors);

  // Written back in the run that read it, as the recorder does, where the
  // records that stand as writing gives them go back as their bytes: the
  // same file.
  FakePlatform sameRun;
  sameRun.addFile(kSettingsFileName, kSettingsFile);
  sameRun.addFile(kStatisticsFileName, inputText(data, size));
  require(runFuzzed(sameRun,
                    [&] {
                      DoorTable rewriting = createDoorTable(settings);
                      readStatistics(sameRun, sameRun, settings, rewriting);
                      writeStatistics(sameRun, sameRun, settings, rewriting);
                    }) == 0,
          "the table read is written in the same run");
  require(sameRun.fileBytes(kStatisticsFileName) == expected,
          "records going back as read are the bytes writing gives");
  std::vector<OwnRecord> written;
  require(runFuzzed(fake,
                    [&] {
                      DoorTable writing = tableOf(doors);
                      writeStatistics(fake, fake, settings, writing);
                      written = ownCopy(writing);
                    }) == 0,
          "the table is written");
  require(fake.fileBytes(kStatisticsFileName) == expected,
          "the file holds the four lines of every door");
  require(fake.fileNames() == std::vector<std::string>{"\\ZALTO.STA", "\\ZALTOM.CFG"},
          "no temporary file is left behind");
  for (std::size_t k = 1; k < written.size(); ++k) {
    require(!written[k].lastUser.empty() && !written[k].lastDate.empty(),
            "writing fills empty users and dates in the table");
  }

  // And read once more: every record is found under its own name, with the
  // user and date as written and the count as its number text reads.
  std::vector<OwnRecord> again;
  const int reread = runFuzzed(fake, [&] {
    DoorTable reading = createDoorTable(settings);
    readStatistics(fake, fake, settings, reading);
    again = ownCopy(reading);
  });
  require(reread == 0, "a written file reads back");
  const std::optional<StoredStatistics> stored = storedRecords(fake);
  require(stored && stored->size() == written.size(), "a written file holds a record a door");
  for (std::size_t k = 1; k < again.size(); ++k) {
    require((*stored)[k].storedName == settings.doorNames[k],
            "a written record keeps its door's name");
    require(again[k].lastUser == written[k].lastUser && again[k].lastDate == written[k].lastDate,
            "user and date read back as written");
    require(again[k].useCount == readBack(written[k].useCount),
            "the count reads back as its number text");
  }
  return 0;
}
