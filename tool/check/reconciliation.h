// Which records of ZALTO.STA the next launch keeps, and why it drops the
// others: a launch keeps a record where the door at its position has its
// exact name, so one door inserted or removed in the middle of ZALTOM.CFG
// starts every door after it afresh. Each such edit is one finding that
// sums what it costs.
#pragma once

#include <vector>

#include "common/settings.h"
#include "common/statistics.h"
#include "tool/base/findings.h"

void addReconciliationFindings(const Settings& settings, const StoredStatistics& stored,
                               std::vector<Finding>& findings);

// Whether a stored record is kept by the next launch: the door at its
// position has its exact name.
bool keptAtNextLaunch(const Settings& settings, const StoredStatistics& stored, std::size_t door);

// "1 launch", "7 launches".
std::string launchesText(float count);
