// The node's drop file DOOR.SYS, which the host writes before each launch:
// the recorder reads the caller's name from it.
#pragma once

#include "common/textconv.h"

// The line of the drop file that holds the caller's full name.
constexpr int kCallerNameLine = 10;
// The most of that line the system keeps, and the width the menus give it.
constexpr std::int16_t kCallerNameLength = 17;

// The node's drop file: hostRoot + "\WCWORK\NODE" + nodeText + "\DOOR.SYS".
Text dropFileName(const Text& hostRoot, const Text& nodeText);

// Line 10 of the drop file `name` as it is, neither cut nor blanked.
Text readCallerLine(const Text& name);

// Line 10 of hostRoot + "\WCWORK\NODE" + nodeText + "\DOOR.SYS", cut to 17
// bytes, with every control byte and every "@" turned into a blank.
Text readCallerName(const Text& hostRoot, const Text& nodeText);
