// The check of the host's node folders WCWORK/NODEn and their drop files
// DOOR.SYS, read as the recorder reads them; or of the one drop file a
// host names by its path, read as zalto launch --drop-file reads it.
#pragma once

#include <optional>
#include <vector>

#include "common/dropfile.h"
#include "common/settings.h"
#include "tool/base/findings.h"
#include "tool/base/noderange.h"
#include "tool/base/toolplatform.h"

// Adds the findings on every node folder found and, when the operator
// named the board's nodes, on each of those; the node numbers found.
// Without named nodes, numbers missing between those found are a warning.
std::vector<int> checkNodes(ToolPlatform& platform, const Settings& settings,
                            const std::optional<NodeRange>& named, std::vector<Finding>& findings);

// Adds the findings on the drop file the host names in place of the node
// folders.
void checkNamedDropFile(ToolPlatform& platform, const CallerSource& caller,
                        std::vector<Finding>& findings);
