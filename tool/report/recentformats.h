// The three forms of zalto recent, the newest launch first. Texts are
// UTF-8 as the journal holds them.
//
// CSV (RFC 4180, CR LF line ends), one header line, then one line a launch:
//   time,node,door,name,caller,seconds,exit,event,failure,location
// JSON, one object:
//   {"launches": [{"time": "2026-12-24T16:07:35+01:00", "node": 1, "door": 3,
//                  "name": "Trade Wars", "caller": "CALLER ONE",
//                  "seconds": 754, "exit": 0, "event": "launch",
//                  "failure": null, "location": null}, ...]}
// seconds and exit are empty in CSV and null in JSON while the launch has
// no end. event is "launch", or "failed" for a launch that counted nothing,
// with its failure and location ("0001:0005") and no name, caller or end
// (empty in CSV, null in JSON); the table shows the failure in the caller's
// place, and the time in the door "playing" for a launch without an end
// whose door still runs ("-" for any other without one: no end is known).
// Texts in CSV are guarded as those of zalto report are. Fields
// may be added in later versions; none is renamed or removed.
#pragma once

#include <string>
#include <vector>

#include "tool/history/recentlaunches.h"
#include "tool/report/formats.h"

std::string recentText(const std::vector<RecentLaunch>& launches, ReportFormat format,
                       bool colours);

// zalto recent --follow, the table alone: the launches given, in their
// order, in columns wide enough for most rows, whose widths `widths` then
// holds; and a row that comes later, in those widths.
std::string followedTableText(const std::vector<RecentLaunch>& launches, bool colours,
                              std::vector<std::size_t>& widths);
std::string followedRowText(const RecentLaunch& launch, const std::vector<std::size_t>& widths);

// The shapes above, for the help of zalto recent.
extern const char* const kRecentShapes;
