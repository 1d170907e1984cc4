// The check of the host's node folders WCWORK/NODEn and their drop files
// DOOR.SYS, read as the recorder reads them.
#pragma once

#include <vector>

#include "common/settings.h"
#include "tool/findings.h"
#include "tool/toolplatform.h"

// Adds the findings on every node folder found; the node numbers found.
std::vector<int> checkNodes(ToolPlatform& platform, const Settings& settings,
                            std::vector<Finding>& findings);
