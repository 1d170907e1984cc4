/*
 * Reads the journal in captured runs, forward in blocks or backward from its end, and hands its
 * events to callbacks. The forward reading feeds each event to an accountant, then reads the
 * statistics in a second run and finishes the accounting with them. The size and accounting it
 * leaves in the JournalFile steer later scans, so it has to be done before a scanning from
 * countedJournalFile is called.
 */
#include "tool/base/journalfile.h"

#include <utility>

#include "common/journal.h"
#include "tool/base/storedvalues.h"
#include "tool/base/systemfiles.h"

namespace {

// The journal's events, read from its file in blocks within a run of its
// own; how the run ended.
RunOutcome scanJournalFile(ToolPlatform& platform, std::size_t most, const NumberedTake& take,
                           JournalScan& scan, std::size_t& size) {
  return runCaptured(platform, [&] {
    size = readFileInBlocks(
        platform.files, kJournalFileName, most,
        [&](const JournalSource& source) { scan = scanJournalBlocks(source, take); });
  });
}

}  // namespace

// A failed run and an oversized file both end as nullopt, so the accounting goes on without
// statistics.
std::optional<StoredStatistics> statisticsAfterJournal(ToolPlatform& platform) {
  StoredStatistics stored;
  try {
    if (runCaptured(platform, [&] { stored = readBoundedStatistics(platform.files); }).status ==
        0) {
      return stored;
    }
  } catch (const OversizedFile&) {
    // Then no launch is left out for what the statistics hold.
  }
  return std::nullopt;
}

RunOutcome readJournalFileFromEnd(ToolPlatform& platform, const BackwardTake& take) {
  return runCaptured(platform, [&] {
    readFileFromEnd(platform.files, kJournalFileName,
                    [&](const JournalEndSource& source) { scanJournalFromEnd(source, take); });
  });
}

RunOutcome readJournalFile(ToolPlatform& platform, JournalFile& file,
                           const JournalViewing& viewing) {
  JournalAccountant accountant = startAccounting(viewing.verdicts);
  JournalScan scan;
  // The largest size_t as the limit: this first reading sets no bound, and the size it stores
  // bounds the later ones.
  RunOutcome read = scanJournalFile(
      platform, static_cast<std::size_t>(-1),
      [&](const JournalEventView& event, std::size_t line) {
        accountEvent(accountant, event, line);
        if (viewing.take) viewing.take(event, line);
      },
      scan, file.size);
  const StoredStatistics* statistics = nullptr;
  // After a failed reading the pointer stays null, yet the accounting is still finished.
  if (read.status == 0) {
    file.statisticsAfter = statisticsAfterJournal(platform);
    if (file.statisticsAfter) statistics = &*file.statisticsAfter;
  }
  file.accounting = finishAccounting(accountant, std::move(scan), statistics);
  return read;
}

JournalScanning countedJournalFile(ToolPlatform& platform, const JournalFile& file) {
  return [&platform, &file](const NumberedTake& take) {
    return scanCountedJournal(
        [&platform, &file](const NumberedTake& all) {
          JournalScan scan;
          std::size_t size = 0;
          // Limited to the first reading's size, so that lines appended since are not taken for
          // accounted ones.
          const RunOutcome again = scanJournalFile(platform, file.size, all, scan, size);
          if (again.status != 0) throw JournalReadAgainFailed{again.status};
          return scan;
        },
        file.accounting, take);
  };
}
