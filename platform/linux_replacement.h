// A replacement given the attributes of the file it replaces, on Linux.
//
// A file the system writes whole is written to a temporary beside it and
// renamed over it. The temporary is born private, made exclusively under a
// name that no link can lead elsewhere, and takes the owner, group, access
// control list and mode of the file it replaces, each set on its handle so
// that nothing a path leads to in the meantime is ever changed. A
// temporary that replaces no file gets the mode a new file of its writer
// gets.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux_names.h"

// Makes `name` in `directory` anew, write-only, private to its creator;
// never through a link, never over an entry already there. The handle, or
// -1 with errno telling why.
int createPrivateFile(int directory, const std::string& name);

// Gives the temporary held as `handle` what the file `replaced` carries, or,
// when there is no such file, `newFileMode` less the process mask. 0 when
// all is given, else the errno of the step that failed.
int giveReplacementAttributes(int handle, const PlacedEntry& replaced, mode_t newFileMode);
