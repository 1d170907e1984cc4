/*
 * Checks ahead of a launch that the caller's name can be read from the drop file, either in the
 * node folders under WCWORK or in one file named with --drop-file. For the nodes, the folders on
 * disk are turned into node numbers, joined with the range the operator named, and each node's
 * DOOR.SYS is examined. Both ways run the programs' own readers inside runCaptured and turn the
 * status into a finding, so the reading rules are not repeated here. The steps go from reaching
 * the file to reading the name, and a failure ends the check of that file, because later steps
 * rest on earlier ones.
 */
#include "tool/check/nodes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/commandline.h"
#include "common/cp437.h"
#include "common/dropfile.h"
#include "common/failures.h"
#include "common/linefile.h"
#include "common/statistics.h"
#include "tool/base/owners.h"
#include "tool/base/systemfiles.h"
#include "tool/check/nametrace.h"

namespace {

const std::string kNodesSubject = "WCWORK";
const Text kNodeFolders = "\\WCWORK";
const std::string kNodePrefix = "NODE";
// The host's node field is two characters: no node beyond it is reached.
constexpr int kLargestNode = 99;
// Fills the door number's place on the command line; only the node is taken from the result.
const Text kAnyDoor = "1";
// Where the recorder reads the caller's name: the second group of its
// failure location is the step (common/recording.cpp).
constexpr const char* kCallerNameLocation = "0001:0003";
// Shown in place of an empty caller's name.
const std::string kDefaultUserShown = kDefaultUser;
// The recorder keeps the DOS rule, CR LF; not every host can be set to
// write it for a program run on Linux, and zalto launch reads LF as well.
const std::string kNodeLineEndAdvice =
    "Have the host write DOOR.SYS with DOS line ends (CR LF), as hosts do for a DOS program; "
    "for a host that writes LF alone, start the door through zalto launch --drop-file, which "
    "reads either";

// A directory of WCWORK whose name is NODE in any letter case and then digits. `entry` is the name
// as it stands on disk, and `digits` is never empty and may have leading zeros.
struct NodeFolder {
  std::string entry;
  std::string digits;
};

std::vector<NodeFolder> nodeFoldersIn(const std::string& directory) {
  std::vector<NodeFolder> folders;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
    const std::string entry = item.path().filename().string();
    // A folder called just NODE is left out here, so that nodeReaching always has a digit to
    // convert.
    if (entry.size() <= kNodePrefix.size()) continue;
    if (upperCased(entry.substr(0, kNodePrefix.size())) != kNodePrefix) continue;
    const std::string digits = entry.substr(kNodePrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code notDirectory;
    // A symbolic link to a directory counts as one; an entry that cannot be looked at does not.
    if (!std::filesystem::is_directory(item.path(), notDirectory)) continue;
    folders.push_back(NodeFolder{entry, digits});
  }
  // The file system lists entries in no set order. Sorting by text puts NODE10 before NODE2, which
  // affects only the order of the warnings, as the node numbers go through a set later.
  std::sort(folders.begin(), folders.end(),
            [](const NodeFolder& a, const NodeFolder& b) { return a.entry < b.entry; });
  return folders;
}

// The node a folder belongs to, when a node field of the host reaches it:
// the recorder names the folder by the number without leading zeros.
std::optional<int> nodeReaching(const NodeFolder& folder) {
  // "7" gives 7 and "0" gives 0, while "07" and "100" give none. The length test also keeps the
  // conversion below from overflowing on a long row of digits.
  if (folder.digits.size() > 2 || (folder.digits.size() > 1 && folder.digits.front() == '0')) {
    return std::nullopt;
  }
  const int node = std::stoi(folder.digits);
  if (node > kLargestNode) return std::nullopt;
  return node;
}

// Two characters, as the host passes it: node 3 becomes "03".
std::string nodeFieldOf(int node) { return fmt::format("{:02}", node); }

// The node folders' directory, WCWORK under the host root, on the disk.
std::string folderPathOf(Files& files, const Settings& settings) {
  return files.traceName(concat(settings.hostRoot, kNodeFolders)).path;
}

// A node folder the host writes DOOR.SYS in, made for the user who runs
// the programs.
std::string nodeFolderMaking(Files& files, const Settings& settings, const std::string& nodeText) {
  // The command names as owner whoever owns the working directory, so that a new node folder
  // matches the statistics folder.
  return folderMakingCommand(folderPathOf(files, settings) + "/NODE" + nodeText,
                             ownerOf(workingDirectoryOf(files)));
}

// `nodeText` is the node as the command line reader returns it, which also completes the folder
// name NODE in the messages; `name` is the full name the programs open, in their own character
// set.
struct NodeDropFile {
  Text nodeText;
  Text name;
};

// The drop file of the node as the recorder's own command line reader
// names it from the node field.
NodeDropFile dropFileOfNode(ToolPlatform& platform, const Settings& settings, int node) {
  // For node 3 the tail is "03 1". It replaces the platform's command tail and stays set after the
  // call, so code that needs another tail must set it itself.
  platform.console.commandTail = nodeFieldOf(node) + " " + kAnyDoor;
  NodeDropFile dropFile;
  runCaptured(platform, [&] { dropFile.nodeText = readCommandLine(platform.console).nodeText; });
  dropFile.name = dropFileName(settings.hostRoot, dropFile.nodeText);
  return dropFile;
}

std::string callerText(ToolPlatform& platform, const Text& dropFile, const Text& caller) {
  if (caller.empty()) {
    return fmt::format("line {} is empty, so the menus show {} as the last caller", kCallerNameLine,
                       kDefaultUserShown);
  }
  std::string text = "the menus will show the caller as \"" + utf8FromCp437(caller) + "\"";
  Text line;
  // `caller` has already been cut and cleaned, so the line is read again as it stands in the file.
  // The operator sees the original only when the two differ.
  runCaptured(platform, [&] { line = readCallerLine(platform.files, dropFile); });
  if (line != caller) {
    text += fmt::format(
        " (line {} is \"{}\": cut to {} characters, control characters and @ made blanks)",
        kCallerNameLine, utf8FromCp437(line), kCallerNameLength);
  }
  return text;
}

// "ZALTOM 03 <door number> ends at 0001:0003".
std::string launchEndText(int node) {
  return fmt::format("ZALTOM {} <door number> ends at {}", nodeFieldOf(node), kCallerNameLocation);
}

// Adds the findings on the drop file; whether a launch can read it. A node
// the operator named (--nodes) must have its folder and its drop file.
void checkDropFile(ToolPlatform& platform, const Settings& settings, int node, bool named,
                   bool found, std::vector<Finding>& findings) {
  // `found` says that the folder scan saw this node, and `named` that the operator's range
  // includes it. The first separates a missing folder from one the name walk cannot settle on; the
  // second turns a missing DOOR.SYS from a warning into a problem.
  const std::string subject = fmt::format("node {}", node);
  const NodeDropFile dropFile = dropFileOfNode(platform, settings, node);
  const NameTrace trace = platform.files.traceName(dropFile.name);
  const std::string path = trace.path;
  // Added before anything can fail, so the operator sees how the node is started whatever the
  // checks below find.
  findings.push_back(Finding{Severity::note, subject,
                             fmt::format("the host starts the recorder in {} as: ZALTOM {} "
                                         "<door number>",
                                         workingDirectoryOf(platform.files), nodeFieldOf(node)),
                             0, ""});
  // Handled before the read, because a failed read would give only a status, while the trace knows
  // which link was refused and why.
  if (!trace.refusedLink.empty()) {
    findings.push_back(refusedLinkFinding(subject, utf8FromCp437(dropFile.name), trace));
    return;
  }
  std::string bytes;
  // Reads the whole file through the platform's file services, so the name is resolved as in a
  // launch. The bytes serve the line end checks below.
  const RunOutcome raw =
      runCaptured(platform, [&] { bytes = readFileBytes(platform.files, dropFile.name); });
  // Only a node from the operator's range can come here without a folder; nodes from the scan have
  // `found` set.
  if (raw.status == static_cast<int>(Failure::pathNotFound) && !found) {
    findings.push_back(Finding{
        Severity::problem, subject,
        fmt::format("there is no folder NODE{} in {}: {}, where it reads the caller's name",
                    utf8FromCp437(dropFile.nodeText), folderPathOf(platform.files, settings),
                    launchEndText(node)),
        raw.status,
        fmt::format("Create it for the host to write DOOR.SYS in, as the statistics folder is "
                    "made ({}), or leave node {} out of --nodes",
                    nodeFolderMaking(platform.files, settings, utf8FromCp437(dropFile.nodeText)),
                    node)});
    return;
  }
  // The folder is there but the file is not. This is normal on a node no caller has used yet,
  // hence only a warning unless the node was named.
  if (raw.status == static_cast<int>(Failure::fileNotFound)) {
    findings.push_back(Finding{
        named ? Severity::problem : Severity::warning, subject,
        "no DOOR.SYS yet: without one " + launchEndText(node), raw.status,
        "The host writes it before it starts ZALTOM; check again once a caller has used the "
        "node"});
    return;
  }
  // The scan saw a folder, yet the name leads to none. With Node3 and node3 side by side the scan
  // counts both as node 3, but the walk finds two candidates and takes neither.
  if (raw.status == static_cast<int>(Failure::pathNotFound)) {
    findings.push_back(Finding{
        Severity::problem, subject,
        "the recorder finds no folder NODE" + utf8FromCp437(dropFile.nodeText) +
            " in WCWORK; every launch on this node fails",
        raw.status, "Keep one folder of that name: two that differ in letter case find none"});
    return;
  }
  // Whatever else stops the read, such as missing permission.
  if (raw.status != 0) {
    findings.push_back(Finding{Severity::problem, subject,
                               path + " cannot be read; every launch on this node fails",
                               raw.status, "Let the user who runs the programs read it"});
    return;
  }
  const LineEnds ends = lineEndsOf(bytes);
  // Must come before the caller's name is read: such a file is a single line to the recorder, and
  // that read would blame too few lines instead of the line ends. The status is filled in by hand,
  // as the raw read succeeded.
  if (hasOnlyLinuxLineEnds(ends)) {
    findings.push_back(Finding{
        Severity::problem, subject,
        "every line of DOOR.SYS ends with LF alone (Linux line ends), so it reads as one line "
        "and every launch on this node fails",
        static_cast<int>(Failure::inputPastEndOfFile), kNodeLineEndAdvice});
    return;
  }
  Text caller;
  const RunOutcome read = runCaptured(platform, [&] {
    caller = readCallerName(platform.files, settings.hostRoot, dropFile.nodeText);
  });
  // The file itself was readable a moment ago, so a failure here is put down to the file ending
  // before the caller's line.
  if (read.status != 0) {
    findings.push_back(
        Finding{Severity::problem, subject,
                fmt::format("{} holds fewer than {} lines (line {} is the caller's name); every "
                            "launch on this node fails",
                            path, kCallerNameLine, kCallerNameLine),
                read.status, "Lines 1 to 9 may hold anything, but they must be there"});
    return;
  }
  // Some lines end properly and the name could be read, so this is a warning and the good finding
  // still follows. A joined pair of lines shifts the count, so the name shown may come from
  // another line than the host meant.
  if (ends.bareLineFeeds > 0) {
    findings.push_back(
        Finding{Severity::warning, subject,
                fmt::format("line {} of DOOR.SYS ends with LF alone: the recorder reads it and the "
                            "next line as one",
                            ends.firstBareLineFeedLine),
                0, kNodeLineEndAdvice});
  }
  findings.push_back(Finding{Severity::good, subject,
                             "DOOR.SYS is readable; " + callerText(platform, dropFile.name, caller),
                             0, ""});
}

// Node numbers between the lowest and the highest found that have no
// folder: a host with nodes 1, 2 and 4 has a node 3 too, most often.
void addGapFinding(ToolPlatform& platform, const Settings& settings, const std::set<int>& nodes,
                   std::vector<Finding>& findings) {
  // The lowest and highest node are read from the ends of the set below, which needs at least one
  // element.
  if (nodes.empty()) return;
  std::vector<int> missing;
  // The highest node has a folder, so the loop can stop before it. A single node leaves nothing to
  // look at.
  for (int node = *nodes.begin(); node < *nodes.rbegin(); ++node) {
    if (nodes.count(node) == 0) missing.push_back(node);
  }
  if (missing.empty()) return;
  // All missing nodes are listed, but the launch's end and the folder command are spelled out for
  // the first alone: with 3 and 5 missing, both examples use 3.
  const int first = missing.front();
  findings.push_back(
      Finding{Severity::warning, kNodesSubject,
              fmt::format("the node folders skip {} {}: if the host has {}, {}, where it reads the "
                          "caller's name",
                          missing.size() == 1 ? "node" : "nodes", fmt::join(missing, ", "),
                          missing.size() == 1 ? "it" : "them", launchEndText(first)),
              static_cast<int>(Failure::pathNotFound),
              fmt::format("Create the folder of each such node as the statistics folder is made "
                          "({}); name the board's nodes with --nodes (--nodes {}) to have each "
                          "checked",
                          nodeFolderMaking(platform.files, settings, std::to_string(first)),
                          *nodes.rbegin())});
}

}  // namespace

