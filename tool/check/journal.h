// The check of the launch journal ZALTO.LOG: whether a launch can append
// to it, what in it cannot be read, and whether its launches since the
// last reset are the launches the statistics count; and, on a board whose
// host hands over a drop file of its own, how each node's latest launch
// went, the one trace of the nodes such a board leaves between doors.
#pragma once

#include <optional>
#include <vector>

#include "tool/base/findings.h"
#include "tool/base/noderange.h"
#include "tool/base/toolplatform.h"

struct LaunchJudgement {
  bool wanted = false;  // each node's latest launch judged, a finding each
  // The board's nodes; none for the nodes the journal names.
  std::optional<NodeRange> nodes;
};

// A node whose latest launch failed is a problem, whatever is asked. With
// a judgement wanted, each node's latest launch has its finding, and a
// board without a journal a warning that nothing can be judged. The
// nodes judged.
std::vector<int> checkJournal(ToolPlatform& platform, std::vector<Finding>& findings,
                              const LaunchJudgement& judgement = {});
