// The checks of the statistics folder's own files: the statistics file,
// which doors the next launch starts afresh, and the lock file.
#pragma once

#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/statistics.h"
#include "tool/base/findings.h"
#include "tool/base/toolplatform.h"

// The records of the statistics file as stored, when it can be read
// against the settings.
std::optional<StoredStatistics> checkStatistics(ToolPlatform& platform,
                                                const std::optional<Settings>& settings,
                                                std::vector<Finding>& findings);

void checkLockFile(ToolPlatform& platform, std::vector<Finding>& findings);
