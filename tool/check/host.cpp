/*
 * Judges whether the host's directories would let a launch through, by following the names in the
 * settings to real paths and trying what a launch does there. The host root comes first, then the
 * display directory below it. Both checks stop at the first problem, so later steps can rely on
 * earlier ones, and a good finding is added only at the end. Trials run inside runCaptured, and a
 * status other than 0 becomes the failure number of the finding. Names from the settings are CP437
 * and are converted to UTF-8 for the texts.
 */
#include "tool/check/host.h"

#include <fmt/format.h>
#include <unistd.h>

#include "common/cp437.h"
#include "common/dropfile.h"
#include "common/failures.h"
#include "common/filenames.h"
#include "common/menufiles.h"
#include "tool/base/owners.h"
#include "tool/base/systemfiles.h"
#include "tool/check/nametrace.h"

namespace {

const std::string kHostRootSubject = "host root";
// Also the directory name in the command that checkDisplayDirectory suggests, so changing this
// text changes that command too.
const std::string kDisplaySubject = "DISP";
// The longest name under the host root a run makes: a drop file of a node
// with a two-digit number.
const Text kLongestNodeText = "99";

// An empty host root puts the host's files at the root directory.
Text hostRootName(const Settings& settings) {
  return settings.hostRoot.empty() ? "\\" : settings.hostRoot;
}

std::string hostPathOf(Files& files, const Settings& settings) {
  return files.traceName(hostRootName(settings)).path;
}

// Joins the descriptions of the traced parts into one bracketed remark: two parts described as a
// and b give " (a; b)". The leading space belongs to the result, so the caller puts none before
// it; with nothing described the result is empty.
std::string ruleText(const NameTrace& trace) {
  std::string rules;
  for (const TracedPart& part : trace.parts) {
    const std::string description = matchDescription(part);
    if (description.empty()) continue;
    rules += (rules.empty() ? " (" : "; ") + description;
  }
  return rules.empty() ? "" : rules + ")";
}

// The name rules refuse what DOS could not name, on every name a run makes
// under the host root.
bool checkHostNames(ToolPlatform& platform, const Settings& settings,
                    std::vector<Finding>& findings) {
  // Both names are tried in one captured run, so a single status answers for the two.
  const RunOutcome prepared = runCaptured(platform, [&] {
    checkName(platform.files, dropFileName(settings.hostRoot, kLongestNodeText));
    checkName(platform.files, concat(settings.hostRoot, kTextMenuName));
  });
  if (prepared.status == 0) return true;
  findings.push_back(
      Finding{Severity::problem, kHostRootSubject,
              fmt::format("\"{}\" holds a name DOS cannot have (more than one dot, more than eight "
                          "characters before a dot, one of \" + , : ; < = > [ ] |) or makes a path "
                          "longer than 129 characters; every launch fails",
                          utf8FromCp437(settings.hostRoot)),
              prepared.status, "Rename such a directory, or link the host under a short name"});
  return false;
}

}  // namespace

// Goes from the written name to what is on disk: relative path, name rules, refused link, missing
// part, not a directory. The first is a warning and lets the check go on; the others add one
// problem and return false.
bool checkHostRoot(ToolPlatform& platform, const Settings& settings,
                   std::vector<Finding>& findings) {
  const std::string written = utf8FromCp437(settings.hostRoot);
  // An empty host root is traced as a backslash, while the texts go on quoting the empty name as
  // it was written.
  const NameTrace trace = platform.files.traceName(hostRootName(settings));
  if (trace.fromWorkingDirectory) {
    findings.push_back(Finding{Severity::warning, kHostRootSubject,
                               "\"" + written +
                                   "\" is no absolute path: the programs take it "
                                   "from the statistics folder, or from / when it is empty",
                               0, "Write it as an absolute path on line 2 of ZALTOM.CFG"});
  }
  if (!checkHostNames(platform, settings, findings)) return false;
  // Asked before existence, so that a refused link gets its own finding instead of being judged by
  // the tests below.
  if (!trace.refusedLink.empty()) {
    findings.push_back(refusedLinkFinding(kHostRootSubject, written, trace));
    return false;
  }
  if (!trace.exists) {
    // There may be no missing part to name; the whole written name then takes its place. If the
    // part is wc and the directory /bbs, the text says that wc is not found in /bbs.
    const TracedPart* missing = missingPartOf(trace);
    findings.push_back(
        Finding{Severity::problem, kHostRootSubject,
                fmt::format("\"{}\" leads nowhere: {} is not found in {}; every launch fails",
                            written, missing != nullptr ? utf8FromCp437(missing->written) : written,
                            trace.directory.empty() ? "a directory above it" : trace.directory),
                static_cast<int>(Failure::pathNotFound),
                "Write the folder the host is installed in on line 2 of ZALTOM.CFG"});
    return false;
  }
  // Something is there but cannot hold the host's files; the failure number is the same as for a
  // missing path, and only the text tells the two apart.
  if (!trace.isDirectory) {
    findings.push_back(Finding{Severity::problem, kHostRootSubject,
                               fmt::format("\"{}\" leads to {}, which is no directory; every "
                                           "launch fails",
                                           written, trace.path),
                               static_cast<int>(Failure::pathNotFound),
                               "Write the folder the host is installed in on line 2"});
    return false;
  }
  findings.push_back(
      Finding{Severity::good, kHostRootSubject,
              fmt::format("\"{}\" leads to {}{}", written, trace.path, ruleText(trace)), 0, ""});
  return true;
}

