// The recorder's command line: which node launched which door.
#pragma once

#include "common/numbertext.h"
#include "platform/platform.h"

// The command tail: a two-character node field, one separator character
// that is never looked at, and the door number.
struct CommandLine {
  float nodeNumber = 0;
  Text nodeText;  // numberText of nodeNumber without its sign position
  float doorNumber = 0;
};

// The command line of the run, from the console's raw command tail.
CommandLine readCommandLine(Console& console);
