// The board's files as the commands read them to show them: each read in
// a run of its own on the tool's platform, and when it cannot be read, one
// line on standard error that says what to do, so that report, recent,
// web, check and board say it alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/statistics.h"
#include "tool/base/boardsettings.h"
#include "tool/base/toolplatform.h"

// What to do about a file the tool could not read, by the failure:
// "ZALTO.STA: not found (failure 2, ...)".
std::string unreadableText(const std::string& file, int failure);

// The statistics that report and web show; none, with what to do
// written, when they cannot be read.
std::optional<StoredStatistics> shownStatistics(ToolPlatform& platform);

// Why a door asked for (--door, the doors of --exclude) is none of the
// board's; "" when each is one.
std::string unknownDoorText(const StoredStatistics& stored, std::optional<int> door,
                            const std::vector<int>& excludedDoors);

// The callers a view of the history leaves out: those the command line
// gave and those ZALTO.BRD names. BoardSettingsRefused is thrown when
// ZALTO.BRD cannot be used; the run of the named command refuses it for
// every command alike: 2 for what the file says, as for a command line not
// understood, 1 for a file that cannot be read.
std::vector<std::string> excludedCallersOf(ToolPlatform& platform,
                                           const std::vector<std::string>& given);

// What a view that reads the journal says of a board without one.
constexpr const char* kNoJournalText = "no launch journal here; zalto journal start begins one";

// What a view that leaves callers out says of a board without the journal:
// only the journal tells whose launches ZALTO.STA counts.
constexpr const char* kNoJournalToLeaveOutText =
    "the callers left out (--exclude-caller, exclude-caller in ZALTO.BRD) need the journal: "
    "ZALTO.STA counts every caller's launches; zalto journal start begins one";
