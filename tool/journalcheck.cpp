#include "tool/journalcheck.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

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
  const std::optional<double> counted = countedLaunches(platform);
  if (counted) addCountFinding(launchesSinceReset(reading), *counted, findings);
}
