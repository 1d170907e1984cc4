#include "tool/checks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "tool/hostcheck.h"
#include "tool/journalcheck.h"
#include "tool/jsonvalues.h"
#include "tool/menucheck.h"
#include "tool/mountcheck.h"
#include "tool/nodecheck.h"
#include "tool/settingscheck.h"
#include "tool/statisticscheck.h"
#include "tool/systemfiles.h"

namespace {

std::string countedText(std::size_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string nodeListText(const std::vector<int>& nodes) {
  return fmt::format("{}", fmt::join(nodes, ", "));
}

void checkEverything(ToolPlatform& platform, const CheckOptions& options, CheckResult& result) {
  const CallerSource& caller = options.caller;
  const std::optional<Settings> settings = checkSettings(platform, result.findings);
  if (settings && checkHostRoot(platform, *settings, result.findings)) {
    checkDisplayDirectory(platform, *settings, result.findings);
    if (caller.dropFile.empty())
      result.nodes = checkNodes(platform, *settings, options.nodes, result.findings);
  }
  if (!caller.dropFile.empty()) {
    result.dropFile = utf8FromCp437(caller.dropFile);
    checkNamedDropFile(platform, caller, result.findings);
  }
  const std::optional<StoredStatistics> stored =
      checkStatistics(platform, settings, result.findings);
  if (settings) checkMenuRows(*settings, stored, result.findings);
  checkJournal(platform, result.findings);
  checkLockFile(platform, result.findings);
  checkSharedMounts(platform, settings, result.findings);
}

}  // namespace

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

std::string checkSummary(const CheckResult& result) {
  const std::size_t problems = countOf(result.findings, Severity::problem);
  const std::size_t warnings = countOf(result.findings, Severity::warning);
  const std::string counts = countedText(problems, "problem", "problems") + ", " +
                             countedText(warnings, "warning", "warnings");
  if (problems > 0) return counts + ": a launch would fail; see the problems above";
  if (!result.dropFile.empty()) {
    return counts + ": a launch reading its caller from " + result.dropFile + " would succeed";
  }
  return counts + ": a launch on node " + nodeListText(result.nodes) + " would succeed";
}

std::string checkJson(const CheckResult& result) {
  nlohmann::json findings = nlohmann::json::array();
  for (const Finding& finding : result.findings) {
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
