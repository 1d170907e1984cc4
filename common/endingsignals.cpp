#include "common/endingsignals.h"

EndingSignalsHeld::~EndingSignalsHeld() {
  if (token >= 0 && dropResource(token)) runPlatform().releaseEndingSignals();
  token = -1;
}

void holdBackEndingSignals(EndingSignalsHeld& held) {
  runPlatform().holdEndingSignals();
  held.token = holdResource([](RunEnd) { runPlatform().releaseEndingSignals(); });
}

void letEndingSignalsThrough(EndingSignalsHeld& held) {
  if (held.token < 0 || !dropResource(held.token)) return;
  held.token = -1;
  runPlatform().releaseEndingSignals();
}
