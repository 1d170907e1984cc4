// The command table of zalto: every command in the order its help lists
// them, each from its room (tool/base/toolcommand.h says what a record
// holds), and the run of the one a command line names.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/base/toolcommand.h"

// Every command, in the order of zalto's help.
const std::vector<const ToolCommand*>& commandTable();

// Enters the statistics folder, found as tool/base/foldersetting.h says with
// the setting file at `settingsPath` (empty for none), and runs the
// command on the system's platform; the exit status.
int runSubcommand(const ToolCommandLine& line, Platform& system, const std::string& settingsPath);
