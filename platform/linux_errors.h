// The DOS error codes the programs expect, for what Linux reports.
#pragma once

#include "platform/platform.h"

// What a Linux call was doing when it failed: the same errno stands for
// different DOS errors depending on it.
enum class Action {
  openingFile,       // an existing file
  creatingEntry,     // a new file, or a new name for one
  findingDirectory,  // a directory on the way to a file
  reading,
  writing,
  syncing,
  closingWritten,  // closing a file opened for writing
  other,
};

DosError dosErrorOf(int error, Action action);
