// readStatistics over arbitrary contents of the statistics file, for a
// fixed list of doors; then the table written back with writeStatistics
// and read once more.
#include <cstdint>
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
      runFuzzed(fake, [&] { settings = readSettings(Sharing::shared, NameRule::exactCount); }) == 0,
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

bool untouched(const DoorRecord& record) {
  return record.storedName.empty() && record.lastUser.empty() && record.lastDate.empty() &&
         record.useCount == 0;
}

bool restarted(const DoorRecord& record) {
  return record.useCount == 0 && record.lastUser == kDefaultUser && record.lastDate == kToday;
}

// Each door read either keeps its record under its own name or starts
// over; doors the file has no record for stay empty.
void requireReconciled(const Settings& settings, const DoorTable& doors) {
  require(doors.size() == settings.doorNames.size(), "the table has entries 0 to the table size");
  require(untouched(doors[0]), "entry 0 is never read");
  for (std::size_t k = 1; k < doors.size(); ++k) {
    const DoorRecord& record = doors[k];
    require(record.storedName.size() <= kTextLimit && record.lastUser.size() <= kTextLimit &&
                record.lastDate.size() <= kTextLimit,
            "no text read is longer than the text limit");
    require(record.useCount == record.useCount, "a count is a number");
    require(untouched(record) || record.storedName == settings.doorNames[k] || restarted(record),
            "a record under another name starts over");
  }
}

Text expectedFile(const Settings& settings, const DoorTable& doors) {
  Text file;
  for (std::size_t k = 1; k < doors.size(); ++k) {
    const DoorRecord& record = doors[k];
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

  DoorTable doors;
  const int read = runFuzzed(fake, [&] {
    doors = createDoorTable(settings);
    readStatistics(settings, doors);
  });
  require(fake.openHandles() == 0, "the statistics file is closed");
  if (read != 0) {
    requireFailureAmong(read, {6, 13, 14, 62}, fake);
    require(fake.fileBytes(kStatisticsFileName) == inputText(data, size),
            "a failed read changes nothing");
    return 0;
  }
  requireReconciled(settings, doors);

  // Written back: every door under its configured name, empty fields
  // filled in the table too, and nothing else in the file.
  const Text expected = expectedFile(settings, doors);
  DoorTable written = doors;
  require(runFuzzed(fake, [&] { writeStatistics(settings, written); }) == 0,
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
  DoorTable again;
  const int reread = runFuzzed(fake, [&] {
    again = createDoorTable(settings);
    readStatistics(settings, again);
  });
  require(reread == 0, "a written file reads back");
  for (std::size_t k = 1; k < again.size(); ++k) {
    require(again[k].storedName == settings.doorNames[k], "a written record keeps its door's name");
    require(again[k].lastUser == written[k].lastUser && again[k].lastDate == written[k].lastDate,
            "user and date read back as written");
    require(again[k].useCount == readBack(written[k].useCount),
            "the count reads back as its number text");
  }
  return 0;
}
