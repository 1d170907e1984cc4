// zalto bulletin: its options and its run. It writes the bulletin of the
// history (tool/bulletin/bulletin.h) to the file the operator names, as
// zalto web writes its page.
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kBulletinCommand;
