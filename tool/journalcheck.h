// The check of the launch journal ZALTO.LOG: whether a launch can append
// to it, what in it cannot be read, and whether its launches since the
// last reset are the launches the statistics count.
#pragma once

#include <vector>

#include "tool/findings.h"
#include "tool/toolplatform.h"

void checkJournal(ToolPlatform& platform, std::vector<Finding>& findings);
