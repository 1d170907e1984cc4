// ZALTO.LOG read for the views of its history from its file, a block at a
// time and never held whole, so that what a view holds does not grow with
// the journal. A first reading takes the journal's accounting, against
// the statistics read once it is done, so that a launch counted meanwhile
// is never left out; each view then reads the journal again for the
// events that count, no further than the first reading read. The latest
// launches are read from the journal's end instead, as far back as they
// need.
#pragma once

#include <cstddef>
#include <optional>

#include "common/journalaccounting.h"
#include "common/statistics.h"
#include "tool/base/toolplatform.h"

struct JournalFile {
  std::size_t size = 0;  // the bytes the first reading read
  JournalAccounting accounting;
  // Read after the journal; none when they cannot be read.
  std::optional<StoredStatistics> statisticsAfter;
};

// The first reading, in a run of its own, then the statistics' in another.
// The outcome of the journal's run (a failure's status, as readFileBytes
// meets it); OversizedFile is thrown as readFileBytes throws it.
RunOutcome readJournalFile(ToolPlatform& platform, JournalFile& file);

// The statistics as they are now, in a run of their own: read after the
// journal, what its launches are accounted against. None when they cannot
// be read.
std::optional<StoredStatistics> statisticsAfterJournal(ToolPlatform& platform);

// The journal's events from its end, in a run of its own, until `take`
// answers false (common/journal.h scanJournalFromEnd): the outcome of the
// run; OversizedFile is thrown as readFileBytes throws it.
RunOutcome readJournalFileFromEnd(ToolPlatform& platform, const BackwardTake& take);

// A later reading that failed (the journal was moved aside, say): the
// status of its run.
struct JournalReadAgainFailed {
  int status = 0;
};

// The counted events of the journal for a view: each scan reads the file
// again, in a run of its own, passing over what the accounting left out.
// JournalReadAgainFailed when that reading fails. Holds `platform` and
// `file` by reference.
JournalScanning countedJournalFile(ToolPlatform& platform, const JournalFile& file);
