// The web page put in place through the platform (Platform::publishFile),
// by the rules of the files the programs write; a replaced page keeps its
// owner, group, mode and access control list, a new one gets 0644 less the
// umask, so that a web server running as another user may read it.
#pragma once

#include <string>

#include "platform/platform.h"

// Why the page could not be written; nothing was changed.
struct PageFileRefused {
  std::string text;
};

// Writes `bytes` as the whole page at `path`, an absolute Linux path.
// Throws PageFileRefused: a folder on the way that is not there, or a
// folder of the page the user may not write, named with what to do; else
// the platform's own words.
void writePageFile(const std::string& path, const std::string& bytes, Platform& platform);
