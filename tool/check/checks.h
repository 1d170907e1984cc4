// zalto check: everything a launch needs, checked in one go.
#pragma once

#include <optional>
#include <vector>

#include "common/dropfile.h"
#include "tool/base/boardsettings.h"
#include "tool/base/findings.h"
#include "tool/base/noderange.h"
#include "tool/base/toolplatform.h"

struct CheckOptions {
  // The board's nodes as the operator names them; none to check the node
  // folders found.
  std::optional<NodeRange> nodes;
  // The drop file the host names, checked in place of the node folders as
  // zalto launch --drop-file reads it; none for the node folders.
  CallerSource caller;
  // How the host hands over the caller, from ZALTO.BRD: on a drop-file
  // board no node folder is looked for, and each node's latest launch in
  // the journal is judged instead.
  BoardSettings board;
  bool boardFile = false;  // whether the board has a ZALTO.BRD
};

struct CheckResult {
  std::vector<Finding> findings;
  std::vector<int> nodes;  // the node folders found, by number
  std::string dropFile;    // the drop file checked in their place, when the host names one
  // On a drop-file board, the nodes are those whose launches were judged.
  bool dropFileBoard = false;
};

// Every check, in the order a launch meets what it checks. Writes nothing.
// With a drop file the host names, that file is checked in place of the
// node folders, as zalto launch --drop-file reads it; a drop file the
// board's host deletes after each door may be missing. On a drop-file
// board the node folders are not looked for: each node's latest launch
// is judged from the journal.
CheckResult checkSetUp(ToolPlatform& platform, const CheckOptions& options = {});

// "2 problems, 1 warning: ..." after the findings.
std::string checkSummary(const CheckResult& result);

// The findings as one JSON object, for scripts:
//   {"findings": [{"severity": "warning", "subject": "statistics folder",
//                  "text": "...", "failure": null, "advice": "..."}, ...],
//    "problems": 0, "warnings": 1, "nodes": [1, 2], "drop_file": null}
// "drop_file" is the drop file checked in place of the node folders
// (check --drop-file), null for the node folders.
// "failure" is the failure a run would end with, or null.
std::string checkJson(const CheckResult& result);
