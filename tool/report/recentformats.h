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
// place. Texts in CSV are guarded as those of zalto report are. Fields
// may be added in later versions; none is renamed or removed.
#pragma once

#include <string>
#include <vector>

#include "tool/history/recentlaunches.h"
#include "tool/report/formats.h"

std::string recentText(const std::vector<RecentLaunch>& launches, ReportFormat format,
                       bool colours);

// The shapes above, for the help of zalto recent.
extern const char* const kRecentShapes;
