// The check of what the next launch's menus DOORS.BBS and DOORS.RIP show a
// caller: display codes and control bytes in door names and in the last
// callers stored in ZALTO.STA, a menu taller than the screen, rows whose
// count or date moves the frame.
#pragma once

#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/statistics.h"
#include "tool/base/findings.h"

// `stored`: the records of ZALTO.STA as stored, when they could be read.
void checkMenuRows(const Settings& settings, const std::optional<StoredStatistics>& stored,
                   std::vector<Finding>& findings);
