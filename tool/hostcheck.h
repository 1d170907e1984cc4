// The checks of the host's side: where the host root leads, the display
// directory DISP and the node directories with their drop files.
#pragma once

#include <vector>

#include "common/settings.h"
#include "tool/findings.h"
#include "tool/toolplatform.h"

// Adds the findings on the host root; whether the host's files can be
// looked for under it.
bool checkHostRoot(ToolPlatform& platform, const Settings& settings,
                   std::vector<Finding>& findings);

void checkDisplayDirectory(ToolPlatform& platform, const Settings& settings,
                           std::vector<Finding>& findings);

// Adds the findings on every node directory found; the node numbers found.
std::vector<int> checkNodes(ToolPlatform& platform, const Settings& settings,
                            std::vector<Finding>& findings);
