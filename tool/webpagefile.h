// The web page put in place on Linux, where a web server may read it at
// any moment: it is written to a private temporary beside it and renamed
// over it in one step, so that a reader gets the old page or the new one,
// never a part.
//
// The page is no file of the system: its name is a Linux path, in any
// letter case, taken as it is spelled ("/" alone separates, "\" is a
// byte of a name). It is written by the rules of the files the programs
// write: the way to it walked one directory at a time by handle, never
// through a path the kernel resolves on its own; a symbolic link, on the
// way or in the page's place, followed only when it belongs to the user
// running zalto, or to root with no second name; only a regular file
// replaced. The walk, the rule for links and the attributes are the
// platform's own (platform/linux_names.h, platform/linux_replacement.h): a
// page that replaces one keeps its owner and group (as far as the user may
// give them), its mode and its access control list, and takes no list its
// folder hands down, all set on the temporary's handle; a new page gets
// 0644 less the umask, so that a web server running as another user may
// read it.
#pragma once

#include <string>

#include "platform/platform.h"

// Why the page could not be written; nothing was changed.
struct PageFileRefused {
  std::string text;
};

// The temporary's name beside a page named `entry`: hidden from listings.
std::string pageTemporaryName(const std::string& entry);

// Writes `bytes` as the whole page at `path`, an absolute Linux path.
// Writers of pages in one folder take turns, each waiting for the one
// before as a run waits for the run lock (10 seconds by the platform's
// clock), so that one temporary name serves them all. A temporary in its
// place that is a regular file of the user, with no second name, is one
// a killed writer left and is removed; anything else there (a link, a
// folder, another user's file) is refused. Throws PageFileRefused.
void writePageFile(const std::string& path, const std::string& bytes, Platform& platform);
