#include "platform/linux_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dosname.h"
#include "platform/linux_errors.h"

namespace {

constexpr char kSlash = '/';
constexpr const char* kRoot = "/";
constexpr const char* kThisDirectoryEntry = ".";
constexpr const char* kParentDirectoryEntry = "..";
// A symbolic link is followed no more often than the kernel itself would.
constexpr int kLinkHopLimit = 40;
constexpr std::size_t kLinkTextLimit = 4096;
// A directory on the way: opened only when it is one, never through a link,
// and only to walk on from (no read permission needed, as for a path).
constexpr int kDirectoryStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// An entry held as it is, a link included, to look at it.
constexpr int kEntryHold = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Folder bits that let somebody besides its owner add or rename entries.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;

// Where one of root's links stands decides whose word it is: whoever may
// write in its folder could have renamed it there from wherever root once
// left it, and a run of root would then replace the file that link names.
// In a folder of root's, or of the run's user, that nobody else may write
// in, only one of the two put it there, and the run's user could only
// point their own run at a file root chose. A sticky folder of the link's
// owner, /tmp for one, is taken as the kernel takes it for its protected
// links: nobody else may rename the link there or take it away.
LinkRefusal rootsLinkFolderRefusal(const struct stat& link, const struct stat& folder, uid_t user) {
  if (folder.st_uid != 0 && folder.st_uid != user) return LinkRefusal::folderOfAnotherUser;
  const bool stickyOfLinksOwner = (folder.st_mode & S_ISVTX) != 0 && folder.st_uid == link.st_uid;
  if ((folder.st_mode & kWritableByOthers) != 0 && !stickyOfLinksOwner) {
    return LinkRefusal::folderOthersMayWrite;
  }
  return LinkRefusal::none;
}

// A directory reached: its handle (the cache's) and its Linux path.
struct Directory {
  int handle = -1;
  std::string path;
};

// One step of a walk: where it got to, or why it stopped; for a part as
// written, the entry it found and by which rule.
struct Step {
  DosError error = DosError::none;
  Directory directory;
  // The way ends at an entry that is not there, rather than at one that
  // is no directory or may not be followed.
  bool missing = false;
  std::string entry;
  EntryRule rule = EntryRule::asSpelled;
};

Step reached(const Directory& directory) {
  Step step;
  step.directory = directory;
  return step;
}

// A walk that stopped, at the directory where it stopped.
Step stopped(DosError error, const Directory& where, bool missing = false) {
  Step step;
  step.error = error;
  step.directory = where;
  step.missing = missing;
  return step;
}

// One walk of a name: the cache it keeps what it finds in, the parts it
// traces and the links it may still follow.
struct Walk {
  NameCache& cache;
  NameTrace* trace;
  int linksLeft = kLinkHopLimit;
  // Where and why it stopped short, when it did.
  WayStop stop = WayStop::none;
  std::string stoppedAt{};
  int systemError = 0;
};

// Notes where the walk stops; `systemError` the errno of a kernel refusal.
void noteStop(Walk& walk, WayStop stop, const std::string& at, int systemError = 0) {
  walk.stop = stop;
  walk.stoppedAt = at;
  walk.systemError = systemError;
}

// A step the kernel refused with `error`, its errno, taken before anything
// else could change it.
DosError noteRefusal(Walk& walk, const std::string& at, int error, Action action) {
  noteStop(walk, WayStop::kernelRefusal, at, error);
  return dosErrorOf(error, action);
}

std::string parentPathOf(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  if (slash == 0 || slash == std::string::npos) return kRoot;
  return path.substr(0, slash);
}

// The handle of a directory the run already holds under that path, or the
// one just opened, kept from now on; -1 when it could not be opened.
int keptHandle(NameCache& cache, const std::string& path, int opened) {
  if (opened < 0) return -1;
  const auto [known, added] = cache.handles.emplace(path, opened);
  if (!added) close(opened);
  return known->second;
}

Directory rootDirectory(NameCache& cache) {
  const auto known = cache.handles.find(kRoot);
  if (known != cache.handles.end()) return {known->second, kRoot};
  return {keptHandle(cache, kRoot, open(kRoot, kDirectoryStep)), kRoot};
}

void addTrace(Walk& walk, const std::string& written, const std::string& entry, EntryRule rule) {
  if (walk.trace != nullptr) walk.trace->parts.push_back(TracedPart{written, entry, rule});
}

// The names of a directory's entries, "." and ".." left out; none when it
// cannot be listed.
std::optional<std::vector<std::string>> entriesOf(int directory) {
  const int listed = openat(directory, kThisDirectoryEntry, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return std::nullopt;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return std::nullopt;
  }
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!isThisDirectory(name) && !isParentDirectory(name)) entries.push_back(name);
  }
  closedir(listing);
  return entries;
}