// Returns the nodes that have a folder the host can reach, in ascending order, whether or not
// their drop files passed. Named nodes without a folder are checked but not returned. The result
// is empty when WCWORK is missing or behind a refused link.
std::vector<int> checkNodes(ToolPlatform& platform, const Settings& settings,
                            const std::optional<NodeRange>& named, std::vector<Finding>& findings) {
  const NameTrace folders = platform.files.traceName(concat(settings.hostRoot, kNodeFolders));
  if (!folders.refusedLink.empty()) {
    findings.push_back(refusedLinkFinding(
        kNodesSubject, utf8FromCp437(concat(settings.hostRoot, kNodeFolders)), folders));
    return {};
  }
  // True for a missing WCWORK and also for a plain file of that name.
  if (!folders.isDirectory) {
    findings.push_back(Finding{Severity::problem, kNodesSubject,
                               "no WCWORK directory under the host root, where the host keeps "
                               "its node folders; every launch fails",
                               static_cast<int>(Failure::pathNotFound),
                               "Check the host root on line 2 of ZALTOM.CFG"});
    return {};
  }
  // The set puts the nodes in numeric order and merges folders that differ only in letter case, so
  // each node is checked once.
  std::set<int> nodes;
  for (const NodeFolder& folder : nodeFoldersIn(folders.path)) {
    const std::optional<int> node = nodeReaching(folder);
    if (node) {
      nodes.insert(*node);
      continue;
    }
    // The folder is reported but its node is not added, so its DOOR.SYS is not looked at.
    findings.push_back(Finding{
        Severity::warning, kNodesSubject,
        fmt::format("{} is reached by no node: the host's node field, two characters, names "
                    "NODE0 to NODE99 without leading zeros",
                    (std::filesystem::path(folders.path) / folder.entry).string()),
        0, "Rename it, for instance NODE07 to NODE7"});
  }
  // There is no return here: with --nodes, each named node still gets its own finding with the
  // command that makes its folder. Without it, the steps below have nothing to go through.
  if (nodes.empty()) {
    findings.push_back(Finding{Severity::problem, kNodesSubject,
                               folders.path + " holds no node folder NODE1, NODE2, ...; every "
                                              "launch fails",
                               static_cast<int>(Failure::pathNotFound),
                               "Check the host root on line 2 of ZALTOM.CFG"});
  }
  // Without a range the folders are the only evidence of which nodes exist, so gaps are guessed
  // from the numbering. With one, a missing folder inside the range is reported by checkDropFile
  // instead.
  if (!named) {
    addGapFinding(platform, settings, nodes, findings);
    for (const int node : nodes) checkDropFile(platform, settings, node, false, true, findings);
    return {nodes.begin(), nodes.end()};
  }
  // Folders 1, 2 and 5 with --nodes 1-3 give 1, 2, 3 and 5: node 3 is reported as having no
  // folder, and node 5 gets a note and is checked all the same.
  std::set<int> checked = nodes;
  for (int node = named->first; node <= named->last; ++node) checked.insert(node);
  for (const int node : checked) {
    const bool isNamed = node >= named->first && node <= named->last;
    if (!isNamed) {
      findings.push_back(Finding{
          Severity::note, fmt::format("node {}", node),
          fmt::format("has a folder, but is not among --nodes {}-{}", named->first, named->last), 0,
          ""});
    }
    // `found` is asked of `nodes`, since `checked` also holds the named numbers that have no
    // folder.
    checkDropFile(platform, settings, node, isNamed, nodes.count(node) != 0, findings);
  }
  return {nodes.begin(), nodes.end()};
}

