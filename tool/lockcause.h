// Why the run lock could not be had, as the tool finds it on the system:
// what stands at ZALTO.LCK, what the file system and the lock answer, and
// which processes hold the lock. The lock's own failure number says only
// that a run fails, not why.
#pragma once

#include <string>

// The cause found for a ZALTO.LCK that cannot be opened for writing or
// locked, in the current folder ("ZALTO.LCK is a symbolic link, which no
// run follows"); empty when nothing there refuses.
std::string lockFileCause();

// The processes that hold the run lock right now ("process 4242
// (ZALTOM)"), as far as the tool may look at them; empty when none is
// found.
std::string lockHolders();