// Expects a host root that checkHostRoot has accepted: a path not found is blamed on DISP here,
// without asking whether a directory above it is the one missing.
void checkDisplayDirectory(ToolPlatform& platform, const Settings& settings,
                           std::vector<Finding>& findings) {
  const Text textMenu = concat(settings.hostRoot, kTextMenuName);
  const Text ripMenu = concat(settings.hostRoot, kRipMenuName);
  // The text menu's name is traced rather than the directory's, so trace.directory is the
  // directory the menu lies in.
  const NameTrace trace = platform.files.traceName(textMenu);
  if (!trace.refusedLink.empty()) {
    findings.push_back(refusedLinkFinding(kDisplaySubject, utf8FromCp437(textMenu), trace));
    return;
  }
  // Only a missing directory is a problem here. A menu file that does not exist yet is none, as a
  // run makes it.
  if (trace.error == DosError::pathNotFound) {
    const std::string hostPath = hostPathOf(platform.files, settings);
    findings.push_back(
        Finding{Severity::problem, kDisplaySubject,
                "not found under the host root " + hostPath +
                    ": ZAINITM and every launch fail writing the menu",
                static_cast<int>(Failure::pathNotFound),
                "Create it for the user who runs the programs, as the statistics "
                "folder is: " +
                    folderMakingCommand(hostPath + "/" + kDisplaySubject,
                                        ownerOf(workingDirectoryOf(platform.files)))});
    return;
  }
  // The trial has the rights of whoever runs the check, which is why the texts name the effective
  // user; a good result for one user says nothing about another.
  const RunOutcome writable =
      runCaptured(platform, [&] { checkDirectoryTakesEntries(platform.files, textMenu); });
  if (writable.status != 0) {
    findings.push_back(Finding{
        Severity::problem, kDisplaySubject,
        fmt::format("{} may not be written by {}; every launch fails writing the menu",
                    trace.directory, userText(geteuid())),
        writable.status, "Let the user who runs the programs write it (chmod, chown, chattr)"});
    return;
  }
  // Both menus must pass before the good finding below is reached. The first that cannot be
  // replaced ends the check, so a fault in the second shows up once the first is mended. Its path
  // is traced afresh because the trace above belongs to the text menu alone.
  for (const Text& menu : {textMenu, ripMenu}) {
    const RunOutcome replaceable =
        runCaptured(platform, [&] { checkFileMayBeReplaced(platform.files, menu); });
    if (replaceable.status == 0) continue;
    findings.push_back(
        Finding{Severity::problem, kDisplaySubject,
                fmt::format("{} may not be replaced by {}; every launch fails writing the menus",
                            platform.files.traceName(menu).path, userText(geteuid())),
                replaceable.status,
                "Make it a regular file that user may write, or remove it: the next run makes it"});
    return;
  }
  findings.push_back(Finding{Severity::good, kDisplaySubject,
                             fmt::format("{} is there and {} may write the menus in it",
                                         trace.directory, userText(geteuid())),
                             0, ""});
}
