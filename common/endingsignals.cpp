/*
 * Registers the release of the held signals as a run resource, so that whichever path drops the
 * token makes it.
 */
#include "common/endingsignals.h"

EndingSignalsHeld::~EndingSignalsHeld() {
  if (token >= 0 && dropResource(token)) console->releaseEndingSignals();
  token = -1;
}

void holdBackEndingSignals(Console& console, EndingSignalsHeld& held) {
  console.holdEndingSignals();
  held.console = &console;
  held.token = holdResource([&console](RunEnd) { console.releaseEndingSignals(); });
}

void letEndingSignalsThrough(EndingSignalsHeld& held) {
  if (held.token < 0 || !dropResource(held.token)) return;
  // Cleared before the release, so that the destructor finds no token left to drop.
  held.token = -1;
  held.console->releaseEndingSignals();
}
