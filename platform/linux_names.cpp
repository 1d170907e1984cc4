#include "platform/linux_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosname.h"
#include "platform/linux_errors.h"

namespace {

constexpr char kSlash = '/';
constexpr const char* kRoot = "/";

// Adds the parts of a name as the program wrote it: both separators count,
// an empty part or "." says nothing and ".." goes up (never above the root).
void addWrittenParts(std::vector<std::string>& parts, const std::string& written) {
  std::string part;
  for (char byte : written + kSlash) {
    if (!isNameSeparator(byte)) {
      part.push_back(byte);
      continue;
    }
    if (isParentDirectory(part)) {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && !isThisDirectory(part)) {
      parts.push_back(part);
    }
    part.clear();
  }
}

// The components of the absolute path a name as written stands for; none
// when the working directory cannot be read. Only the current drive reaches
// the platform, so a drive prefix says nothing.
std::optional<std::vector<std::string>> absoluteParts(const std::string& name, NameCache& cache) {
  const std::string written = hasDrivePrefix(name) ? name.substr(2) : name;
  std::vector<std::string> parts;
  if (written.empty() || !isNameSeparator(written.front())) {
    const std::optional<std::string> working = workingDirectory(cache);
    if (!working) return std::nullopt;
    parts = linuxPartsOf(*working);
  }
  addWrittenParts(parts, written);
  return parts;
}

std::string pathOfParts(const std::vector<std::string>& parts) {
  std::string path = kRoot;
  for (const std::string& part : parts) path = joinedPath(path, part);
  return path;
}

// The names of a directory's entries, "." and ".." left out; none when it
// cannot be listed.
std::optional<std::vector<std::string>> entriesOf(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!isThisDirectory(name) && !isParentDirectory(name)) entries.push_back(name);
  }
  closedir(listing);
  return entries;
}

// The one entry of a directory that a component names when it does not
// exist with its own spelling, by the DOS-name rules that the fake platform
// follows as well: equal to it ignoring case, or else to its 8.3 form.
std::optional<std::string> matchingEntry(const std::string& directory,
                                         const std::string& component) {
  const std::optional<std::vector<std::string>> entries = entriesOf(directory);
  if (!entries) return std::nullopt;
  return entryNamedBy(*entries, component);
}

struct FoundDirectory {
  std::string path;
  DosError error = DosError::none;
};

// One step down from a directory into the part named: by its spelling, or
// else by the one entry that matches it.
FoundDirectory enterPart(const std::string& directory, const std::string& part) {
  struct stat status {};
  std::string next = joinedPath(directory, part);
  if (stat(next.c_str(), &status) != 0) {
    if (errno != ENOENT) return {"", dosErrorOf(errno, Action::findingDirectory)};
    const std::optional<std::string> match = matchingEntry(directory, part);
    if (!match) return {"", DosError::pathNotFound};
    next = joinedPath(directory, *match);
    if (stat(next.c_str(), &status) != 0) {
      return {"", dosErrorOf(errno, Action::findingDirectory)};
    }
  }
  if (!S_ISDIR(status.st_mode)) return {"", DosError::pathNotFound};
  return {next};
}

FoundDirectory walkToDirectory(const std::vector<std::string>& parts) {
  // Usually every part exists as written, and one call shows it.
  struct stat status {};
  const std::string written = pathOfParts(parts);
  if (stat(written.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {written};

  FoundDirectory found{kRoot};
  for (const std::string& part : parts) {
    found = enterPart(found.path, part);
    if (found.error != DosError::none) break;
  }
  return found;
}

// A directory is found once a run; a failure is not kept, so that it is
// looked for again and reported where it is met.
FoundDirectory findDirectory(const std::vector<std::string>& parts, NameCache& cache) {
  const std::string written = pathOfParts(parts);
  const auto known = cache.directories.find(written);
  if (known != cache.directories.end()) return {known->second};
  FoundDirectory found = walkToDirectory(parts);
  if (found.error == DosError::none) cache.directories[written] = found.path;
  return found;
}

// The entry of another spelling that the final part names, and its status.
std::optional<std::string> matchedEntryPath(const std::string& directory,
                                            const std::string& finalPart, struct stat& status) {
  const std::optional<std::string> match = matchingEntry(directory, finalPart);
  if (!match) return std::nullopt;
  const std::string path = joinedPath(directory, *match);
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> workingDirectory(NameCache& cache) {
  if (cache.workingDirectory) return cache.workingDirectory;
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  cache.workingDirectory = std::string(buffer.data());
  // The working directory is a directory found already.
  const std::string written = pathOfParts(linuxPartsOf(*cache.workingDirectory));
  cache.directories[written] = written;
  return cache.workingDirectory;
}

// The components of a Linux path. A backslash is an ordinary byte here.
std::vector<std::string> linuxPartsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char byte : path + kSlash) {
    if (byte != kSlash) {
      part.push_back(byte);
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

std::string joinedPath(const std::string& directory, const std::string& entry) {
  return directory == kRoot ? directory + entry : directory + kSlash + entry;
}

ResolvedName resolveName(const std::string& name, NameCache& cache) {
  ResolvedName resolved;
  const std::optional<std::vector<std::string>> parts = absoluteParts(name, cache);
  if (!parts) {
    resolved.error = DosError::pathNotFound;
    return resolved;
  }
  if (parts->empty()) {
    resolved.directory = kRoot;
    resolved.path = kRoot;
    resolved.exists = lstat(kRoot, &resolved.status) == 0;
    return resolved;
  }
  const FoundDirectory directory = findDirectory({parts->begin(), parts->end() - 1}, cache);
  if (directory.error != DosError::none) {
    resolved.error = directory.error;
    return resolved;
  }
  const std::string& finalPart = parts->back();
  resolved.directory = directory.path;
  resolved.path = joinedPath(directory.path, finalPart);
  // lstat: a symbolic link exists in its own right, even a dangling one.
  if (lstat(resolved.path.c_str(), &resolved.status) == 0) {
    resolved.exists = true;
    return resolved;
  }
  if (errno != ENOENT) {
    resolved.error = dosErrorOf(errno, Action::other);
    return resolved;
  }
  const std::optional<std::string> match =
      matchedEntryPath(directory.path, finalPart, resolved.status);
  if (match) {
    resolved.path = *match;
    resolved.exists = true;
    return resolved;
  }
  // A new file is named as DOS would show it; where that differs from the
  // spelling looked at, an entry may have that name without being found.
  const std::string shown = shownFormOf(finalPart);
  resolved.path = joinedPath(directory.path, shown);
  struct stat taken {};
  resolved.newNameTaken = shown != finalPart && lstat(resolved.path.c_str(), &taken) == 0;
  return resolved;
}