// The entry of another spelling that a part names, by the DOS-name rules
// that the fake platform follows as well.
EntryMatch matchingEntry(int directory, const std::string& part) {
  const std::optional<std::vector<std::string>> entries = entriesOf(directory);
  if (!entries) return EntryMatch{};
  return entryNamedBy(*entries, part);
}

// What a link held open as `link` points to, when it may be followed.
struct LinkText {
  DosError error = DosError::none;
  std::string target;
};

// A trace names the link the way did not follow and says why, from what
// the walk itself looked at: nobody has to walk to it again.
void traceRefusedLink(NameTrace& trace, const std::string& linkPath, const struct stat& link,
                      LinkRefusal refusal, int folder) {
  trace.refusedLink = linkPath;
  struct stat status {};
  if (fstat(folder, &status) != 0) return;
  trace.refusedLinkLook = {true, refusal, link.st_uid, status.st_uid,
                           status.st_mode & kPermissionBits};
}

// `folder` is the directory that holds the link; `linkPath` names the link
// for the trace of a refusal.
LinkText followedLinkText(Walk& walk, int folder, int link, const std::string& linkPath) {
  struct stat status {};
  // Looked at on the very handle its text is read from, so that the owner
  // checked is the owner of the text followed.
  if (fstat(link, &status) != 0 || !S_ISLNK(status.st_mode)) {
    noteStop(walk, WayStop::changed, linkPath);
    return {DosError::accessDenied, ""};
  }
  const LinkRefusal refusal = linkRefusalOf(status, folder, walk.cache.user);
  const bool trusted = refusal == LinkRefusal::none;
  if (!trusted || walk.linksLeft <= 0) {
    if (walk.trace != nullptr) traceRefusedLink(*walk.trace, linkPath, status, refusal, folder);
    noteStop(walk, trusted ? WayStop::tooManyLinks : WayStop::untrustedLink, linkPath);
    return {DosError::accessDenied, ""};
  }
  --walk.linksLeft;
  std::string text(kLinkTextLimit, '\0');
  const ssize_t length = readlinkat(link, "", text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
    noteStop(walk, WayStop::unreadableLink, linkPath);
    return {DosError::accessDenied, ""};
  }
  text.resize(static_cast<std::size_t>(length));
  return {DosError::none, text};
}

Step enterDirectory(Walk& walk, const Directory& from, const std::string& entry);

