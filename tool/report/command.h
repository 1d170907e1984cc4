// zalto report and zalto recent: their options and their runs. report
// shows the statistics per door, or counts the journal's launches by door,
// caller or day; recent shows the journal's latest launches. Both write a
// table, CSV or JSON, long tables through the pager.
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kReportCommand;
extern const ToolCommand kRecentCommand;