namespace {

const std::string kNamedDropFileSubject = "drop file";

std::string formatWord(DropFormat format) {
  return format == DropFormat::door32 ? "door32" : "door-sys";
}

// The fewest lines a launch reads of the layout.
int linesRead(DropFormat format) {
  // Used in the messages alone; the readers themselves decide when a file is too short.
  return format == DropFormat::door32 ? kDoor32HandleLine : kCallerNameLine;
}

// Shared by the two reasons in which the first line and the rest of the file disagree and the
// file's name settled the layout.
const std::string kNotWholeDoor32 =
    "line 1 is a connection type 0 to 2, but the file is not the 11 lines of a DOOR32.SYS with "
    "a number on line 11";

// Why the file is read in its layout, after "read as a ... drop file".
std::string layoutReasonText(LayoutReason reason) {
  switch (reason) {
    case LayoutReason::formatNamed:
      return "as --drop-format said";
    case LayoutReason::door32Content:
      return "by its content (11 lines, line 1 a connection type 0 to 2, line 11 a number)";
    case LayoutReason::doorSysContent:
      return "by its content (line 1 is no connection type 0 to 2, as a DOOR32.SYS begins with)";
    case LayoutReason::door32Name:
      return "by its name, DOOR32.SYS (" + kNotWholeDoor32 + ")";
    case LayoutReason::doorSysOtherName:
      return "as its name is not DOOR32.SYS (" + kNotWholeDoor32 + ")";
  }
  return "";
}

// True when the name decided rather than the content or the operator, which is when a warning is
// due.
bool layoutIsUnsure(LayoutReason reason) {
  return reason == LayoutReason::door32Name || reason == LayoutReason::doorSysOtherName;
}

// The line ends a launch tells apart in the file: 00h is dropped first and
// 1Ah ends the data, as the reader has it.
struct DropFileLineEnds {
  // Each flag says that this kind occurs at least once, not how often, so more than one set flag
  // means mixed line ends.
  bool carriageReturnLineFeed = false;
  bool lineFeed = false;
  bool carriageReturn = false;
};

DropFileLineEnds dropFileLineEndsOf(const std::string& bytes) {
  std::string data;
  // Stripping is done first and pairing afterwards, so a CR and an LF with 00h between them still
  // count as one CR LF.
  for (const char byte : bytes) {
    if (byte == '\x1A') break;
    if (byte != '\0') data.push_back(byte);
  }
  DropFileLineEnds ends;
  for (std::size_t at = 0; at < data.size(); ++at) {
    if (data[at] == '\n') {
      ends.lineFeed = true;
    } else if (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n') {
      ends.carriageReturnLineFeed = true;
      // Steps over the LF of the pair, which would otherwise be counted as an LF alone on the next
      // round. "a CR LF b LF c CR" sets all three flags, as a CR that ends the data has no LF
      // behind it.
      ++at;
    } else if (data[at] == '\r') {
      ends.carriageReturn = true;
    }
  }
  return ends;
}

// "CR LF line ends", "LF line ends", "mixed line ends (CR LF, LF)".
std::string lineEndsText(const DropFileLineEnds& ends) {
  std::vector<std::string> kinds;
  if (ends.carriageReturnLineFeed) kinds.emplace_back("CR LF");
  if (ends.lineFeed) kinds.emplace_back("LF");
  if (ends.carriageReturn) kinds.emplace_back("CR");
  // An empty file, or a single line that is never ended.
  if (kinds.empty()) return "no line end";
  if (kinds.size() == 1) return kinds.front() + " line ends";
  return fmt::format("mixed line ends ({})", fmt::join(kinds, ", "));
}

// "door32 drop file by its content (...), with LF line ends".
std::string readAsText(const DropLayout& layout, const DropFileLineEnds& ends) {
  return fmt::format("{} drop file {}, with {}", formatWord(layout.format),
                     layoutReasonText(layout.reason), lineEndsText(ends));
}

// Which line named the caller, in the operator's words, and why when it
// is not the line the board keeps.
std::string callerLineText(const DropFileCaller& caller, Door32Name kept) {
  // The line number alone picks the wording, without a look at the layout. This works as long as
  // the caller's line in a DOOR.SYS is neither of the two DOOR32 name lines. When the line used is
  // not the one the board prefers, the text adds that the preferred one was empty.
  if (caller.lineNumber == kDoor32HandleLine) {
    return fmt::format("line {}, the handle{}", kDoor32HandleLine,
                       kept == Door32Name::handle ? "" : " (the real name is empty)");
  }
  if (caller.lineNumber == kDoor32RealNameLine) {
    return fmt::format("line {}, the real name{}", kDoor32RealNameLine,
                       kept == Door32Name::realName ? "" : " (the handle is empty)");
  }
  return fmt::format("line {}", caller.lineNumber);
}

std::string namedCallerText(const DropFileCaller& caller, Door32Name kept) {
  // `caller.line` is the line as read, so the name the menus show is worked out here and no second
  // read is needed to compare them.
  const Text shown = shownCallerName(caller.line);
  if (shown.empty()) {
    return fmt::format("{} is empty, so the menus show {} as the last caller",
                       callerLineText(caller, kept), kDefaultUserShown);
  }
  std::string text = "the menus will show the caller as \"" + utf8FromCp437(shown) + "\", from " +
                     callerLineText(caller, kept);
  // Mentions the original only when cutting or cleaning changed it.
  if (caller.line != shown) {
    text += fmt::format(" (\"{}\" cut to {} characters, control characters and @ made blanks)",
                        utf8FromCp437(caller.line), kCallerNameLength);
  }
  return text;
}

// A file that begins as a DOOR32.SYS but is not one whole: its layout is
// the name's guess, which the operator may settle for good.
void addUnsureLayoutFinding(const std::string& path, const DropLayout& layout,
                            std::vector<Finding>& findings) {
  // Adds a warning and no more: the file can still be read, and the good finding follows.
  if (!layoutIsUnsure(layout.reason)) return;
  findings.push_back(Finding{
      Severity::warning, kNamedDropFileSubject,
      fmt::format("{} begins as a DOOR32.SYS does but is not one whole, so a launch reads it as "
                  "a {} drop file {}",
                  path, formatWord(layout.format),
                  layout.reason == LayoutReason::door32Name ? "by its name"
                                                            : "as its name is not DOOR32.SYS"),
      0,
      "Name the layout the host writes with --drop-format, on the launch's command line as "
      "well"});
}

}  // namespace

