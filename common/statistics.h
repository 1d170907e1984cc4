// The statistics file "ZALTO.STA": four lines per door, in door order:
// name, last user, last date, use count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"

constexpr const char* kStatisticsFileName = "ZALTO.STA";
// The maker's notice, in the titles of the menus and, in the initializer's
// menu, in place of a caller.
constexpr const char* kMakerNotice = "Pelvarin Software";
// Stands for the last user of a door nobody has launched yet: the notice
// as the statistics file holds it.
constexpr const char* kDefaultUser = "PELVARIN SOFTWARE";
// How the initializer writes a count nobody has added to yet, in the
// statistics and in its menu; it reads back as 0 like the recorder's " 0 ".
constexpr const char* kFreshCount = "0000";

// One door's statistics as the recorder holds them. The texts are the
// statistics file's bytes where the run keeps them, the caller's name and
// today's date as the run keeps them, or constants: a record lives no
// longer than its run.
struct DoorRecord {
  RunText lastUser;
  RunText lastDate;
  float useCount = 0;
  // The record's four lines as the file holds them, when writing the
  // record gives these very bytes again: it goes back as it was read.
  // Whatever changes the record empties them.
  RunText asStored;
};

// Entries 0 to tableSize, entry k for door k; entry 0 is never read from or
// written to a file.
using DoorTable = std::vector<DoorRecord>;

// Empty records for entries 0 to tableSize; raises 7 when they do not fit.
DoorTable createDoorTable(const Settings& settings);

// Fills the table from the file and restarts every record whose stored name
// differs from the configured name.
void readStatistics(Files& files, Clock& clock, const Settings& settings, DoorTable& doors);

// Rewrites the file from the table under the configured names, first
// filling empty last users and last dates in the table itself.
// `onceInPlace` runs as soon as the new file has taken the old one's place
// (see commitLineFile).
void writeStatistics(Files& files, Clock& clock, const Settings& settings, DoorTable& doors,
                     const std::function<void()>& onceInPlace = {});

// The same in two steps: the new file written into `file`, opened here,
// forced to the disk and closed, the old one still in place until
// commitLineFile puts it there. What must happen together with the
// replacement (the journal's line) goes between the two, where nothing is
// left to fail but the replacement itself. Gives line 4 of record
// `countedDoor` as written, blanks trimmed ("6", "1E+07"), the count the
// journal's line of the launch carries; "" when the file holds no such
// record (0 asks for none).
std::string writeStatisticsUncommitted(Files& files, Clock& clock, const Settings& settings,
                                       DoorTable& doors, LineFile& file,
                                       std::int16_t countedDoor = 0);

// Writes a new file in which every door starts afresh into `file`, opened
// here and left open: closeLineFile puts it in the old file's place, or
// closeLineFileUncommitted and commitLineFile do so in two steps. Gives
// the number of records written.
int writeFreshStatistics(Files& files, Clock& clock, const Settings& settings, LineFile& file);

// The most records readStoredStatistics reads: one more than the largest
// board has doors (16383), so that a file with more shows it without its
// every record taking memory.
constexpr std::size_t kStoredRecordLimit = 16384;

// One record of the file as it is stored, its name line with it, in texts
// of its own that outlive the run that read them.
struct StoredRecord {
  Text storedName;
  Text lastUser;
  Text lastDate;
  float useCount = 0;
};

using StoredStatistics = std::vector<StoredRecord>;

// Every record of the file as it is stored, up to kStoredRecordLimit, with
// no settings to reconcile it against, for the operator's tool: it shows
// the statistics and tells which doors the next launch starts afresh.
// Entry 0 stays empty, as in a door table. Raises the failures of reading,
// 62 for a record cut short.
StoredStatistics readStoredStatistics(Files& files);
