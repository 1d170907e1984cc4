// How a name as the programs write it leads to a Linux entry: made absolute
// against the working directory, "\\" and "/" both separators, and each
// part that does not exist with its own spelling found by the DOS-name
// rules. A link is never looked through here: that is for the file
// services to decide.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Where a name as written leads on Linux.
struct ResolvedName {
  DosError error = DosError::none;  // the way to the entry is not there
  std::string directory;            // the directory that holds the entry
  std::string path;                 // the entry found, or the one a new file gets
  bool exists = false;
};

ResolvedName resolveName(const std::string& name);

// The working directory; none when it cannot be read.
std::optional<std::string> workingDirectory();

// The components of a Linux path. A backslash is an ordinary byte here.
std::vector<std::string> linuxPartsOf(const std::string& path);

std::string joinedPath(const std::string& directory, const std::string& entry);
