#include "initializer/initialization.h"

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

void initializationRun() {
  enterStep(kReadSettings);
  const Settings settings = readSettings(Sharing::compatibility, NameRule::untilEnd);

  // A recorder that read the statistics before the reset must not write
  // its old counts over the fresh file.
  enterStep(kWriteFreshStatistics);
  RunLock lock = takeRunLock();
  writeFreshStatistics(settings);

  enterStep(kWriteInitialMenu);
  writeInitialMenu(settings);
  releaseRunLock(lock);

  enterStep(kEndRun);
}
