// The four sub-commands of zalto, each from its options to its output and
// exit status.
#pragma once

#include "tool/commandline.h"

// Enters the statistics folder and runs the sub-command; the exit status.
int runSubcommand(const ToolOptions& options);
