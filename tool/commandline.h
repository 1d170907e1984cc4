// The command line of zalto: its own options, the commands of the table
// (tool/subcommands.h) with the options each declares, help and
// completion.
#pragma once

#include <optional>

#include "tool/base/toolcommand.h"

// How the tool's options are declared, so that every option and every
// command, those added later too, follow the same rules:
// - an option given twice takes its last value;
// - zalto's own options (--dir, --color, --no-pager) are declared on every
//   command as well, so that they stand before or after it;
// - a word that names nothing is refused with the nearest command or
//   option; a value is checked by the checks of tool/base/optionchecks.h,
//   whose refusals say the range or the words in plain text;
// - every refusal is one line on standard error, "zalto: " first, and
//   exit status 2.

struct ParsedCommandLine {
  std::optional<ToolCommandLine> options;  // none when the tool is done already
  int exitStatus = 0;                      // then: 0 after --help or --version
};

// Help, the version and errors of the command line are written here.
ParsedCommandLine parseCommandLine(int argc, char** argv);
