// A journal line's time, "2026-12-24T16:07:35+01:00", as the tool's tables
// and findings show it: "2026-12-24 16:07", the board's clock to the
// minute, so that check, report and recent show one time alike.
#pragma once

#include <string>

// A text too short to be such a time is shown as it is.
std::string shownJournalTime(const std::string& time);
