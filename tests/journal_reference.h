// The journal's reader written the plain way, a byte at a time and a
// field at a time, kept beside the fast reader of common/journal so that
// the tests and the fuzz target can hold every verdict of the one to the
// other: what is read, unread, torn, left out as a later event or skipped.
#pragma once

#include <string_view>

#include "common/journal.h"

// What scanNumberedJournal gives for `bytes`, line by line, each event
// handed to `take` with its line number.
JournalScan referenceScan(std::string_view bytes, const NumberedTake& take);
