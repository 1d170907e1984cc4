// Where a name as the programs write it leads on Linux, part by part, and
// by which of the name rules each part found its entry: the same
// resolution the platform makes, asked one part at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/basictext.h"
#include "platform/linux_names.h"

// Where a name leads, found from scratch as a run starting now finds it.
ResolvedName freshlyResolved(const std::string& name);
// The working directory, read now; none when it cannot be read.
std::optional<std::string> currentWorkingDirectory();

enum class PartMatch {
  asWritten,     // the entry has the part's own spelling
  ignoringCase,  // the one entry equal to it ignoring letter case
  byShortForm,   // the one entry equal to its 8.3 form
};

struct TracedPart {
  Text written;
  std::string entry;  // the entry it found
  PartMatch match = PartMatch::asWritten;
};

struct NameTrace {
  std::vector<TracedPart> parts;  // the parts that found an entry
  std::string path;               // where the name leads
  bool found = false;             // every part found an entry
  bool directory = false;         // what it leads to is a directory
  Text missingPart;               // the first part that found nothing
  std::string missingIn;          // the directory it was looked for in
};

NameTrace traceName(const Text& name);

// "LongHostDirectory found LONGHOST.DIR by its 8.3 form", the written part
// in UTF-8 and the entry as Linux names it; empty for a part found as
// written.
std::string matchDescription(const TracedPart& part);
