// Which failure a refusal of the platform becomes: the answer depends on
// what the refused call was doing, and on the DOS version, below 3.0 of
// which no sharing conflict can be told from another refusal.
#pragma once

#include "common/failures.h"
#include "platform/platform.h"

// Opening an existing file for reading.
Failure readOpeningFailure(DosError error);

// Opening for writing, and whatever else makes a new entry beside the
// system's files: the temporary file, its rename, the lock file. Whether the
// target existed decides what a lack of room in the directory means.
Failure writeOpeningFailure(DosError error, bool targetExisted);

// A block read, a block write, a flush to the disk or a close.
Failure transferFailure(DosError error);
