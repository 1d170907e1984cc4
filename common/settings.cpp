#include "common/settings.h"

#include <cmath>

#include "common/runframe.h"

namespace {

// A door table entry took 4 bytes and no table could pass 64 KB, so at
// most 16384 entries, 0 to 16383.
constexpr std::int16_t kLargestTableSize = 16383;

void checkTableSize(std::int16_t tableSize) {
  if (tableSize < 0 || tableSize > kLargestTableSize) raiseFailure(Failure::subscriptOutOfRange);
}

std::vector<std::string_view> createNameTable(std::int16_t tableSize) {
  TableAllocation guard;
  return std::vector<std::string_view>(static_cast<std::size_t>(tableSize) + 1);
}

}  // namespace

std::int16_t lastDoor(float doorCount) {
  // The loop counts 1, 2, ... while the count is at most doorCount, so the
  // last door is the whole part of doorCount, and none below 1. A count
  // that readSettings accepted is below 16383.5: its whole part is exact
  // and never above tableSize, the nearest whole number.
  if (!(doorCount >= 1)) return 0;
  return static_cast<std::int16_t>(std::floor(doorCount));
}

Settings readSettings(Files& files, Sharing sharing, NameRule rule) {
  LineFile file;
  openLineFile(files, file, kSettingsFileName, Access::read, sharing);
  // The settings say where a run writes: a run of root takes them only from
  // a file that nobody but root could have put there.
  if (file.steerableByOthers) raiseFailure(Failure::pathFileAccessError);

  Settings settings;
  readLine(file);  // line 1 is free for the operator's own notes
  settings.hostRoot = readLine(file);
  settings.doorCount = readNumberField(file);
  settings.tableSize = toInteger(settings.doorCount);
  // Checked before any name is read, so a bad count never reads names.
  checkTableSize(settings.tableSize);
  settings.doorNames = createNameTable(settings.tableSize);

  const std::int16_t last = lastDoor(settings.doorCount);
  for (std::int16_t k = 1; k <= last; ++k) {
    // The recorder needs every name and lets a short file fail on reading.
    if (rule == NameRule::untilEnd && atEndOfData(file)) break;
    settings.doorNames[k] = readLine(file);
  }

  closeLineFile(file);
  settings.file = takeFileBytes(file);
  return settings;
}
