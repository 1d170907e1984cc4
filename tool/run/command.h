// zalto lock and zalto launch: their options and their runs. lock runs a
// command while it holds the programs' run lock; launch counts a door's
// launch as ZALTOM does and runs the door, from where the host started
// the tool.
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kLockCommand;
extern const ToolCommand kLaunchCommand;
