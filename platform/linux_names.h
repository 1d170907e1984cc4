// How a name as the programs write it leads to a Linux entry: made absolute
// against the working directory, "\\" and "/" both separators, and each
// part that does not exist with its own spelling found by the DOS-name
// rules. A link is never looked through here: that is for the file
// services to decide.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// What one run has learnt about names, so that no directory is looked for
// twice: the working directory, which the programs never change, and the
// directories found. It belongs to the run's platform. A file's own entry
// is looked at anew at every opening, as the run itself replaces files.
struct NameCache {
  std::optional<std::string> workingDirectory;
  // By the path as written (the working directory's parts, then the
  // written ones): the directory it found.
  std::map<std::string, std::string> directories;
};

// Where a name as written leads on Linux.
struct ResolvedName {
  DosError error = DosError::none;  // the way to the entry is not there
  std::string directory;            // the directory that holds the entry
  std::string path;                 // the entry found, or the one a new file gets
  bool exists = false;
  struct stat status {};  // the entry itself (lstat), when it exists
  // No entry was found, yet one has the name a new file would get: one of
  // two that differ in letter case only.
  bool newNameTaken = false;
};

ResolvedName resolveName(const std::string& name, NameCache& cache);

// The working directory, read at the first need; none when it cannot be
// read, and then it is read again at the next need.
std::optional<std::string> workingDirectory(NameCache& cache);

// The components of a Linux path. A backslash is an ordinary byte here.
std::vector<std::string> linuxPartsOf(const std::string& path);

std::string joinedPath(const std::string& directory, const std::string& entry);