// Where the Linux path a link holds leads, as directories: from the root,
// or from the directory that holds the link; every part exactly as spelled.
Step walkLinuxPath(Walk& walk, const Directory& from, const std::string& path) {
  Step step = reached(!path.empty() && path.front() == kSlash ? rootDirectory(walk.cache) : from);
  if (step.directory.handle < 0) {
    noteStop(walk, WayStop::kernelRefusal, kRoot, errno);
    return stopped(DosError::pathNotFound, from);
  }
  for (const std::string& part : linuxPartsOf(path)) {
    if (part == kThisDirectoryEntry) continue;
    if (part == kParentDirectoryEntry) {
      const std::string parent = parentPathOf(step.directory.path);
      const int handle = keptHandle(
          walk.cache, parent, openat(step.directory.handle, kParentDirectoryEntry, kDirectoryStep));
      if (handle < 0) {
        const std::string way = joinedPath(step.directory.path, kParentDirectoryEntry);
        return stopped(noteRefusal(walk, way, errno, Action::findingDirectory), step.directory);
      }
      step.directory = {handle, parent};
      continue;
    }
    step = enterDirectory(walk, step.directory, part);
    if (step.error != DosError::none) return step;
  }
  return step;
}

// Into a directory through the link held open as `link`.
Step enterThroughLink(Walk& walk, const Directory& from, int link, const std::string& linkPath) {
  const LinkText text = followedLinkText(walk, from.handle, link, linkPath);
  close(link);
  if (text.error != DosError::none) return stopped(text.error, from);
  return walkLinuxPath(walk, from, text.target);
}

// One step down from a directory into the entry of that exact name: a
// directory, or a link that may be followed to one.
Step enterDirectory(Walk& walk, const Directory& from, const std::string& entry) {
  const std::string path = joinedPath(from.path, entry);
  const auto known = walk.cache.handles.find(path);
  if (known != walk.cache.handles.end()) return reached({known->second, path});
  const int opened = openat(from.handle, entry.c_str(), kDirectoryStep);
  if (opened >= 0) return reached({keptHandle(walk.cache, path, opened), path});
  if (errno != ENOTDIR && errno != ELOOP) {
    const int error = errno;
    return stopped(noteRefusal(walk, path, error, Action::findingDirectory), from, error == ENOENT);
  }
  // No directory by itself: a link, perhaps, or a file in a directory's place.
  const int link = openat(from.handle, entry.c_str(), kEntryHold);
  if (link < 0) return stopped(noteRefusal(walk, path, errno, Action::findingDirectory), from);
  struct stat status {};
  if (fstat(link, &status) != 0 || !S_ISLNK(status.st_mode)) {
    close(link);
    noteStop(walk, WayStop::notADirectory, path);
    return stopped(DosError::pathNotFound, from);
  }
  return enterThroughLink(walk, from, link, path);
}

