// zalto launch: a door launch counted as ZALTOM counts it, the door run,
// and its end and time in the door added to the launch journal.
#pragma once

#include <string>
#include <vector>

#include "common/dropfile.h"
#include "tool/base/toolplatform.h"

struct DoorLaunch {
  int node = 0;
  int door = 0;
  std::vector<std::string> command;  // the door and its arguments
  int startFolder = -1;              // a handle of the folder the door starts in
  // The drop file the caller is read from: the node's DOOR.SYS unless the
  // host named one by its path.
  CallerSource caller;
  // Not empty when the launch cannot be counted at all, for the log.
  std::string notCountedBecause;
};

// Counts the launch with the recorder's own run, as `ZALTOM 01 5` would for
// node 1 and door 5, its journal line naming the door's process (made
// first and held until the launch is counted), then runs the door on the
// terminal and the standard
// handles as they are, passing TERM, HUP and INT sent to the tool on to
// it. When the door has ended, the journal (when there is one) gets its
// end, under the run lock. A launch whose run failed before the statistics
// took their place gets a failed line in the journal instead (under the run
// lock, but for a run that failed taking that lock) and no end; one whose
// run failed after that is counted and gets its end. Every failure, and an
// end or failed line that cannot be written, is logged to syslog and never
// stops the door. Of a DOOR32.SYS the launch keeps the name the board's
// ZALTO.BRD says; a ZALTO.BRD that cannot be used counts nothing, as a
// ZALTOM.CFG that cannot, and is journalled as failed at 0001:0002. The
// door's exit status, 128 and N for one signal N ended.
int launchDoor(ToolPlatform& platform, const DoorLaunch& launch);
