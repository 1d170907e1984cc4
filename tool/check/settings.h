// The check of the settings file ZALTOM.CFG, read as the recorder reads it.
#pragma once

#include <optional>
#include <vector>

#include "common/settings.h"
#include "tool/base/findings.h"
#include "tool/base/toolplatform.h"

// Adds the findings on the settings file; the settings when a launch can
// read them.
std::optional<Settings> checkSettings(ToolPlatform& platform, std::vector<Finding>& findings);

// What converts a file to DOS line ends, for the advice of every check.
std::string lineEndConversionFor(const std::string& file);
