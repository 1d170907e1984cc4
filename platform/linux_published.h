// A file the system writes for other programs at a Linux path, on Linux:
// the board's web page, which a web server may read at any moment. It is
// written to a private temporary beside it and renamed over it in one
// step, so that a reader gets the old file or the new one, never a part.
//
// Its name is a Linux path, in any letter case, taken as it is spelled
// ("/" alone separates, "\" is a byte of a name), not a name by the DOS
// rules. It is written by the rules of every file the system replaces: the
// way walked one directory at a time by handle (placeLinuxPath), a
// symbolic link on the way or in the file's place followed only when it
// may be, only a regular file replaced, the temporary made exclusively and
// private, the attributes of the file replaced (owner and group as far as
// the user may give them, mode, access control list) kept on its handle
// (platform/linux_replacement.h). A new file gets 0644 less the umask, so
// that a web server running as another user may read it.
#pragma once

#include <string>

#include "platform/platform.h"

// The temporary's name beside a file named `entry`: hidden from listings.
std::string publishedTemporaryName(const std::string& entry);

// Writes `bytes` as the whole file at `path`, an absolute Linux path.
// Writers of files in one folder take turns, each waiting for the one
// before as a run waits for the run lock (10 seconds by `clock`), so that
// one temporary name serves them all. A temporary in its place that is a
// regular file of the user, with no second name, is one a killed writer
// left and is removed; anything else there (a link, a folder, another
// user's file) is refused. What stopped it, in words, with nothing
// changed; empty when the file was written.
std::string writePublishedFile(const std::string& path, const std::string& bytes, Platform& clock);
