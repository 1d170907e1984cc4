#include "initializer/initialization.h"

#include "common/endingsignals.h"
#include "common/journal.h"
#include "common/linefile.h"
#include "common/menufiles.h"
#include "common/runlock.h"
#include "common/settings.h"
#include "common/statistics.h"

const Program kInitializerProgram{"ZAINITM ", 2};

namespace {

// The steps of the run, in order; the failure location names the step.
// Step 1 is the start of the run, before this code.
enum InitializationStep : std::uint16_t {
  kReadSettings = 2,
  kWriteFreshStatistics,
  kWriteInitialMenu,
  kEndRun,
};

}  // namespace

void initializationRun(const RunFaces& faces) {
  enterStep(kReadSettings);
  const Settings settings = readSettings(faces.files, Sharing::compatibility, NameRule::untilEnd);

  // A recorder that read the statistics before the reset must not write
  // its old counts over the fresh file.
  enterStep(kWriteFreshStatistics);
  RunLock lock = takeRunLock(faces.locks, faces.clock);
  LineFile statistics;
  const int doorsReset = writeFreshStatistics(faces.files, faces.clock, settings, statistics);

  // The reset is all or nothing: the fresh statistics take the old ones'
  // place only once the first menu is written too, so that a menu that
  // cannot be written (no DISP, a menu nobody may replace) costs no count.
  // Both files stay open until both are written, so that each keeps a
  // handle of its own until it is committed. Each file's failures are
  // reported at its own step, whenever they come.
  enterStep(kWriteInitialMenu);
  LineFile menu;
  writeInitialMenu(faces.files, faces.clock, settings, menu);
  closeLineFileUncommitted(menu);
  enterStep(kWriteFreshStatistics);
  closeLineFileUncommitted(statistics);

  // The menu goes in place first: should the statistics then fail to take
  // their place, the counts are still there, behind a menu that shows none
  // of them until the next launch writes it afresh from the counts.
  // The restart goes into the journal, made now when there is none so
  // that a new board keeps its history from the start; it stays once the
  // fresh statistics are in place, and goes with them when they fail.
  enterStep(kWriteFreshStatistics);
  EndingSignalsHeld held;
  holdBackEndingSignals(faces.console, held);
  JournalAppend journal;
  appendJournalLine(faces.files, journal,
                    journalLine(resetEntry(faces.clock.localTime(), doorsReset)), true);

  enterStep(kWriteInitialMenu);
  commitLineFile(menu);
  enterStep(kWriteFreshStatistics);
  commitLineFile(statistics, [&journal] { keepJournalLine(journal); });
  letEndingSignalsThrough(held);
  releaseRunLock(lock);

  enterStep(kEndRun);
  endRun();
}
