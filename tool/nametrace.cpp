#include "tool/nametrace.h"

#include <sys/stat.h>

#include "platform/dosname.h"
#include "platform/linux_names.h"
#include "tool/cp437.h"

namespace {

std::string finalEntryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PartMatch matchOf(const Text& written, const std::string& entry) {
  if (entry == written) return PartMatch::asWritten;
  if (equalIgnoringLetterCase(entry, written)) return PartMatch::ignoringCase;
  return PartMatch::byShortForm;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The parts of a name as written, both separators counting, with the text
// of the name up to and including each.
struct WrittenPart {
  Text part;
  Text upTo;
};

std::vector<WrittenPart> writtenParts(const Text& name) {
  std::vector<WrittenPart> parts;
  const std::size_t start = hasDrivePrefix(name) ? 2 : 0;
  Text part;
  for (std::size_t index = start; index <= name.size(); ++index) {
    if (index < name.size() && !isNameSeparator(name[index])) {
      part.push_back(name[index]);
      continue;
    }
    if (!part.empty()) parts.push_back(WrittenPart{part, name.substr(0, index)});
    part.clear();
  }
  return parts;
}

}  // namespace

ResolvedName freshlyResolved(const std::string& name) {
  NameCache cache;
  return resolveName(name, cache);
}

std::optional<std::string> currentWorkingDirectory() {
  NameCache cache;
  return workingDirectory(cache);
}

NameTrace traceName(const Text& name) {
  NameTrace trace;
  // Each part is asked for as a run would find it, from scratch.
  NameCache cache;
  const ResolvedName whole = resolveName(name, cache);
  trace.path = whole.path;
  for (const WrittenPart& written : writtenParts(name)) {
    if (isThisDirectory(written.part) || isParentDirectory(written.part)) continue;
    const ResolvedName resolved = resolveName(written.upTo, cache);
    if (resolved.error != DosError::none || !resolved.exists) {
      trace.missingPart = written.part;
      trace.missingIn = resolved.directory;
      return trace;
    }
    const std::string entry = finalEntryOf(resolved.path);
    trace.parts.push_back(TracedPart{written.part, entry, matchOf(written.part, entry)});
  }
  trace.found = whole.error == DosError::none && whole.exists;
  trace.directory = trace.found && isDirectory(whole.path);
  return trace;
}

std::string matchDescription(const TracedPart& part) {
  switch (part.match) {
    case PartMatch::asWritten:
      return "";
    case PartMatch::ignoringCase:
      return utf8FromCp437(part.written) + " found " + part.entry + " ignoring letter case";
    case PartMatch::byShortForm:
      return utf8FromCp437(part.written) + " found " + part.entry + " by its 8.3 form";
  }
  return "";
}
