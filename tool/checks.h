// zalto check: everything a launch needs, checked in one go.
#pragma once

#include <optional>
#include <vector>

#include "tool/findings.h"
#include "tool/noderange.h"
#include "tool/toolplatform.h"

struct CheckOptions {
  // The board's nodes as the operator names them; none to check the node
  // folders found.
  std::optional<NodeRange> nodes;
};

struct CheckResult {
  std::vector<Finding> findings;
  std::vector<int> nodes;  // the node folders found, by number
};

// Every check, in the order a launch meets what it checks. Writes nothing.
CheckResult checkSetUp(ToolPlatform& platform, const CheckOptions& options = {});

// "2 problems, 1 warning: ..." after the findings.
std::string checkSummary(const CheckResult& result);

// The findings as one JSON object, for scripts:
//   {"findings": [{"severity": "warning", "subject": "statistics folder",
//                  "text": "...", "failure": null, "advice": "..."}, ...],
//    "problems": 0, "warnings": 1, "nodes": [1, 2]}
// "failure" is the failure a run would end with, or null.
std::string checkJson(const CheckResult& result);
