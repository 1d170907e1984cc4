// readSettings over arbitrary contents of the settings file, with both name
// rules: the recorder's, which needs a name for every door, and the
// initializer's, which takes the names the file has.
#include <cstdint>
#include <string>

#include "common/settings.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::int16_t kLargestTableSize = 16383;

struct Reading {
  int status = 0;
  Settings settings;
};

Reading readWith(const Text& contents, Sharing sharing, NameRule rule) {
  FakePlatform fake;
  fake.addFile(kSettingsFileName, contents);
  Reading reading;
  reading.status = runFuzzed(fake, [&] { reading.settings = readSettings(fake, sharing, rule); });
  if (reading.status != 0) requireFailureAmong(reading.status, {6, 7, 9, 13, 14, 62}, fake);
  require(fake.openHandles() == 0, "the settings file is closed");
  require(fake.fileNames() == std::vector<std::string>{"\\ZALTOM.CFG"}, "reading writes nothing");
  return reading;
}

std::int16_t lastDoorOf(float doorCount) {
  std::int16_t last = 0;
  require(runFuzzed([&] { last = lastDoor(doorCount); }) == 0, "lastDoor never fails");
  return last;
}

void requireWellFormed(const Settings& settings) {
  require(settings.hostRoot.size() <= kTextLimit, "the host root is within the text limit");
  require(settings.tableSize >= 0 && settings.tableSize <= kLargestTableSize,
          "the table size lies within 0 to 16383");
  require(settings.doorNames.size() == static_cast<std::size_t>(settings.tableSize) + 1,
          "the names are entries 0 to the table size");
  std::int16_t rounded = 0;
  require(runFuzzed([&] { rounded = toInteger(settings.doorCount); }) == 0 &&
              rounded == settings.tableSize,
          "the table size is the door count rounded");
  const std::int16_t last = lastDoorOf(settings.doorCount);
  require(last >= 0 && last <= settings.tableSize, "every door visited has an entry");
  require(settings.doorNames[0].empty(), "entry 0 stays empty");
  for (std::size_t k = 0; k < settings.doorNames.size(); ++k) {
    require(settings.doorNames[k].size() <= kTextLimit, "a name is within the text limit");
    if (k > static_cast<std::size_t>(last)) {
      require(settings.doorNames[k].empty(), "entries beyond the last door stay empty");
    }
  }
}

// The three lines before the names, read with the line reader alone: the
// note, the host root and the door count.
int headerStatus(const Text& contents) {
  FakePlatform fake;
  fake.addFile(kSettingsFileName, contents);
  return runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kSettingsFileName, Access::read, Sharing::shared);
    readLine(file);
    readLine(file);
    readNumberField(file);
    closeLineFile(file);
  });
}

bool sameSettings(const Settings& a, const Settings& b) {
  return a.hostRoot == b.hostRoot && a.doorCount == b.doorCount && a.tableSize == b.tableSize &&
         a.doorNames == b.doorNames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text contents = inputText(data, size);
  const Reading exact = readWith(contents, Sharing::shared, NameRule::exactCount);
  const Reading untilEnd = readWith(contents, Sharing::compatibility, NameRule::untilEnd);
  if (exact.status == 0) requireWellFormed(exact.settings);
  if (untilEnd.status == 0) requireWellFormed(untilEnd.settings);

  // The rules differ only in what a short list of names does: where the
  // recorder has all its names, the initializer reads the same.
  if (exact.status == 0) {
    require(untilEnd.status == 0 && sameSettings(exact.settings, untilEnd.settings),
            "both rules read a complete file alike");
  } else if (exact.status != 62) {
    require(untilEnd.status == exact.status, "both rules fail alike before the names");
  }
  if (untilEnd.status != 0) {
    require(exact.status == untilEnd.status, "what stops the initializer stops the recorder");
  }
  // Before the names both rules read alike; after them, only the recorder
  // can run out of lines.
  const int header = headerStatus(contents);
  if (header != 0) {
    require(exact.status == header && untilEnd.status == header,
            "a file that fails before its names fails alike with both rules");
  } else {
    require(untilEnd.status != 62, "the initializer never runs out of names");
  }
  return 0;
}
