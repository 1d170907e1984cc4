// The sub-commands of zalto, each from its options to its output and exit
// status.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/commandline.h"

// Enters the statistics folder, found as tool/base/foldersetting.h says with
// the setting file at `settingsPath` (empty for none), and runs the
// sub-command on the system's platform; the exit status.
int runSubcommand(const ToolOptions& options, Platform& system, const std::string& settingsPath);
