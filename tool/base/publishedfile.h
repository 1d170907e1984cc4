// A file for other programs, at a Linux path the operator names (the web
// page of zalto web, the bulletin of zalto bulletin), put in place through
// the platform (Files::publishFile) by the rules of the files the
// programs write: written whole to a private temporary beside it, then
// renamed over it; a replaced file keeps its owner, group, mode and access
// control list, a new one gets 0644 less the umask, so that a web server
// or a host running as another user may read it.
#pragma once

#include <string>

#include "platform/platform.h"

// Why the file could not be written; nothing was changed.
struct PublishRefused {
  std::string text;
};

// Writes `bytes` as the whole file at `path`, an absolute Linux path;
// `what` names the file in a refusal ("page", "bulletin"). Throws
// PublishRefused: a folder on the way that is not there, or a folder of
// the file the user may not write, named with what to do; else the
// platform's own words.
void writePublishedFile(const std::string& path, const std::string& bytes, const std::string& what,
                        Files& files);
