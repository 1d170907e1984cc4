// The checks of the host's side: where the host root leads and the display
// directory DISP.
#pragma once

#include <vector>

#include "common/settings.h"
#include "tool/base/findings.h"
#include "tool/base/toolplatform.h"

// Adds the findings on the host root; whether the host's files can be
// looked for under it.
bool checkHostRoot(ToolPlatform& platform, const Settings& settings,
                   std::vector<Finding>& findings);

void checkDisplayDirectory(ToolPlatform& platform, const Settings& settings,
                           std::vector<Finding>& findings);
