// The names the programs give their files: checked as DOS checks them and
// made absolute, and the fixed name of the temporary file that is written
// in a file's place.
#pragma once

#include "common/basictext.h"

// The absolute DOS form of a name ("C:\\HOST\\DISP\\DOORS.BBS"), checked as
// every name is before it reaches the platform. Raises 52, 68 and 64.
Text prepareName(const Text& name);

// The fixed name of the temporary file that is written in place of `name`:
// same directory, last character of the extension replaced by "$" (by "~"
// when it is a "$" already, so that a file is never its own temporary).
Text temporaryNameFor(const Text& name);
