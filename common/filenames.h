// The names the programs give their files: checked as DOS checks them, and
// the fixed name of the temporary file that is written in a file's place.
#pragma once

#include "common/textconv.h"
#include "platform/platform.h"

// The check every name passes before it reaches the platform: 52 for an
// empty name, 68 for a drive other than the current one, 64 for a part DOS
// cannot name, a ".." above the root, or an absolute DOS form (drive, root
// and parts in their 8.3 form, "C:\\HOST\\DISP\\DOORS.BBS") longer than
// 129 characters. The current drive and directory are the files'.
void checkName(Files& files, const Text& name);

// The fixed name of the temporary file that is written in place of `name`:
// same directory, last character of the extension replaced by "$" (by "~"
// when it is a "$" already, so that a file is never its own temporary).
Text temporaryNameFor(const Text& name);
