#include "tool/check/journal.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failuremap.h"
#include "common/journal.h"
#include "common/journalaccounting.h"
#include "common/statistics.h"
#include "tool/base/journalfile.h"
#include "tool/base/journaltime.h"
#include "tool/base/storedvalues.h"
#include "tool/base/systemfiles.h"

namespace {

const std::string kJournalSubject = kJournalFileName;
// The numbers of unread lines named one by one; the rest are counted.
constexpr std::size_t kLinesNamed = 5;

Finding journalFinding(Severity severity, const std::string& text, int failure = 0,
                       const std::string& advice = "") {
  return Finding{severity, kJournalSubject, text, failure, advice};
}

// Opens the journal as a launch opens it to append its line, and closes it
// again with nothing written: the failure is the one the launch would meet.
void openAsALaunchDoes(Files& files) {
  const AppendOpening opened = files.openForAppending(kJournalFileName, false);
  if (opened.error != DosError::none) {
    raiseFailure(writeOpeningFailure(opened.error, opened.existed));
  }
  const DosError closing = files.closeFile(opened.handle);
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

Finding unreadableFinding(int status) {
  return journalFinding(Severity::problem, "cannot be read", status,
                        "Let the user who runs the programs read it");
}

// The journal read and accounted; none, with a finding, when a launch
// could not append to it or it is not to be read.
std::optional<JournalFile> journalFile(ToolPlatform& platform, std::vector<Finding>& findings,
                                       const JournalViewing& viewing) {
  const RunOutcome appendable = runCaptured(platform, [&] { openAsALaunchDoes(platform.files); });
  if (appendable.status != 0) {
    findings.push_back(journalFinding(
        Severity::problem,
        "cannot be appended to (a symbolic link no run follows, no regular file, or not "
        "writable); every launch fails",
        appendable.status,
        "Make it a regular file the programs' user may write, or remove it to turn the journal "
        "off"));
    return std::nullopt;
  }
  JournalFile file;
  try {
    const RunOutcome read = readJournalFile(platform, file, viewing);
    if (read.status != 0) {
      findings.push_back(unreadableFinding(read.status));
      return std::nullopt;
    }
  } catch (const OversizedFile& oversized) {
    findings.push_back(journalFinding(
        Severity::problem, oversized.text + "; not read", 0,
        "Move it aside to keep its history and run zalto journal start for a new one, as the "
        "user who runs the programs: a journal of root's refuses every launch of another user"));
    return std::nullopt;
  }
  return file;
}

std::string lineNumbersText(const std::vector<std::size_t>& lines) {
  if (lines.size() <= kLinesNamed) return fmt::format("{}", fmt::join(lines, ", "));
  const std::vector<std::size_t> named(lines.begin(), lines.begin() + kLinesNamed);
  return fmt::format("{} and {} more", fmt::join(named, ", "), lines.size() - kLinesNamed);
}

std::string plural(std::size_t count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

void addLineFindings(const JournalScan& reading, std::vector<Finding>& findings) {
  if (!reading.tornLines.empty()) {
    findings.push_back(journalFinding(
        Severity::warning,
        fmt::format(
            "{} {} cut short by a run killed while it wrote, as the note after {} says, "
            "and {} left out: line {}",
            reading.tornLines.size(), plural(reading.tornLines.size(), "line was", "lines were"),
            plural(reading.tornLines.size(), "it", "each"),
            plural(reading.tornLines.size(), "is", "are"), lineNumbersText(reading.tornLines))));
  }
  if (reading.tornLastLine) {
    findings.push_back(journalFinding(
        Severity::warning,
        "the last line has no line end: a run was killed while it wrote it; readers leave it "
        "out and the next launch starts a fresh line"));
  }
  if (!reading.unreadLines.empty()) {
    findings.push_back(journalFinding(
        Severity::warning,
        fmt::format("{} {} cannot be read and {} left out: line {}", reading.unreadLines.size(),
                    reading.unreadLines.size() == 1 ? "line" : "lines",
                    reading.unreadLines.size() == 1 ? "is" : "are",
                    lineNumbersText(reading.unreadLines)),
        0, "Lines are added to the journal by the programs alone; do not edit it"));
  }
}

struct JournalCount {
  long long launches = 0;  // since the last reset
  bool reset = false;
};

// The launches the statistics count, every stored record's.
double countedLaunches(const StoredStatistics& stored) {
  double sum = 0;
  for (std::size_t k = 1; k < stored.size(); ++k) sum += stored[k].useCount;
  return sum;
}

std::string launchesText(long long count) {
  return fmt::format("{} {}", count, count == 1 ? "launch" : "launches");
}

void addCountFinding(const JournalCount& journal, double counted, std::vector<Finding>& findings) {
  const std::string since = journal.reset ? "since its last reset" : "(it holds no reset)";
  const long long statistics = std::llround(counted);
  const std::string comparison = fmt::format("{} {}, the statistics count {}",
                                             launchesText(journal.launches), since, statistics);
  if (journal.launches == statistics) {
    findings.push_back(journalFinding(Severity::good, comparison + ": the same"));
  } else if (journal.launches < statistics) {
    const std::string cause =
        journal.reset
            ? "the counts were changed outside the programs, or the journal was put back from "
              "an older copy"
            : "launches before the journal started";
    findings.push_back(journalFinding(Severity::warning, comparison + ": " + cause));
  } else {
    findings.push_back(journalFinding(
        Severity::warning,
        comparison +
            ": a run was stopped between its journal line and the statistics (a crash or a "
            "kill) in a line that cannot be checked, or the counts were changed outside the "
            "programs: the journal holds launches the statistics did not count",
        0,
        "Nothing to do: the statistics count what they recorded; doors started afresh lose "
        "their counts too"));
  }
}

// --- What the accounting of the journal found ------------------------------------

std::string leftOutText(const std::vector<const LeftOutLaunch*>& launches) {
  std::vector<std::string> named;
  for (std::size_t k = 0; k < launches.size() && k < kLinesNamed; ++k) {
    const LeftOutLaunch& launch = *launches[k];
    named.push_back(fmt::format("line {} (door {} on node {}, {}, {})", launch.line, launch.door,
                                launch.node, shownJournalTime(launch.time),
                                launch.cause == LeftOutCause::sameCountNext
                                    ? "the door's next launch has the same count"
                                    : "its count is above the one ZALTO.STA holds"));
  }
  std::string text = fmt::format("{}", fmt::join(named, ", "));
  if (launches.size() > kLinesNamed) {
    text += fmt::format(" and {} more", launches.size() - kLinesNamed);
  }
  return text;
}

void addLeftOutFindings(const JournalAccounting& accounting, std::vector<Finding>& findings) {
  for (const bool failedCutBack : {false, true}) {
    std::vector<const LeftOutLaunch*> launches;
    for (const LeftOutLaunch& launch : accounting.leftOut) {
      if (launch.failedCutBack == failedCutBack) launches.push_back(&launch);
    }
    if (launches.empty()) continue;
    const std::size_t count = launches.size();
    const std::string what =
        failedCutBack ? fmt::format(
                            "{} failed and could not take {} line back (the failed {} after {} "
                            "says why)",
                            plural(count, "its run", "their runs"), plural(count, "its", "their"),
                            plural(count, "line", "lines"), plural(count, "it", "each"))
                      : fmt::format("{} stopped (a crash or a kill) before ZALTO.STA took {} count",
                                    plural(count, "its run was", "their runs were"),
                                    plural(count, "its", "their"));
    findings.push_back(journalFinding(
        Severity::warning,
        fmt::format("{} {} the statistics never counted {} left out of every view: {}: {}", count,
                    plural(count, "launch", "launches"), plural(count, "is", "are"), what,
                    leftOutText(launches)),
        0,
        failedCutBack ? "Mend what made the run fail; zalto check names what a launch meets"
                      : "Nothing to do: the statistics count what they recorded"));
  }
  const std::vector<std::size_t>& resets = accounting.resetsWithoutEffect;
  if (!resets.empty()) {
    findings.push_back(journalFinding(
        Severity::warning,
        fmt::format(
            "{} {} no reset: the counts after {} go on from before {} (ZAINITM was stopped, "
            "or could not take its line back), so the views take {} as none: line {}",
            resets.size(), plural(resets.size(), "reset line is", "reset lines are"),
            plural(resets.size(), "it", "each"), plural(resets.size(), "it", "each"),
            plural(resets.size(), "it", "them"), lineNumbersText(resets)),
        0, "Run ZAINITM again to reset the counts"));
  }
}

// Why launches counted cannot be checked against the statistics, by cause.
constexpr std::array<const char*, kUnprovableCauses> kUnprovableWhy = {
    "{their} count is shown with an exponent, without all {their} digits",
    "written by an earlier build, without the door's count, or before such a line",
    "{each} the latest of its door before a reset",
    "{each} the latest of its door under a name, before its number took another",
    "{each} the latest of its door, and ZALTO.STA cannot be read",
};

void addUnprovableFindings(const JournalAccounting& accounting, std::vector<Finding>& findings) {
  for (std::size_t cause = 0; cause < kUnprovableCauses; ++cause) {
    const UnprovableLines& lines = accounting.unprovable[cause];
    if (lines.count == 0) continue;
    const bool one = lines.count == 1;
    std::string named = fmt::format("{}", fmt::join(lines.firstLines, ", "));
    if (lines.count > lines.firstLines.size()) {
      named += fmt::format(" and {} more", lines.count - lines.firstLines.size());
    }
    const std::string why =
        fmt::format(fmt::runtime(kUnprovableWhy[cause]), fmt::arg("their", one ? "its" : "their"),
                    fmt::arg("each", one ? "it is" : "each is"));
    findings.push_back(journalFinding(
        Severity::note,
        fmt::format("{} {} counted that cannot be checked against ZALTO.STA: {}: line {}",
                    lines.count, one ? "launch is" : "launches are", why, named)));
  }
}

// --- Launches that counted nothing ---------------------------------------------

// "0001:0005": the recorder's steps are the digits after the colon.
constexpr std::size_t kStepStart = 5;

// What each step of the recorder's run was doing when it failed, for a
// failure the table of causes below does not name more closely.
const std::map<std::string, std::string, std::less<>> kStepWork = {
    {"0001", "while reading the command line"},
    {"0002", "while reading ZALTOM.CFG or ZALTO.BRD"},
    {"0003", "while reading the drop file"},
    {"0004", "while taking the lock or reading ZALTO.STA"},
    {"0005", "while counting the launch"},
    {"0006", "while writing ZALTO.STA"},
};

struct KnownCause {
  int failure;
  const char* location;
  const char* cause;  // {door} stands for the door's number
};

// The failures a launch meets most, as README's table of failures names
// their causes.
const KnownCause kKnownCauses[] = {
    {9, "0001:0005", "door {door} is not in ZALTOM.CFG"},
    {53, "0001:0002", "there is no ZALTOM.CFG in the statistics folder"},
    {13, "0001:0002", "ZALTO.BRD holds a setting zalto does not take; zalto board names it"},
    {53, "0001:0003", "the drop file is not there"},
    {76, "0001:0003", "the node folder or the drop file's folder is not there"},
    {62, "0001:0003", "the drop file has too few lines"},
    {75, "0001:0003", "the drop file may not be read"},
    {53, "0001:0004", "there is no ZALTO.STA; run ZAINITM first"},
    {62, "0001:0004", "ZALTO.STA is cut short"},
};

// A node's latest launch, counted or failed.
struct NodeLaunch {
  JournalEvent event = JournalEvent::launch;
  std::size_t line = 0;
  int door = 0;
  std::string time;
  int failure = 0;
  std::string location;
  std::string caller;  // a launch's
};

std::string causeOf(const NodeLaunch& failed) {
  for (const KnownCause& known : kKnownCauses) {
    if (known.failure == failed.failure && failed.location == known.location) {
      return fmt::format(fmt::runtime(known.cause), fmt::arg("door", failed.door));
    }
  }
  const auto work = kStepWork.find(std::string_view(failed.location).substr(kStepStart));
  return work != kStepWork.end() ? work->second : "at a step of the run";
}

// What the one reading of the journal finds beside its accounting: the
// launches since the last reset, and per node its latest launch that
// counts or that failed.
struct CountedFigures {
  JournalCount count;
  std::map<int, NodeLaunch> latest;
};

// A launch line waiting for its verdict; a line of 0 marks a free place.
struct UndecidedNodeLaunch {
  int node = 0;
  NodeLaunch launch;
};

// The figures as the verdicts come: a launch line joins them once it is
// known to count, so each node's latest is the counted line with the
// highest number, and the launches after a reset not yet decided are
// counted aside until it is.
struct CheckScan {
  CountedFigures figures;
  std::size_t lastReset = 0;  // the line of the last reset that took effect
  std::optional<std::size_t> undecidedReset;
  // A reset decided at its own line, before the scan takes it.
  std::optional<std::size_t> resetTaken;
  long long sinceUndecided = 0;
  std::vector<std::vector<UndecidedNodeLaunch>> undecided;  // by door number
};

void takeNodeLaunch(std::map<int, NodeLaunch>& latest, int node, const NodeLaunch& launch) {
  NodeLaunch& entry = latest[node];
  if (launch.line > entry.line) entry = launch;
}

void fillNodeLaunch(NodeLaunch& entry, const JournalEventView& event, std::size_t line) {
  entry.event = event.event;
  entry.line = line;
  entry.door = event.door;
  entry.time.assign(event.time);
  entry.failure = event.failure;
  entry.location.assign(event.location);
  entry.caller.assign(event.caller);
}

void holdLaunch(CheckScan& scan, const JournalEventView& event, std::size_t line) {
  const auto door = static_cast<std::size_t>(event.door);
  if (door >= scan.undecided.size()) scan.undecided.resize(door + 1);
  std::vector<UndecidedNodeLaunch>& waiting = scan.undecided[door];
  auto place = std::find_if(waiting.begin(), waiting.end(),
                            [](const UndecidedNodeLaunch& held) { return held.launch.line == 0; });
  if (place == waiting.end()) place = waiting.emplace(waiting.end());
  place->node = event.node;
  fillNodeLaunch(place->launch, event, line);
}

void takeCheckEvent(CheckScan& scan, const JournalEventView& event, std::size_t line) {
  if (event.event == JournalEvent::reset) {
    if (scan.resetTaken != line) scan.undecidedReset = line;
    scan.resetTaken.reset();
  } else if (event.event == JournalEvent::launch) {
    holdLaunch(scan, event, line);
  } else if (event.event == JournalEvent::failed) {
    NodeLaunch failed;
    fillNodeLaunch(failed, event, line);
    takeNodeLaunch(scan.figures.latest, event.node, failed);
  }
}

void takeCheckVerdict(CheckScan& scan, const LaunchVerdict& verdict) {
  const auto door = static_cast<std::size_t>(verdict.door);
  if (door >= scan.undecided.size()) return;
  for (UndecidedNodeLaunch& held : scan.undecided[door]) {
    if (held.launch.line != verdict.line) continue;
    if (verdict.counted) {
      if (scan.undecidedReset && verdict.line > *scan.undecidedReset) {
        ++scan.sinceUndecided;
      } else if (verdict.line > scan.lastReset) {
        ++scan.figures.count.launches;
      }
      takeNodeLaunch(scan.figures.latest, held.node, held.launch);
    }
    held.launch.line = 0;
    return;
  }
}

void takeCheckResetVerdict(CheckScan& scan, std::size_t line, bool tookEffect) {
  if (scan.undecidedReset != line) scan.resetTaken = line;
  if (tookEffect) {
    scan.figures.count.launches = scan.sinceUndecided;
    scan.figures.count.reset = true;
    scan.lastReset = line;
  } else {
    scan.figures.count.launches += scan.sinceUndecided;
  }
  scan.sinceUndecided = 0;
  scan.undecidedReset.reset();
}

// A node whose latest launch counted nothing fails its callers' launches
// still, as far as anyone can tell: a problem until a launch on it counts.
// An earlier one that a counted launch followed was mended and is history.
void addFailedLaunchFindings(const std::map<int, NodeLaunch>& latest,
                             std::vector<Finding>& findings) {
  for (const auto& [node, entry] : latest) {
    if (entry.event != JournalEvent::failed) continue;
    findings.push_back(Finding{
        Severity::problem, fmt::format("node {}", node),
        fmt::format("the latest launch, door {} at {}, was not counted: it failed at {}, {}",
                    entry.door, shownJournalTime(entry.time), entry.location, causeOf(entry)),
        entry.failure,
        "Mend the cause (zalto check --nodes and --drop-file name what a launch meets); the "
        "node's next counted launch clears this"});
  }
}

std::vector<int> rangeNodes(const NodeRange& range) {
  std::vector<int> nodes;
  for (int node = range.first; node <= range.last; ++node) nodes.push_back(node);
  return nodes;
}

// Each node's latest launch, as far as the journal tells: counted, not yet
// made, or failed (a problem addFailedLaunchFindings names). The nodes
// judged: the board's, else those the journal names.
std::vector<int> addNodeLaunchFindings(const std::map<int, NodeLaunch>& latest,
                                       const LaunchJudgement& judgement,
                                       std::vector<Finding>& findings) {
  std::vector<int> nodes;
  if (judgement.nodes) {
    nodes = rangeNodes(*judgement.nodes);
  } else {
    for (const auto& [node, entry] : latest) nodes.push_back(node);
  }
  for (const int node : nodes) {
    const auto found = latest.find(node);
    if (found == latest.end()) {
      findings.push_back(Finding{Severity::note, fmt::format("node {}", node),
                                 "no launch in the journal yet: nothing to judge", 0, ""});
    } else if (found->second.event == JournalEvent::launch) {
      const NodeLaunch& entry = found->second;
      findings.push_back(
          Finding{Severity::good, fmt::format("node {}", node),
                  fmt::format("the latest launch, door {} at {} by {}, was counted", entry.door,
                              shownJournalTime(entry.time), entry.caller),
                  0, ""});
    }
  }
  return nodes;
}

}  // namespace

std::vector<int> checkJournal(ToolPlatform& platform, std::vector<Finding>& findings,
                              const LaunchJudgement& judgement) {
  std::vector<int> boardNodes =
      judgement.wanted && judgement.nodes ? rangeNodes(*judgement.nodes) : std::vector<int>{};
  if (!platform.files.traceName(kJournalFileName).exists) {
    if (judgement.wanted) {
      findings.push_back(journalFinding(
          Severity::warning,
          "off, so the launches cannot be judged: the board's host hands over a drop file of "
          "its own, and between doors the journal alone tells whether they counted",
          0, "Run zalto journal start as the user who runs the programs"));
    } else {
      findings.push_back(journalFinding(
          Severity::note,
          "off: no journal of launches is kept; zalto journal start, run as the user who runs "
          "the programs, turns it on"));
    }
    return boardNodes;
  }
  // The accounting and the figures in one reading.
  CheckScan scan;
  const JournalViewing viewing{
      [&scan](const JournalEventView& event, std::size_t line) {
        takeCheckEvent(scan, event, line);
      },
      AccountingVerdicts{[&scan](const LaunchVerdict& verdict) { takeCheckVerdict(scan, verdict); },
                         [&scan](std::size_t line, bool tookEffect) {
                           takeCheckResetVerdict(scan, line, tookEffect);
                         }}};
  const std::optional<JournalFile> file = journalFile(platform, findings, viewing);
  if (!file) return boardNodes;
  const JournalAccounting& accounting = file->accounting;
  const std::optional<StoredStatistics>& stored = file->statisticsAfter;
  const CountedFigures& figures = scan.figures;
  addLineFindings(accounting.scan, findings);
  addLeftOutFindings(accounting, findings);
  addUnprovableFindings(accounting, findings);
  addFailedLaunchFindings(figures.latest, findings);
  std::vector<int> judged;
  if (judgement.wanted) judged = addNodeLaunchFindings(figures.latest, judgement, findings);
  if (stored) {
    addCountFinding(figures.count, countedLaunches(*stored), findings);
  }
  return judged;
}
