// Whether the tool works in a statistics folder, the one that holds
// ZALTOM.CFG, and where one is when it does not: a folder just below the
// current one, or the one above it.
#pragma once

#include <string>

#include "tool/base/toolplatform.h"

// ZALTOM.CFG is in the current folder, found by the programs' name rules.
bool holdsSettings(ToolPlatform& platform);

// "no ZALTOM.CFG in /home/op, so it is no statistics folder; ..." with
// what to do: the folder below or above that holds one, named for --dir,
// or --dir in general.
std::string wrongFolderText();
