// The recording run: one door launch counted in the statistics file, and
// both menus rewritten.
#pragma once

#include "common/dropfile.h"
#include "common/journal.h"
#include "common/runframe.h"
#include "common/statistics.h"

extern const Program kRecorderProgram;  // "ZALTOM  ", area 1

// Gives the launched door the caller's name, today's date and one more
// launch. Raises 6 for a door number beyond the integer range and 9 for
// one that addresses no entry of the table.
void recordLaunch(DoorTable& doors, float doorNumber, const Text& callerName);

// The whole of ZALTOM after startRun; it ends the run itself with endRun.
void recordingRun();

// The same run with the caller read from the source's drop file: the
// node's DOOR.SYS, or one a host named by its path; the journal's line
// names the door's process when the launch started one.
void recordingRunFrom(const CallerSource& callerSource, const DoorProcess& process = {});