// Goes through the refused link, the size, the raw read, the layout and the caller's line in that
// order, and returns after the first failure with one finding. A file that passes gets a good
// finding, after a warning if its layout was settled by its name.
void checkNamedDropFile(ToolPlatform& platform, const CallerSource& caller,
                        std::vector<Finding>& findings) {
  // For the messages only; the file calls go on using `caller.dropFile` in the programs' own
  // character set.
  const std::string path = utf8FromCp437(caller.dropFile);
  const std::string subject = kNamedDropFileSubject;
  const std::string notCounted = "a launch with --drop-file " + path + " is not counted";
  const NameTrace trace = platform.files.traceName(caller.dropFile);
  if (!trace.refusedLink.empty()) {
    findings.push_back(refusedLinkFinding(subject, path, trace));
    return;
  }
  std::string bytes;
  RunOutcome raw;
  try {
    raw = runCaptured(platform, [&] {
      // Comes before the read, so an oversized file is turned away without being loaded. This
      // refusal is caught below as an exception with its own text, unlike the other failures,
      // which come back as a status.
      refuseOversizedDropFile(platform.files, caller.dropFile);
      bytes = readFileBytes(platform.files, caller.dropFile);
    });
  } catch (const OversizedFile& oversized) {
    findings.push_back(Finding{Severity::problem, subject,
                               path + ": " + oversized.text + "; not read, and " + notCounted, 0,
                               "Point --drop-file at the drop file the host writes"});
    return;
  }
  // A missing file and a missing folder get the same answer, since the operator gave the whole
  // path and has to check it either way.
  if (raw.status == static_cast<int>(Failure::fileNotFound) ||
      raw.status == static_cast<int>(Failure::pathNotFound)) {
    findings.push_back(Finding{Severity::problem, subject, path + " is not there: " + notCounted,
                               raw.status,
                               "Check the path once the host has written the file for a caller"});
    return;
  }
  // The name exists but does not open as a file, for instance a directory or a file this user may
  // not read.
  if (raw.status != 0) {
    findings.push_back(Finding{Severity::problem, subject,
                               path + " cannot be read as a file: " + notCounted, raw.status,
                               "Name the regular file the host writes, readable by the user who "
                               "runs zalto"});
    return;
  }
  // Only described in the findings. LF alone is no problem here as it is for the recorder, because
  // zalto launch reads either kind.
  const DropFileLineEnds ends = dropFileLineEndsOf(bytes);
  DropLayout layout;
  // Found on its own before the caller's line is read, so that a failure of that read can still
  // say which layout was expected and how many lines it needs.
  const RunOutcome layoutRead = runCaptured(
      platform, [&] { layout = readDropLayout(platform.files, caller.dropFile, caller.format); });
  if (layoutRead.status != 0) {
    findings.push_back(
        Finding{Severity::problem, subject,
                fmt::format("{} cannot be read to tell its layout: {}", path, notCounted),
                layoutRead.status, "Put back the drop file as the host wrote it"});
    return;
  }
  DropFileCaller line;
  const RunOutcome read = runCaptured(platform, [&] {
    line = readCallerLineOf(platform.files, caller.dropFile, caller.format, caller.door32Name);
  });
  // The file ended before the line with the name. If the operator chose the layout, that choice is
  // the first suspect; otherwise it is more likely the wrong file or one not yet written.
  if (read.status == static_cast<int>(Failure::inputPastEndOfFile)) {
    findings.push_back(Finding{
        Severity::problem, subject,
        fmt::format("{} holds fewer than the {} lines a launch reads of a {}: {}", path,
                    linesRead(layout.format), readAsText(layout, ends), notCounted),
        read.status,
        layout.reason == LayoutReason::formatNamed
            ? "Check --drop-format against the file the host writes"
            : "Check the path against the drop file the host writes, once it has written one"});
    return;
  }
  // A read that failed in some other way, for example because the file changed since the raw read
  // above.
  if (read.status != 0) {
    findings.push_back(Finding{
        Severity::problem, subject,
        fmt::format("{} cannot be read to line {}: {}", path, linesRead(layout.format), notCounted),
        read.status, "Put back the drop file as the host wrote it"});
    return;
  }
  // Uses the layout that came back with the caller's line, so the warning and the good finding
  // describe the same read that gave the name.
  addUnsureLayoutFinding(path, line.layout, findings);
  findings.push_back(
      Finding{Severity::good, subject,
              fmt::format("{} is readable as a {}; {}", path, readAsText(line.layout, ends),
                          namedCallerText(line, caller.door32Name)),
              0, ""});
}
