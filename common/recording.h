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
void recordLaunch(Clock& clock, DoorTable& doors, float doorNumber, const Text& callerName);

// How far a recording run got, for a caller that runs it in process and
// must tell from a failed run whether the launch was counted: once the new
// statistics have taken the old ones' place it is, however the run ends.
struct RecordingProgress {
  bool lockTaken = false;
  bool statisticsInPlace = false;
};

// The whole of ZALTOM after startRun on the faces' console; it ends the run
// itself with endRun.
void recordingRun(const RunFaces& faces);

// The same run with the caller read from the source's drop file: the
// node's DOOR.SYS, or one a host named by its path; the journal's line
// names the door's process when the launch started one.
void recordingRunFrom(const RunFaces& faces, const CallerSource& callerSource,
                      RecordingProgress& progress, const DoorProcess& process = {});
