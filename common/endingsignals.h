// The signals that end a run when its caller goes (hang-up, termination,
// interrupt, quit), held back where being ended would leave the files
// disagreeing: from a launch's or a reset's journal line until the
// statistics have taken their place. A signal sent meanwhile ends the run
// as soon as they are let through again, so that a run is ended before its
// line, counting nothing, or after its commit, counting the launch, never
// between the two.
#pragma once

#include "common/runframe.h"

struct EndingSignalsHeld {
  // The console that holds them, while they are held.
  Console* console = nullptr;
  ResourceToken token = -1;

  EndingSignalsHeld() = default;
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  // Signals still held when it goes out of scope are let through here.
  ~EndingSignalsHeld();
};

// Holds the signals back until letEndingSignalsThrough or, on the failure
// path, until what the run held after this is released: so a journal line
// is taken back before a signal that came meanwhile ends the run.
void holdBackEndingSignals(Console& console, EndingSignalsHeld& held);

// Lets the signals through; one that came meanwhile takes effect here.
void letEndingSignalsThrough(EndingSignalsHeld& held);
