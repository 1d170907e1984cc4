/*
 * Runs the checks of a board's set-up in order, gathers their findings in one CheckResult, and
 * renders that result as a one-line verdict or as JSON. Settings are read first because several
 * later checks need them; checks that can do without them still run when they are missing. Which
 * nodes the verdict names depends on the board: they come from the node check, or from the journal
 * where the host writes a drop file of its own. Both renderings only read the result, so they
 * agree on the counts.
 */
#include "tool/check/checks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "tool/base/jsonvalues.h"
#include "tool/base/systemfiles.h"
#include "tool/check/host.h"
#include "tool/check/journal.h"
#include "tool/check/menus.h"
#include "tool/check/mounts.h"
#include "tool/check/nodes.h"
#include "tool/check/settings.h"
#include "tool/check/statistics.h"

namespace {

// Only a count of 1 takes the singular, so none reads as "0 problems".
std::string countedText(std::size_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string nodeListText(const std::vector<int>& nodes) {
  return fmt::format("{}", fmt::join(nodes, ", "));
}

// What ZALTO.BRD says, named once so that every finding after it reads
// in its light.
void addBoardFinding(const CheckOptions& options, std::vector<Finding>& findings) {
  // Without a board file there is nothing to announce, yet options.board is still read by the
  // checks that follow.
  if (!options.boardFile) return;
  const BoardSettings& board = options.board;
  std::string text = board.handover == Handover::doorSys
                         ? "the host hands over the caller in WCWORK/NODEn/DOOR.SYS"
                         : fmt::format(
                               "the host hands over the caller in a drop file of its own, {} after "
                               "each door",
                               board.dropFiles == DropFiles::deleted ? "deleted" : "kept");
  if (board.nodes) {
    text += fmt::format(", on nodes {} to {}", board.nodes->first, board.nodes->last);
  }
  text += board.callerName == Door32Name::handle ? "; DOOR32.SYS gives the handle (line 7)"
                                                 : "; DOOR32.SYS gives the real name (line 6)";
  findings.push_back(Finding{Severity::good, kBoardFileName, text, 0, ""});
}

// A drop file the host deletes after each door is there only while a door
// runs: between doors its absence is as it should be.
bool deletedBetweenDoors(ToolPlatform& platform, const CheckOptions& options,
                         std::vector<Finding>& findings) {
  // Returns true only when absence has been accepted and reported as good; the caller then skips
  // checkNamedDropFile, which would otherwise judge the same file. On a board that keeps its drop
  // files the full check applies.
  if (options.board.dropFiles != DropFiles::deleted) return false;
  const NameTrace trace = platform.files.traceName(options.caller.dropFile);
  // A refused link is not plain absence, so it is left to the full check even though the file may
  // not be found.
  if (trace.exists || !trace.refusedLink.empty()) return false;
  findings.push_back(Finding{
      Severity::good, "drop file",
      fmt::format("{} is not there between doors, as the host deletes it after each "
                  "(ZALTO.BRD: drop-files = deleted); the journal tells how the launches went",
                  utf8FromCp437(options.caller.dropFile)),
      0, ""});
  return true;
}

// Each check appends to the same findings, so the order of the calls is the order in which the
// operator reads them. The result is filled in place, so what was found survives if a later check
// throws.
void checkEverything(ToolPlatform& platform, const CheckOptions& options, CheckResult& result) {
  const CallerSource& caller = options.caller;
  const bool dropFileBoard = options.board.handover == Handover::dropFile;
  result.dropFileBoard = dropFileBoard;
  addBoardFinding(options, result.findings);
  const std::optional<Settings> settings = checkSettings(platform, result.findings);
  // The display directory and the nodes are checked only once the settings were read and the
  // host's root passed; the && keeps checkHostRoot from running without settings.
  if (settings && checkHostRoot(platform, *settings, result.findings)) {
    checkDisplayDirectory(platform, *settings, result.findings);
    // Nodes are checked here only when the caller comes from them. With a named drop file, or a
    // host that writes its own, result.nodes stays empty at this point.
    if (caller.dropFile.empty() && !dropFileBoard)
      result.nodes = checkNodes(platform, *settings, options.nodes, result.findings);
  }
  if (!caller.dropFile.empty()) {
    result.dropFile = utf8FromCp437(caller.dropFile);
    if (!deletedBetweenDoors(platform, options, result.findings)) {
      checkNamedDropFile(platform, caller, result.findings);
    }
  }
  // Both inputs may be absent: the settings are passed as an optional, and the menu check receives
  // whatever statistics this returns.
  const std::optional<StoredStatistics> stored =
      checkStatistics(platform, settings, result.findings);
  if (settings) checkMenuRows(*settings, stored, result.findings);
  // The journal is checked on every kind of board, but the nodes it judged count as the result's
  // nodes only on a drop-file board with no drop file named.
  const std::vector<int> judged =
      checkJournal(platform, result.findings, LaunchJudgement{dropFileBoard, options.nodes});
  if (dropFileBoard && caller.dropFile.empty()) result.nodes = judged;
  checkLockFile(platform, result.findings);
  checkSharedMounts(platform, settings, result.findings);
}

}  // namespace

// Only an oversized file is turned into a finding here; other exceptions pass to the caller. It
// counts as a problem, so the summary cannot promise a successful launch after a check that
// stopped early.
CheckResult checkSetUp(ToolPlatform& platform, const CheckOptions& options) {
  CheckResult result;
  try {
    checkEverything(platform, options, result);
  } catch (const OversizedFile& oversized) {
    // What follows would read the file, or rest on it.
    result.findings.push_back(Finding{Severity::problem, oversized.name,
                                      oversized.text + "; not read, and the check stops here", 0,
                                      "Put back a copy of the file as the programs or the host "
                                      "wrote it"});
  }
  return result;
}

// The cases go from strongest to weakest and their order matters. Any problem decides the verdict,
// while warnings are only counted: no problems and 2 warnings on nodes 1 and 3 gives "0 problems,
// 2 warnings: a launch on node 1, 3 would succeed".
std::string checkSummary(const CheckResult& result) {
  const std::size_t problems = countOf(result.findings, Severity::problem);
  const std::size_t warnings = countOf(result.findings, Severity::warning);
  const std::string counts = countedText(problems, "problem", "problems") + ", " +
                             countedText(warnings, "warning", "warnings");
  if (problems > 0) return counts + ": a launch would fail; see the problems above";
  // Comes before the cases about nodes because a named drop file leaves result.nodes empty, even
  // on a drop-file board.
  if (!result.dropFile.empty()) {
    return counts + ": a launch reading its caller from " + result.dropFile + " would succeed";
  }
  if (result.dropFileBoard) {
    // No judged node means the journal offers no evidence either way, so the text claims only that
    // the board is set.
    if (result.nodes.empty()) {
      return counts + ": the board is set for launches; no node's launch is journalled to judge";
    }
    return counts + ": a launch on node " + nodeListText(result.nodes) +
           " would succeed, as far as the journal tells";
  }
  return counts + ": a launch on node " + nodeListText(result.nodes) + " would succeed";
}

// Absent values become null, not 0 or an empty string: a finding without a failure number, and the
// drop file when none was named. Dumping with the replace handler matters because the default one
// throws on invalid UTF-8, which would lose the whole report over one odd name.
std::string checkJson(const CheckResult& result) {
  // Made an array explicitly, since a default json value is null and a check without findings
  // should give [].
  nlohmann::json findings = nlohmann::json::array();
  for (const Finding& finding : result.findings) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object; an
    // element of another shape would turn the whole list into an array.
    findings.push_back(nlohmann::json{
        {"severity", severityWord(finding.severity)},
        {"subject", finding.subject},
        {"text", finding.text},
        {"failure", finding.failure == 0 ? nlohmann::json() : nlohmann::json(finding.failure)},
        {"advice", finding.advice}});
  }
  nlohmann::json checked = {{"findings", findings},
                            {"problems", countOf(result.findings, Severity::problem)},
                            {"warnings", countOf(result.findings, Severity::warning)},
                            {"nodes", result.nodes}};
  // With --drop-file, the drop file checked in the nodes' place.
  checked["drop_file"] =
      result.dropFile.empty() ? nlohmann::json() : nlohmann::json(result.dropFile);
  // Texts the tool made from code page 437 are UTF-8; anything else is
  // shown, not refused.
  return withControlsEscaped(
             checked.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) +
         "\n";
}
