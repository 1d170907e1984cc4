// The host's door menu display files under hostRoot + "\DISP": the text
// menu DOORS.BBS in two layouts and the RIPscrip menu DOORS.RIP, each a
// framed table with one row per door.
#pragma once

#include "common/settings.h"
#include "common/statistics.h"

// The menus' names, put directly behind hostRoot, which is written without
// a trailing backslash; nothing is added or taken away.
constexpr const char* kTextMenuName = "\\DISP\\DOORS.BBS";  // 15 bytes
constexpr const char* kRipMenuName = "\\DISP\\DOORS.RIP";   // 15 bytes

// The recorder's text menu, DOORS.BBS, from the records just written.
void writeTextMenu(Files& files, const Settings& settings, const DoorTable& doors);
// The recorder's RIPscrip menu, DOORS.RIP: a preamble and the same table.
void writeRipMenu(Files& files, const Settings& settings, const DoorTable& doors);
// The initializer's text menu, DOORS.BBS, from the settings alone, written
// into `file`, opened here and left open: closeLineFile puts it in the old
// menu's place, or closeLineFileUncommitted and commitLineFile do so in two
// steps.
void writeInitialMenu(Files& files, Clock& clock, const Settings& settings, LineFile& file);
