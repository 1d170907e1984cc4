#include "tool/journalcheck.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/failuremap.h"
#include "common/journal.h"
#include "common/statistics.h"
#include "tool/reportrows.h"
#include "tool/systemfiles.h"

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
void openAsALaunchDoes() {
  Platform& platform = runPlatform();
  const AppendOpening opened = platform.openForAppending(kJournalFileName, false);
  if (opened.error != DosError::none) {
    raiseFailure(writeOpeningFailure(opened.error, opened.existed));
  }
  const DosError closing = platform.closeFile(opened.handle);
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

// The journal's bytes; none, with a finding, when a launch could not
// append to it or it is not to be read.
std::optional<std::string> journalBytes(ToolPlatform& platform, std::vector<Finding>& findings) {
  const RunOutcome appendable = runCaptured(platform, openAsALaunchDoes);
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
  std::string bytes;
  try {
    const RunOutcome read = runCaptured(platform, [&] { bytes = readFileBytes(kJournalFileName); });
    if (read.status != 0) {
      findings.push_back(journalFinding(Severity::problem, "cannot be read", read.status,
                                        "Let the user who runs the programs read it"));
      return std::nullopt;
    }
  } catch (const OversizedFile& oversized) {
    findings.push_back(journalFinding(
        Severity::problem, oversized.text + "; not read", 0,
        "Move it aside to keep its history and run zalto journal start for a new one, as the "
        "user who runs the programs: a journal of root's refuses every launch of another user"));
    return std::nullopt;
  }
  return bytes;
}

std::string lineNumbersText(const std::vector<std::size_t>& lines) {
  if (lines.size() <= kLinesNamed) return fmt::format("{}", fmt::join(lines, ", "));
  const std::vector<std::size_t> named(lines.begin(), lines.begin() + kLinesNamed);
  return fmt::format("{} and {} more", fmt::join(named, ", "), lines.size() - kLinesNamed);
}

void addLineFindings(const JournalReading& reading, std::vector<Finding>& findings) {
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

JournalCount launchesSinceReset(const JournalReading& reading) {
  JournalCount count;
  for (const JournalEntry& entry : reading.entries) {
    if (entry.event == JournalEvent::reset) {
      count.launches = 0;
      count.reset = true;
    } else if (entry.event == JournalEvent::launch) {
      ++count.launches;
    }
  }
  return count;
}

// The launches the statistics count, every stored record's; none when the
// statistics cannot be read, which their own check names.
std::optional<double> countedLaunches(ToolPlatform& platform) {
  StoredStatistics stored;
  try {
    if (runCaptured(platform, [&] { stored = readBoundedStatistics(); }).status != 0) {
      return std::nullopt;
    }
  } catch (const OversizedFile&) {
    return std::nullopt;
  }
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
            "kill): the journal holds launches the statistics did not count",
        0,
        "Nothing to do: the statistics count what they recorded; doors started afresh lose "
        "their counts too"));
  }
}

// --- Launches that counted nothing ---------------------------------------------

// "2027-01-01T12:00:00+01:00" as "2027-01-01 12:00", as zalto recent shows it.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kClockStart = 11;
constexpr std::size_t kClockLength = 5;
// "0001:0005": the recorder's steps are the digits after the colon.
constexpr std::size_t kStepStart = 5;

// What each step of the recorder's run was doing when it failed, for a
// failure the table of causes below does not name more closely.
const std::map<std::string, std::string, std::less<>> kStepWork = {
    {"0001", "while reading the command line"},
    {"0002", "while reading ZALTOM.CFG"},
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
    {53, "0001:0003", "the drop file is not there"},
    {76, "0001:0003", "the node folder or the drop file's folder is not there"},
    {62, "0001:0003", "the drop file has too few lines"},
    {75, "0001:0003", "the drop file may not be read"},
    {53, "0001:0004", "there is no ZALTO.STA; run ZAINITM first"},
    {62, "0001:0004", "ZALTO.STA is cut short"},
};

std::string shownTime(const std::string& time) {
  if (time.size() < kClockStart + kClockLength) return time;
  return time.substr(0, kDateLength) + " " + time.substr(kClockStart, kClockLength);
}

std::string causeOf(const JournalEntry& failed) {
  for (const KnownCause& known : kKnownCauses) {
    if (known.failure == failed.failure && failed.location == known.location) {
      return fmt::format(fmt::runtime(known.cause), fmt::arg("door", failed.door));
    }
  }
  const auto work = kStepWork.find(std::string_view(failed.location).substr(kStepStart));
  return work != kStepWork.end() ? work->second : "at a step of the run";
}

// Per node, its latest launch, counted or not, in the order of the file.
std::map<int, const JournalEntry*> latestLaunches(const JournalReading& reading) {
  std::map<int, const JournalEntry*> latest;
  for (const JournalEntry& entry : reading.entries) {
    if (entry.event == JournalEvent::launch || entry.event == JournalEvent::failed) {
      latest[entry.node] = &entry;
    }
  }
  return latest;
}

// A node whose latest launch counted nothing fails its callers' launches
// still, as far as anyone can tell: a problem until a launch on it counts.
// An earlier one that a counted launch followed was mended and is history.
void addFailedLaunchFindings(const JournalReading& reading, std::vector<Finding>& findings) {
  for (const auto& [node, entry] : latestLaunches(reading)) {
    if (entry->event != JournalEvent::failed) continue;
    findings.push_back(Finding{
        Severity::problem, fmt::format("node {}", node),
        fmt::format("the latest launch, door {} at {}, was not counted: it failed at {}, {}",
                    entry->door, shownTime(entry->time), entry->location, causeOf(*entry)),
        entry->failure,
        "Mend the cause (zalto check --nodes and --drop-file name what a launch meets); the "
        "node's next counted launch clears this"});
  }
}

}  // namespace

void checkJournal(ToolPlatform& platform, std::vector<Finding>& findings) {
  if (!platform.traceName(kJournalFileName).exists) {
    findings.push_back(journalFinding(
        Severity::note,
        "off: no journal of launches is kept; zalto journal start, run as the user who runs the "
        "programs, turns it on"));
    return;
  }
  const std::optional<std::string> bytes = journalBytes(platform, findings);
  if (!bytes) return;
  const JournalReading reading = readJournal(*bytes);
  addLineFindings(reading, findings);
  addFailedLaunchFindings(reading, findings);
  const std::optional<double> counted = countedLaunches(platform);
  if (counted) addCountFinding(launchesSinceReset(reading), *counted, findings);
}
