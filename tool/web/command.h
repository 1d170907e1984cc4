// zalto web: its options (FILE, --days, --exclude, --title, --no-names)
// and its run, which writes the board's statistics page to FILE.
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kWebCommand;