// One part of a name as written: by its spelling, or else by the one entry
// that matches it.
Step enterWrittenPart(Walk& walk, const Directory& from, const std::string& part) {
  Step step = enterDirectory(walk, from, part);
  step.entry = part;
  // A part that is there by its spelling, even where it leads nowhere, is
  // no other entry's name.
  struct stat status {};
  if (step.error != DosError::pathNotFound ||
      fstatat(from.handle, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return step;
  }
  const EntryMatch match = matchingEntry(from.handle, part);
  if (!foundEntry(match.rule)) {
    step = stopped(DosError::pathNotFound, from, true);
    step.rule = match.rule;
    return step;
  }
  // The spelling's own stop is no stop: another entry is walked instead.
  noteStop(walk, WayStop::none, "");
  step = enterDirectory(walk, from, match.entry);
  step.entry = match.entry;
  step.rule = match.rule;
  return step;
}

std::string writtenKey(const std::vector<std::string>& parts, std::size_t count) {
  std::string key;
  for (std::size_t index = 0; index < count; ++index) {
    key.push_back(kSlash);
    key += parts[index];
  }
  return key;
}

// The first `known` parts of a way found before, as the trace shows them;
// those of the working directory, which was never walked, have their own
// spelling.
void traceKnownParts(Walk& walk, const std::vector<std::string>& parts, std::size_t known) {
  for (std::size_t index = 1; index <= known; ++index) {
    const auto found = walk.cache.written.find(writtenKey(parts, index));
    if (found == walk.cache.written.end()) {
      addTrace(walk, parts[index - 1], parts[index - 1], EntryRule::asSpelled);
    } else {
      addTrace(walk, parts[index - 1], found->second.entry, found->second.rule);
    }
  }
}

// The directory the first `count` parts lead to. A directory is found once
// a run; a failure is not kept, so that it is looked for again and reported
// where it is met.
Step walkWritten(Walk& walk, const std::vector<std::string>& parts, std::size_t count) {
  NameCache& cache = walk.cache;
  // The key of the way found so far, shortened by a part at a time until
  // the cache knows it, then lengthened again as the walk goes on.
  std::string key = writtenKey(parts, count);
  std::size_t known = count;
  while (known > 0 && cache.written.count(key) == 0) {
    --known;
    key.resize(key.size() - parts[known].size() - 1);
  }
  if (walk.trace != nullptr) traceKnownParts(walk, parts, known);
  Step step;
  if (known > 0) {
    const std::string& path = cache.written.at(key).path;
    step.directory = {cache.handles.at(path), path};
  } else {
    step.directory = rootDirectory(cache);
  }
  if (step.directory.handle < 0) return stopped(DosError::pathNotFound, step.directory);
  for (std::size_t index = known; index < count; ++index) {
    step = enterWrittenPart(walk, step.directory, parts[index]);
    addTrace(walk, parts[index], step.entry, step.rule);
    if (step.error != DosError::none) return step;
    key.push_back(kSlash);
    key += parts[index];
    cache.written[key] = {step.directory.path, step.entry, step.rule};
  }
  return step;
}

// The components of the absolute path a name as written stands for; none
// when the working directory cannot be read. Only the current drive reaches
// the platform, so a drive prefix says nothing.
std::optional<std::vector<std::string>> absoluteParts(const std::string& name, NameCache& cache) {
  std::vector<std::string> parts;
  if (!startsAtRoot(name)) {
    if (!workingDirectory(cache)) return std::nullopt;
    parts = cache.workingParts;
  }
  addPlaceParts(parts, withoutDrivePrefix(name));
  return parts;
}

PlacedEntry placedIn(const Directory& directory, const std::string& entry) {
  PlacedEntry placed;
  placed.directory = directory.handle;
  placed.directoryPath = directory.path;
  placed.entry = entry;
  placed.path = joinedPath(directory.path, entry);
  return placed;
}

PlacedEntry refused(DosError error, const Directory& where) {
  PlacedEntry placed;
  placed.error = error;
  placed.directoryPath = where.path;
  return placed;
}

// A Linux path as the way to its final part and that part.
struct LinuxPathEnd {
  std::string way;
  std::string finalPart;
  // It ends at a directory ("menus/", ".."), which the whole path leads to.
  bool atDirectory = false;
};

LinuxPathEnd endOfLinuxPath(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  LinuxPathEnd end;
  end.finalPart = slash == std::string::npos ? path : path.substr(slash + 1);
  end.way = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  end.atDirectory = end.finalPart.empty() || end.finalPart == kThisDirectoryEntry ||
                    end.finalPart == kParentDirectoryEntry;
  return end;
}

// A directory a path ends at: only looked at, as no file service opens or
// replaces a directory.
PlacedEntry placedDirectory(const Directory& directory) {
  PlacedEntry placed = placedIn({-1, parentPathOf(directory.path)}, "");
  placed.path = directory.path;
  placed.exists = fstat(directory.handle, &placed.status) == 0;
  return placed;
}

// The entry found, with where the walk stopped short, if it did.
PlacedEntry withStop(PlacedEntry placed, const Walk& walk) {
  placed.stop = walk.stop;
  placed.stoppedAt = walk.stoppedAt;
  placed.systemError = walk.systemError;
  return placed;
}

PlacedEntry placeEntry(Walk& walk, const Directory& directory, const std::string& part, Links links,
                       bool written);

// The entry a link in an entry's place leads to.
PlacedEntry placeThroughLink(Walk& walk, const Directory& directory, const std::string& entry,
                             Links links) {
  const std::string linkPath = joinedPath(directory.path, entry);
  const int link = openat(directory.handle, entry.c_str(), kEntryHold);
  if (link < 0) return refused(noteRefusal(walk, linkPath, errno, Action::openingFile), directory);
  const LinkText text = followedLinkText(walk, directory.handle, link, linkPath);
  close(link);
  if (text.error != DosError::none) return refused(text.error, directory);
  const LinuxPathEnd end = endOfLinuxPath(text.target);
  const Step step = walkLinuxPath(walk, directory, end.atDirectory ? text.target : end.way);
  if (step.missing && !end.atDirectory) {
    // A link to a file in a directory that is not there leads to no file.
    PlacedEntry missing = refused(DosError::none, step.directory);
    missing.path = linkPath;
    return missing;
  }
  if (step.error != DosError::none) return refused(step.error, step.directory);
  if (end.atDirectory) return placedDirectory(step.directory);
  return placeEntry(walk, step.directory, end.finalPart, links, false);
}

// The entry a part stands for in a directory held open: by its spelling;
// else, for a part as written, by the DOS-name rules; else the entry a new
// file would get. A link in its place is followed when it may be.
PlacedEntry placeEntry(Walk& walk, const Directory& directory, const std::string& part, Links links,
                       bool written) {
  PlacedEntry placed = placedIn(directory, part);
  // fstatat without following: a symbolic link exists in its own right,
  // even a dangling one.
  if (fstatat(directory.handle, part.c_str(), &placed.status, AT_SYMLINK_NOFOLLOW) == 0) {
    placed.exists = true;
    if (written) addTrace(walk, part, part, EntryRule::asSpelled);
  } else if (errno != ENOENT) {
    const std::string path = joinedPath(directory.path, part);
    return refused(noteRefusal(walk, path, errno, Action::other), directory);
  } else if (written) {
    const EntryMatch match = matchingEntry(directory.handle, part);
    addTrace(walk, part, match.entry, match.rule);
    if (foundEntry(match.rule)) {
      placed = placedIn(directory, match.entry);
      placed.exists =
          fstatat(directory.handle, match.entry.c_str(), &placed.status, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (!placed.exists) {
      // A new file is named as DOS would show it; where that differs from
      // the spelling looked at, an entry may have that name without being
      // found.
      const std::string shown = shownFormOf(part);
      placed = placedIn(directory, shown);
      struct stat taken {};
      placed.newNameTaken = shown != part && fstatat(directory.handle, shown.c_str(), &taken,
                                                     AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  if (!placed.exists || !S_ISLNK(placed.status.st_mode) || links == Links::never) return placed;
  return placeThroughLink(walk, directory, placed.entry, links);
}

}  // namespace

LinkRefusal linkRefusalOf(const struct stat& link, int folder, uid_t user) {
  // Anybody else's link could lead a run, perhaps root's, to any file that
  // run may write.
  if (link.st_uid != 0) {
    return link.st_uid == user ? LinkRefusal::none : LinkRefusal::anotherUsersLink;
  }
  // A second name of one of root's links, which anybody may make where
  // the kernel allows it, sits where its maker chose.
  if (link.st_nlink != 1) return LinkRefusal::secondName;
  struct stat status {};
  if (fstat(folder, &status) != 0) return LinkRefusal::folderUnseen;
  return rootsLinkFolderRefusal(link, status, user);
}

NameCache::NameCache() : user(geteuid()) {}

NameCache::~NameCache() {
  for (const auto& [path, handle] : handles) close(handle);
}

std::optional<std::string> workingDirectory(NameCache& cache) {
  if (cache.workingDirectory) return cache.workingDirectory;
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  const std::string working(buffer.data());
  // The working directory is held by the process itself: walking on from
  // it needs no way to it, which somebody could have changed since.
  const int handle = keptHandle(cache, working, open(kThisDirectoryEntry, kDirectoryStep));
  if (handle < 0) return std::nullopt;
  cache.workingDirectory = working;
  cache.workingParts = linuxPartsOf(working);
  const std::vector<std::string>& parts = cache.workingParts;
  if (!parts.empty()) {
    cache.written[writtenKey(parts, parts.size())] = {working, parts.back(), EntryRule::asSpelled};
  }
  return cache.workingDirectory;
}

PlacedEntry placeName(const std::string& name, Links links, NameCache& cache, NameTrace* trace) {
  Walk walk{cache, trace};
  // A name whose final part is an entry's, in a folder written as an
  // earlier name wrote it, is in the directory that name's walk found. A
  // trace shows every part, so it walks them all.
  const std::size_t finalStart = finalPartStart(name);
  const std::string finalPart = name.substr(finalStart);
  const std::string_view folder = std::string_view(name).substr(0, finalStart);
  const bool entryAtEnd = trace == nullptr && !finalPart.empty() && !isThisDirectory(finalPart) &&
                          !isParentDirectory(finalPart);
  if (entryAtEnd) {
    const auto known = cache.folders.find(folder);
    if (known != cache.folders.end()) {
      const Directory directory{known->second.handle, known->second.path};
      return withStop(placeEntry(walk, directory, finalPart, links, true), walk);
    }
  }
  const std::optional<std::vector<std::string>> parts = absoluteParts(name, cache);
  if (!parts) return refused(DosError::pathNotFound, {});
  if (parts->empty()) {
    const Directory root = rootDirectory(cache);
    PlacedEntry placed = placedIn(root, "");
    placed.path = kRoot;
    placed.exists = root.handle >= 0 && fstat(root.handle, &placed.status) == 0;
    return placed;
  }
  const Step step = walkWritten(walk, *parts, parts->size() - 1);
  if (step.error != DosError::none) return withStop(refused(step.error, step.directory), walk);
  // Only a way found is kept, as walkWritten keeps only those.
  if (entryAtEnd) {
    cache.folders.emplace(std::string(folder),
                          NameCache::FoundFolder{step.directory.path, step.directory.handle});
  }
  return withStop(placeEntry(walk, step.directory, parts->back(), links, true), walk);
}

NameTrace traceOfName(const std::string& name) {
  NameCache cache;
  NameTrace trace;
  trace.fromWorkingDirectory = !startsAtRoot(name);
  const PlacedEntry placed = placeName(name, Links::followTrusted, cache, &trace);
  trace.error = placed.error;
  trace.directory = placed.directoryPath;
  trace.path = placed.path;
  trace.exists = placed.error == DosError::none && placed.exists;
  trace.isDirectory = trace.exists && S_ISDIR(placed.status.st_mode);
  return trace;
}

PlacedEntry placeLinuxPath(const std::string& path, NameCache& cache) {
  if (path.empty() || path.front() != kSlash) return refused(DosError::pathNotFound, {});
  Walk walk{cache, nullptr};
  const LinuxPathEnd end = endOfLinuxPath(path);
  const Step step = walkLinuxPath(walk, {}, end.atDirectory ? path : end.way);
  if (step.error != DosError::none) return withStop(refused(step.error, step.directory), walk);
  if (end.atDirectory) return placedDirectory(step.directory);
  return withStop(placeEntry(walk, step.directory, end.finalPart, Links::followTrusted, false),
                  walk);
}

// The components of a Linux path. A backslash is an ordinary byte here.
std::vector<std::string> linuxPartsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = std::min(path.find(kSlash, start), path.size());
    if (slash > start) parts.emplace_back(path, start, slash - start);
    start = slash + 1;
  }
  return parts;
}

std::string joinedPath(const std::string& directory, const std::string& entry) {
  return directory == kRoot ? directory + entry : directory + kSlash + entry;
}
