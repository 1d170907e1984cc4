// The settings file "ZALTOM.CFG": an ignored first line, the host root, the
// number of doors and the door names in menu order. A door's position in
// that list is its door number everywhere in the system.
#pragma once

#include <string_view>
#include <vector>

#include "common/linefile.h"
#include "common/numbertext.h"

constexpr const char* kSettingsFileName = "ZALTOM.CFG";

// The recorder needs a name for every door; the initializer takes the names
// the file has and leaves the rest empty.
enum class NameRule { exactCount, untilEnd };

struct Settings {
  Text hostRoot;               // line 2 as read, a prefix of every host path
  float doorCount = 0;         // line 3
  std::int16_t tableSize = 0;  // nearest whole number of doorCount
  // Entries 0 to tableSize; entry 0 stays empty. Views of `file`, the names
  // as it holds them, or of texts that outlive the settings.
  std::vector<std::string_view> doorNames;
  // The file's bytes as read, kept for as long as the names look at them.
  FileBytes file;
};

// Raises 53 and the other opening failures, 62 for a short file, 6 for a
// door count beyond the integer range and 9 for a negative table size or a
// table of more than 16384 entries.
Settings readSettings(Files& files, Sharing sharing, NameRule rule);

// Every loop over the doors visits k = 1, 2, ... while k <= doorCount, the
// limit taken once: the last door such a loop visits (0: none).
std::int16_t lastDoor(float doorCount);
