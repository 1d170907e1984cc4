// zalto check: the command line's check of everything a launch needs, its
// options (--format, --drop-file, --drop-format, --nodes, --quiet) and its
// run, which writes one line a finding, or JSON, and exits 1 when a launch
// on some node would fail.
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kCheckCommand;
