// zalto lock: a command run while the tool holds the run lock, so that no
// launch and no initialization touches the files while it runs.
#pragma once

#include <string>
#include <vector>

#include "tool/toolplatform.h"

// The exit status of zalto lock: the command's own (128 and the signal's
// number when a signal ended it), 126 when it could not be started and 127
// when it was not found, or the failure number when the lock could not be
// taken: 70 when it stayed taken as long as a run waits for it. Reports in
// plain words on standard error.
int runHoldingLock(ToolPlatform& platform, const std::vector<std::string>& command);
