// The recorder's command line and the caller's name from the node's drop
// file.
#pragma once

#include "common/numbertext.h"

// The command tail: a two-character node field, one separator character
// that is never looked at, and the door number.
struct CommandLine {
  Number nodeNumber = 0;
  Text nodeText;  // numberText of nodeNumber without its sign position
  Number doorNumber = 0;
};

CommandLine readCommandLine();

// Line 10 of hostRoot + "\WCWORK\NODE" + nodeText + "\DOOR.SYS", cut to 17
// bytes, with every control byte turned into a blank.
Text readCallerName(const Text& hostRoot, const Text& nodeText);
