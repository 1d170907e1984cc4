// ZALTO.LOG read for the views of its history from its file, a block at a
// time and never held whole, so that what a view holds does not grow with
// the journal. One reading takes the journal's accounting and every
// figure a view shows: the view takes each event as the accounting has
// taken it, and the accounting's verdicts as they are decided, the last
// of them against the statistics read once the reading is done, so that a
// launch counted meanwhile is never left out. The latest launches are read
// from the journal's end instead, as far back as they need; only when the
// end cannot tell them is the journal read again for its counted events.
#pragma once

#include <cstddef>
#include <optional>

#include "common/journalaccounting.h"
#include "common/statistics.h"
#include "tool/base/toolplatform.h"

struct JournalFile {
  std::size_t size = 0;  // the bytes the reading read
  JournalAccounting accounting;
  // Read after the journal; none when they cannot be read.
  std::optional<StoredStatistics> statisticsAfter;
};

// What a view takes from the reading: each event, once the accounting has
// taken it, and the accounting's verdicts; either may be empty.
struct JournalViewing {
  NumberedTake take;
  AccountingVerdicts verdicts;
};

// The reading, in a run of its own, then the statistics' in another, and
// the accounting finished against them (its last verdicts given). The
// outcome of the journal's run (a failure's status, as readFileBytes meets
// it; then the view's figures are of no use); OversizedFile is thrown as
// readFileBytes throws it.
RunOutcome readJournalFile(ToolPlatform& platform, JournalFile& file,
                           const JournalViewing& viewing = {});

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

// The counted events of the journal in their order, for the latest
// launches when the journal's end cannot tell them: each scan reads the
// file again, in a run of its own, passing over what the accounting left
// out.
// JournalReadAgainFailed when that reading fails. Holds `platform` and
// `file` by reference.
JournalScanning countedJournalFile(ToolPlatform& platform, const JournalFile& file);
