/*
 * Turns the words of one command line into a run of the launch checks and writes out what they
 * found. Its options live in a std::any, and the order of calls matters: addCheckOptions puts the
 * struct there and binds the parser to it, finishCheckOptions derives values from the parsed
 * words, and runCheck reads the result. A cast before the struct is in place would throw. The exit
 * status comes from the findings alone, however they are shown.
 */
#include "tool/check/command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "common/cp437.h"
#include "tool/base/commandreads.h"
#include "tool/base/lettercase.h"
#include "tool/base/optionchecks.h"
#include "tool/base/pager.h"
#include "tool/check/checks.h"

namespace {

constexpr const char* kCheckHelp =
    "Check everything a launch needs: ZALTOM.CFG, the host root, DISP, each\n"
    "WCWORK/NODEn and its DOOR.SYS, ZALTO.STA and ZALTO.LCK; on a board whose host\n"
    "hands over a drop file of its own (zalto board --handover drop-file), each\n"
    "node's latest launch in the journal in place of the node folders. One line a finding, with\n"
    "the failure number a run would end with and what to do. Exit status 0 when a\n"
    "launch on every node found would succeed, 1 otherwise.";

struct CheckCommandOptions {
  std::string formatWord = "table";
  bool json = false;
  DropFileOptions dropFile;
  std::string nodesWord;
  std::optional<NodeRange> nodes;  // none: the nodes of ZALTO.BRD
  bool quiet = false;              // nothing written, the exit status alone
};

void addCheckOptions(CLI::App& check, std::any& options) {
  // The parser keeps references to the members bound below, so this object must stay where it is
  // in the std::any until parsing is over.
  auto& own = options.emplace<CheckCommandOptions>();
  check.add_option("--format", own.formatWord, "table (a line a finding) or json")
      ->type_name("FORMAT")
      ->check(choiceCheck({"table", "json"}));
  addDropFileOptions(check, own.dropFile,
                     "Check the drop file at PATH as zalto launch --drop-file PATH would read "
                     "it, in place of the node folders");
  check
      .add_option("--nodes", own.nodesWord,
                  "The board's nodes, N for 1 to N or A-B: a node among them without its "
                  "folder or DOOR.SYS is a problem (default: the nodes of zalto board)")
      ->type_name("NODES")
      ->check(nodeRangeCheck());
  check.add_flag("-q,--quiet", own.quiet,
                 "Write nothing: the exit status alone (0 good, 1 problems), for monitoring");
}

void finishCheckOptions(std::any& options, CommonOptions& common) {
  auto& own = std::any_cast<CheckCommandOptions&>(options);
  own.json = lowerCase(own.formatWord) == "json";
  takeDropFileWords(own.dropFile);
  // An empty word means the option was not given; nodes then stays none and runCheck falls back on
  // the board's range.
  if (!own.nodesWord.empty()) own.nodes = nodeRangeOf(own.nodesWord);
  common.quiet = own.quiet;
}

// A finding's texts may quote the files; its line shows them as every
// text read is shown, whichever check made it.
Finding visibleFinding(Finding finding) {
  finding.subject = visibleText(finding.subject, TextCode::utf8);
  finding.text = visibleText(finding.text, TextCode::utf8);
  finding.advice = visibleText(finding.advice, TextCode::utf8);
  return finding;
}

// "statistics folder: /srv/bbs/doorstat (from /etc/zalto.conf)", first,
// for a folder that neither --dir nor the current directory gave.
void noteFolderSetting(CheckResult& result, const FolderSetting& setting) {
  if (setting.namedBy.empty()) return;
  result.findings.insert(
      result.findings.begin(),
      Finding{Severity::note, "statistics folder",
              fmt::format("{} (from {})", setting.folder, setting.namedBy), 0, ""});
}

int runCheck(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const CheckCommandOptions&>(options);
  const BoardFile board = readBoardFile(run.platform);
  // Filled by position, so the order must match the fields of CheckOptions. A range from --nodes
  // wins: with 1-4 on the board and --nodes 2-3, nodes holds 2-3, while the board settings passed
  // beside it still hold 1-4.
  CheckOptions checked{own.nodes ? own.nodes : board.settings.nodes, callerSourceOf(own.dropFile),
                       board.settings, board.exists};
  checked.caller.door32Name = board.settings.callerName;
  CheckResult result = checkSetUp(run.platform, checked);
  noteFolderSetting(result, run.setting);
  // Problems alone give the failing status: three warnings and no problem still exit with 0.
  const int status = countOf(result.findings, Severity::problem) == 0 ? 0 : kFailedStatus;
  // Tested before the format, so --quiet with --format json writes nothing either; the checks have
  // run in full by then.
  if (own.quiet) return status;
  if (own.json) {
    writeOut(checkJson(result));
    return status;
  }
  const bool colours = coloursWanted(run.common.colours, STDOUT_FILENO);
  for (const Finding& finding : result.findings) {
    writeOut(findingLine(visibleFinding(finding), colours) + "\n");
  }
  writeOut(checkSummary(result) + "\n");
  return status;
}

}  // namespace

// The extern declaration in command.h gives this constant external linkage; without it, a const at
// namespace scope would be private to its own source file.
const ToolCommand kCheckCommand = {
    .name = "check",
    .under = nullptr,
    .help = kCheckHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addCheckOptions,
    .finish = finishCheckOptions,
    .run = runCheck,
};
