// zalto lock: a command run while the tool holds the run lock, so that no
// launch and no initialization touches the files while it runs.
#pragma once

#include <string>
#include <vector>

#include "tool/base/toolplatform.h"

// The exit status of zalto lock: the command's own (128 and the signal's
// number when a signal ended it), 126 when it could not be started and 127
// when it was not found, or the failure number when the lock could not be
// taken: 70 when it stayed taken as long as a run waits for it, or at once
// when ZALTO.LCK cannot be opened for writing or locked at all. Reports in
// plain words on standard error, telling a wait that ran out from a lock
// file that could not be had.
//
// The command holds the lock with the tool: it inherits the lock's handle,
// and TERM, HUP and INT sent to the tool go on to the command, which the
// tool waits for before it ends.
int runHoldingLock(ToolPlatform& platform, const std::vector<std::string>& command);
