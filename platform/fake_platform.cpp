/*
 * Simulates a DOS machine in memory: files and directories are kept under full backslash names,
 * and each opening gets a handle with its own position and rights. A name passed to a file service
 * goes through placeOf, which matches it part by part against the stored entries. Most services
 * then pass through scripted, which logs the call and may answer with an error set up beforehand,
 * before the service does its work. Replacing a file takes a fixed order: createReplacement,
 * writes, closeFile, commitReplacement, then syncDirectoryOf. The clock moves only by the sleeps
 * asked for.
 */
#include "platform/fake_platform.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/dosname.h"

namespace {

constexpr char kSeparator = '\\';
constexpr const char* kRoot = "\\";
constexpr char kFakeDrive = 'C';

// The access code of an open-mode byte, as the Linux platform reads it: 0
// read, 1 write, 2 read-write; 3 to 7 are no access DOS knows and are
// refused. The sharing bits above it change nothing.
constexpr std::uint8_t kAccessBits = 0x07;
constexpr std::uint8_t kAccessRead = 0x00;
constexpr std::uint8_t kAccessWrite = 0x01;
constexpr std::uint8_t kAccessReadWrite = 0x02;

// Upper case with backslashes, the form scripted name fragments are
// compared in.
std::string foldedName(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  for (char c : text) folded.push_back(isNameSeparator(c) ? kSeparator : upperCasedLetter(c));
  return folded;
}

std::string joinedName(const std::vector<std::string>& parts) {
  if (parts.empty()) return kRoot;
  std::string name;
  for (const std::string& part : parts) {
    name.push_back(kSeparator);
    name += part;
  }
  return name;
}

// The directory a DOS name lies in; the root lies in itself.
std::string parentOf(const std::string& dosName) {
  const std::size_t last = dosName.rfind(kSeparator);
  // "\A\B" gives "\A". In "\A" the only separator is at index 0, and cutting there would leave an
  // empty name instead of the root.
  if (last == 0 || last == std::string::npos) return kRoot;
  return dosName.substr(0, last);
}

bool isRoot(const std::string& dosName) { return dosName == kRoot; }

std::string childName(const std::string& directory, const std::string& entry) {
  // The root already ends in the separator, so a second one would give "\\A", a name no stored
  // entry has.
  return isRoot(directory) ? kRoot + entry : directory + kSeparator + entry;
}

// The name an entry has within its directory.
std::string entryNameOf(const std::string& storedName) {
  return storedName.substr(storedName.rfind(kSeparator) + 1);
}

}  // namespace

// The switch has no default case, so that a compiler can warn when a new kind of call has no name
// here.
const char* fakeCallName(FakeCall call) {
  switch (call) {
    case FakeCall::openFile:
      return "openFile";
    case FakeCall::readFile:
      return "readFile";
    case FakeCall::writeFile:
      return "writeFile";
    case FakeCall::syncFile:
      return "syncFile";
    case FakeCall::closeFile:
      return "closeFile";
    case FakeCall::createReplacement:
      return "createReplacement";
    case FakeCall::commitReplacement:
      return "commitReplacement";
    case FakeCall::syncDirectoryOf:
      return "syncDirectoryOf";
    case FakeCall::openLockFile:
      return "openLockFile";
    case FakeCall::tryLock:
      return "tryLock";
    case FakeCall::openForAppending:
      return "openForAppending";
    case FakeCall::truncateFile:
      return "truncateFile";
    case FakeCall::seekFile:
      return "seekFile";
  }
  return "unknown";
}

// The root has to be there from the start: placeOf begins its walk at it, and addDirectory stops
// at it without storing it.
FakePlatform::FakePlatform() { directories_.insert(kRoot); }

// ---------------------------------------------------------------------------
// Names.

std::vector<std::string> FakePlatform::writtenParts(const std::string& name) const {
  std::vector<std::string> parts;
  // The working directory counts from the root whatever its form, so that a
  // test may write it as it would write any other name.
  if (!startsAtRoot(name)) addPlaceParts(parts, withoutDrivePrefix(workingDirectory));
  // The parts are folded onto those of the working directory, so ".." can take those back: "..\A"
  // from "\HOST" gives just "A". This goes by spelling alone, before any entry is looked up.
  addPlaceParts(parts, withoutDrivePrefix(name));
  return parts;
}

std::vector<std::string> FakePlatform::entriesOf(const std::string& directory) const {
  std::vector<std::string> entries;
  // There is no tree: both stores are scanned for names whose parent is this directory. "\A\B.TXT"
  // is therefore an entry of "\A" and not of the root.
  for (const auto& file : files_) {
    if (parentOf(file.first) == directory) entries.push_back(entryNameOf(file.first));
  }
  for (const std::string& stored : directories_) {
    if (!isRoot(stored) && parentOf(stored) == directory) entries.push_back(entryNameOf(stored));
  }
  return entries;
}

// Part by part, as the Linux platform finds a name. Where a part finds
// nothing, the rest of the name is carried on in the form a new entry
// would get. That form may be an entry's name when the part found two
// entries; the flags say that the name found nothing all the same, so that
// the file services never take an entry the name did not find.
FakePlatform::Place FakePlatform::placeOf(const std::string& name,
                                          std::vector<TracedPart>* trace) const {
  Place place;
  place.stored = kRoot;
  for (const std::string& part : writtenParts(name)) {
    // A part is looked up only when the part before it was found and is a directory. After the
    // loop the flag speaks of the last part: false means the path is missing, true without found
    // means only the final entry is.
    place.inDirectory = place.found && directories_.count(place.stored) != 0;
    EntryMatch match;
    if (place.inDirectory) {
      match = entryNamedBy(entriesOf(place.stored), part);
      // Parts after the first miss are not looked up and so leave no trace.
      if (trace != nullptr) trace->push_back(TracedPart{part, match.entry, match.rule});
      place.directory = place.stored;
    }
    place.found = foundEntry(match.rule);
    // With only "\A" stored, "\a\b\c" finds "\A", misses "b" and ends as "\A\B\C", outside any
    // stored directory.
    place.stored = childName(place.stored, place.found ? match.entry : shownFormOf(part));
  }
  return place;
}

NameTrace FakePlatform::traceName(const std::string& name) {
  NameTrace trace;
  trace.fromWorkingDirectory = !startsAtRoot(name);
  const Place place = placeOf(name, &trace.parts);
  trace.directory = place.directory;
  trace.path = place.stored;
  if (!place.inDirectory) trace.error = DosError::pathNotFound;
  trace.exists = place.inDirectory && place.found;
  trace.isDirectory = trace.exists && directories_.count(place.stored) != 0;
  return trace;
}

std::string FakePlatform::dosName(const std::string& name) const { return placeOf(name).stored; }

// Unlike dosName, this looks at no stored entry and reshapes nothing, so set-up can store
// lower-case or overlong names exactly as written.
std::string FakePlatform::spelledName(const std::string& name) const {
  return joinedName(writtenParts(name));
}

// ---------------------------------------------------------------------------
// Set-up.

void FakePlatform::addDirectory(const std::string& name) {
  const std::string directory = spelledName(name);
  if (isRoot(directory)) return;
  // Parents are made first, and the recursion ends at the root. The parent is passed as a full
  // name, so the working directory plays no part after the first call.
  addDirectory(parentOf(directory));
  if (files_.count(directory) != 0) {
    throw std::invalid_argument("fake platform: a file stands where a directory is wanted: " +
                                directory);
  }
  directories_.insert(directory);
}

void FakePlatform::addFile(const std::string& name, const std::string& bytes) {
  const std::string file = spelledName(name);
  if (directories_.count(file) != 0) {
    throw std::invalid_argument("fake platform: a directory stands where a file is wanted: " +
                                file);
  }
  addDirectory(parentOf(file));
  // Only the bytes are set: a file added again keeps its read-only and steerable marks, and
  // handles already open on it see the new contents.
  files_[file].bytes = bytes;
}

void FakePlatform::setReadOnly(const std::string& name, bool readOnly) {
  // The name is resolved as a service would resolve it, so a test may mark a file through another
  // letter case or its short form.
  const auto found = files_.find(dosName(name));
  if (found == files_.end()) {
    throw std::invalid_argument("fake platform: no such file to mark read-only: " + dosName(name));
  }
  found->second.readOnly = readOnly;
}

void FakePlatform::setSteerableByOthers(const std::string& name) {
  const auto found = files_.find(dosName(name));
  if (found == files_.end()) {
    throw std::invalid_argument("fake platform: no such file: " + dosName(name));
  }
  found->second.steerableByOthers = true;
}

// Handles open on the file stay in the table, but reading, writing, seeking or truncating through
// them then answers invalidHandle.
bool FakePlatform::removeFile(const std::string& name) { return files_.erase(dosName(name)) != 0; }

// Calls are numbered as they are recorded; a numbered error takes the call
// before any error scripted by kind, which then stays for a later call.
void FakePlatform::failCallNumber(std::size_t number, DosError error) {
  // The first recorded call has number 1. A second error for the same number replaces the first.
  numberedErrors_[number] = error;
}

// A positive count is used up by matching calls, and a negative one never runs out. An empty
// fragment fits every name, even the empty name of an unknown handle.
void FakePlatform::failCall(FakeCall call, DosError error, int times,
                            const std::string& nameFragment) {
  scriptedErrors_.push_back(ScriptedError{call, error, times, foldedName(nameFragment)});
}

DosError FakePlatform::scripted(FakeCall call, const std::string& name) {
  // The call is logged before its number is read from the size of the log, so the numbering starts
  // at 1. Failed calls are logged and numbered too.
  callLog_.push_back(FakeCallRecord{call, name, endingSignalsHeld});
  const auto numbered = numberedErrors_.find(callLog_.size());
  if (numbered != numberedErrors_.end()) return numbered->second;
  // The first script that fits wins, so scripts for the same kind of call are used up in the order
  // they were added.
  for (ScriptedError& script : scriptedErrors_) {
    if (script.call != call || script.times == 0) continue;
    if (foldedName(name).find(script.nameFragment) == std::string::npos) continue;
    if (script.times > 0) --script.times;
    return script.error;
  }
  return DosError::none;
}

// ---------------------------------------------------------------------------
// Observation.

bool FakePlatform::fileExists(const std::string& name) const {
  return files_.count(dosName(name)) != 0;
}

bool FakePlatform::directoryExists(const std::string& name) const {
  return directories_.count(dosName(name)) != 0;
}

std::string FakePlatform::fileBytes(const std::string& name) const {
  const auto found = files_.find(dosName(name));
  // A missing file and an empty one look the same here; fileExists tells them apart.
  return found == files_.end() ? std::string() : found->second.bytes;
}

std::vector<std::string> FakePlatform::fileNames() const {
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

// Lock handles count as well, until releaseLock or closeFile drops them.
std::size_t FakePlatform::openHandles() const { return open_.size(); }

// ---------------------------------------------------------------------------
// Process services.

DosVersion FakePlatform::dosVersion() { return version; }
bool FakePlatform::isConsoleInput() { return consoleInput; }
bool FakePlatform::isConsoleOutput() { return consoleOutput; }

void FakePlatform::disableBreak() { breakDisabled = true; }

void FakePlatform::restoreBreak() {
  breakDisabled = false;
  ++breakRestores;
}

void FakePlatform::holdEndingSignals() { endingSignalsHeld = true; }

void FakePlatform::releaseEndingSignals() {
  // A release with nothing held is not counted, so the counter gives the number of holds that were
  // really ended.
  if (!endingSignalsHeld) return;
  endingSignalsHeld = false;
  ++endingSignalReleases;
}

void FakePlatform::writeConsole(const std::string& bytes) { console += bytes; }
void FakePlatform::waitForKey() { ++keyWaits; }
std::string FakePlatform::rawCommandTail() { return commandTail; }
CalendarDate FakePlatform::today() { return date; }
LocalTime FakePlatform::localTime() {
  LocalTime now = timeOfDay;
  // The date comes from the same field today uses, so the two can't disagree.
  now.date = date;
  return now;
}
// Nothing waits: the time is only added up, and monotonicMilliseconds returns that sum, so a retry
// loop with a time limit runs through at once.
void FakePlatform::sleepMilliseconds(int milliseconds) { sleptMilliseconds += milliseconds; }
// The throw stands in for the end of the process: no code after the call runs, but the stack
// unwinds, so destructors on the way to the catcher do run.
void FakePlatform::endProcess(int status) { throw FakeProcessEnd{status}; }

char FakePlatform::currentDrive() { return kFakeDrive; }

std::optional<std::string> FakePlatform::currentDirectory(char drive) {
  if (upperCasedLetter(drive) != kFakeDrive) return std::nullopt;
  // In the form the Linux platform gives its working directory.
  std::vector<std::string> parts;
  addPlaceParts(parts, withoutDrivePrefix(workingDirectory));
  std::string directory;
  for (const std::string& part : parts) {
    // Each part brings its own leading separator, so the root gives an empty string and
    // "Host\data" gives "\HOST\DATA".
    directory.push_back(kSeparator);
    directory += shownFormOf(part);
  }
  return directory;
}

// ---------------------------------------------------------------------------
// File services.

OpenResult FakePlatform::openFile(const std::string& name, std::uint8_t openMode) {
  const Place place = placeOf(name);
  const std::string& file = place.stored;
  // The script is asked after the name is resolved but before any check, so the log holds the
  // stored form and a scripted error wins over a missing path.
  const DosError error = scripted(FakeCall::openFile, file);
  if (error != DosError::none) return OpenResult{-1, error};
  if (!place.inDirectory) return OpenResult{-1, DosError::pathNotFound};
  if (!place.found) return OpenResult{-1, DosError::fileNotFound};
  if (directories_.count(file) != 0) return OpenResult{-1, DosError::accessDenied};
  const auto found = files_.find(file);
  if (found == files_.end()) return OpenResult{-1, DosError::fileNotFound};
  const std::uint8_t access = openMode & kAccessBits;
  if (access != kAccessRead && access != kAccessWrite && access != kAccessReadWrite) {
    return OpenResult{-1, DosError::accessDenied};
  }
  const bool writing = access != kAccessRead;
  if (writing && found->second.readOnly) return OpenResult{-1, DosError::accessDenied};
  // Numbers only go up and are not given out again, so a handle kept after its close can't reach a
  // later opening.
  const int handle = nextHandle_++;
  // The last flag is the right to read, which only write access lacks; the one before it marks
  // lock handles.
  open_[handle] = OpenFile{file, 0, writing, false, access != kAccessWrite};
  OpenResult opened;
  opened.handle = handle;
  opened.size = found->second.bytes.size();
  opened.steerableByOthers = found->second.steerableByOthers;
  return opened;
}

std::string FakePlatform::handleName(int handle) const {
  const auto found = open_.find(handle);
  return found == open_.end() ? std::string() : found->second.name;
}

// The file is found by name on every use, so a file removed or renamed under an open handle gives
// null, and the pointer is good only until the stores change.
FakePlatform::FakeFile* FakePlatform::handleFile(int handle) {
  const auto opened = open_.find(handle);
  if (opened == open_.end()) return nullptr;
  const auto found = files_.find(opened->second.name);
  return found == files_.end() ? nullptr : &found->second;
}

TransferResult FakePlatform::readFile(int handle, char* buffer, std::size_t size) {
  const DosError error = scripted(FakeCall::readFile, handleName(handle));
  if (error != DosError::none) return TransferResult{0, error};
  FakeFile* file = handleFile(handle);
  if (file == nullptr) return TransferResult{0, DosError::invalidHandle};
  OpenFile& opened = open_[handle];
  if (!opened.reading) return TransferResult{0, DosError::accessDenied};
  // Zero bytes without an error is the end of the file. The check also keeps the subtraction below
  // from wrapping when a seek went past the end.
  if (opened.position >= file->bytes.size()) return TransferResult{0, DosError::none};
  // With 10 bytes stored and the position at 8, a request for 4 gives 2.
  const std::size_t count = std::min(size, file->bytes.size() - opened.position);
  file->bytes.copy(buffer, count, opened.position);
  opened.position += count;
  return TransferResult{count, DosError::none};
}

DosError FakePlatform::seekFile(int handle, std::uint64_t offset) {
  const DosError error = scripted(FakeCall::seekFile, handleName(handle));
  if (error != DosError::none) return error;
  if (handleFile(handle) == nullptr) return DosError::invalidHandle;
  // The end of the file is no limit here: a read from beyond it gives nothing, and a write from
  // there fills the gap with zero bytes.
  open_[handle].position = static_cast<std::size_t>(offset);
  return DosError::none;
}

TransferResult FakePlatform::writeFile(int handle, const char* data, std::size_t size) {
  const DosError error = scripted(FakeCall::writeFile, handleName(handle));
  if (error != DosError::none) return TransferResult{0, error};
  FakeFile* file = handleFile(handle);
  if (file == nullptr) return TransferResult{0, DosError::invalidHandle};
  OpenFile& opened = open_[handle];
  if (!opened.writing) return TransferResult{0, DosError::accessDenied};
  // A full disk takes what fits and reports no error: the caller sees the
  // short count, as DOS reports it.
  std::size_t count = size;
  // A negative freeSpace means no limit. With 3 bytes free, a write of 5 stores 3, and the next
  // stores 0, still without an error. Overwriting uses up space just as growing does.
  if (freeSpace >= 0) count = std::min(count, static_cast<std::size_t>(freeSpace));
  std::string& bytes = file->bytes;
  // An appending handle goes to the current end before each write, so it overwrites nothing even
  // if the file grew or was cut since the last one.
  if (opened.appending) opened.position = bytes.size();
  const std::size_t end = opened.position + count;
  // The file has to reach the end of the write first, as replace throws for a position past the
  // size. With 5 bytes, position 3 and count 4, it grows to 7 and bytes 3 to 6 are set.
  if (bytes.size() < end) bytes.resize(end);
  bytes.replace(opened.position, count, data, count);
  opened.position = end;
  if (freeSpace >= 0) freeSpace -= static_cast<long long>(count);
  return TransferResult{count, DosError::none};
}

DosError FakePlatform::syncFile(int handle) {
  const DosError error = scripted(FakeCall::syncFile, handleName(handle));
  if (error != DosError::none) return error;
  // Writes reach the stored bytes at once, so there is nothing to flush and only the handle is
  // checked.
  return open_.count(handle) != 0 ? DosError::none : DosError::invalidHandle;
}

DosError FakePlatform::closeFile(int handle) {
  const DosError error = scripted(FakeCall::closeFile, handleName(handle));
  // DOS lets go of the handle even when the close is refused.
  const auto found = open_.find(handle);
  if (found == open_.end()) return error != DosError::none ? error : DosError::invalidHandle;
  // Closing the handle that holds the lock frees the lock; otherwise it would stay taken with no
  // handle left to release it.
  if (handle == lockHolder_) letGoOfLock();
  open_.erase(found);
  return error;
}

// The fake has no links: the temporary lies beside the target's own entry.
// The fake's directories take every entry.
ReplacementCheck FakePlatform::checkReplacement(const std::string& target) {
  // This check is neither logged nor open to scripted errors, so it doesn't shift the call numbers
  // a test counts on. It changes nothing in the stores.
  const Place targetPlace = placeOf(target);
  const auto found = files_.find(targetPlace.stored);
  ReplacementCheck check;
  check.targetExisted = targetPlace.found && found != files_.end();
  if (!targetPlace.inDirectory) {
    check.error = DosError::pathNotFound;
  } else if (directories_.count(targetPlace.stored) != 0 ||
             (found != files_.end() && (found->second.readOnly || !targetPlace.found))) {
    check.error = DosError::accessDenied;
  }
  return check;
}

OpenResult FakePlatform::createReplacement(const std::string& target,
                                           const std::string& temporary) {
  const Place temporaryPlace = placeOf(temporary);
  const std::string& file = temporaryPlace.stored;
  const Place targetPlace = placeOf(target);
  const std::string& replaced = targetPlace.stored;
  const auto found = files_.find(replaced);
  OpenResult refused;
  // Filled in before any refusal, so the caller learns whether the target existed even when the
  // creation fails.
  refused.targetExisted = targetPlace.found && found != files_.end();
  // The call is logged under the temporary's name, so a script's name fragment has to match that
  // and not the target.
  refused.error = scripted(FakeCall::createReplacement, file);
  if (refused.error != DosError::none) return refused;
  refused.error = DosError::pathNotFound;
  if (!temporaryPlace.inDirectory || !targetPlace.inDirectory) return refused;
  // As an opening for writing: a directory or a read-only file is refused.
  refused.error = DosError::accessDenied;
  if (directories_.count(file) != 0 || directories_.count(replaced) != 0) return refused;
  if (found != files_.end() && found->second.readOnly) return refused;
  // A new file never takes the place of an entry the name did not find, as
  // when two entries differ in letter case only and the new name is one.
  if (!targetPlace.found && found != files_.end()) return refused;
  // A leftover of an earlier run goes.
  files_[file] = FakeFile{};
  const int handle = nextHandle_++;
  open_[handle] = OpenFile{file, 0, true, false, false};
  // The target is only remembered here; its old contents stay readable under its name until the
  // commit.
  replacements_[handle] = Replacement{file, replaced};
  committed_.erase(handle);
  OpenResult created;
  created.handle = handle;
  created.targetExisted = refused.targetExisted;
  return created;
}

DosError FakePlatform::commitReplacement(int handle) {
  const auto found = replacements_.find(handle);
  const std::string temporary = found == replacements_.end() ? "" : found->second.temporary;
  const DosError error = scripted(FakeCall::commitReplacement, temporary);
  // A scripted failure leaves the replacement registered and the temporary in place, so the caller
  // can commit again or discard it.
  if (error != DosError::none) return error;
  if (found == replacements_.end()) return DosError::invalidHandle;
  // DOS renames no open file.
  if (open_.count(handle) != 0) return DosError::accessDenied;
  const std::string target = found->second.target;
  const auto written = files_.find(temporary);
  if (written == files_.end()) return DosError::fileNotFound;
  if (directories_.count(target) != 0) return DosError::accessDenied;
  if (directories_.count(parentOf(target)) == 0) return DosError::pathNotFound;
  // Copied before the erase, which ends the life of the entry the iterator points to. The refusals
  // all lie above this line, so a failed commit leaves both files as they were.
  const FakeFile replacement = written->second;
  files_.erase(written);
  // The whole file record moves, so the target takes the temporary's marks as well as its bytes.
  files_[target] = replacement;
  replacements_.erase(found);
  // Kept for syncDirectoryOf, which accepts only a handle whose replacement was committed.
  committed_[handle] = target;
  return DosError::none;
}

void FakePlatform::discardReplacement(int handle) {
  const auto found = replacements_.find(handle);
  // After a commit there is nothing left to discard, so a late call can't remove the new file. A
  // handle that is still open stays open and needs its own close.
  if (found == replacements_.end()) return;
  files_.erase(found->second.temporary);
  replacements_.erase(found);
}

DosError FakePlatform::syncDirectoryOf(int handle) {
  const auto found = committed_.find(handle);
  const bool known = found != committed_.end();
  const std::string target = known ? found->second : "";
  // The entry goes before the script is asked, so each commit allows one sync: after a scripted
  // error, a second try answers invalidHandle.
  if (known) committed_.erase(found);
  const DosError error = scripted(FakeCall::syncDirectoryOf, target);
  if (error != DosError::none) return error;
  return known ? DosError::none : DosError::invalidHandle;
}

// ---------------------------------------------------------------------------
// The lock between runs.

std::string FakePlatform::publishFile(const std::string& path, const std::string& bytes) {
  // Kept apart from the stored files, so neither name lookup nor fileNames shows it. Publishing to
  // the same path again replaces the bytes.
  publishedFiles[path] = bytes;
  return "";
}

AppendOpening FakePlatform::openForAppending(const std::string& name, bool create) {
  const Place place = placeOf(name);
  AppendOpening opening;
  auto found = files_.find(place.stored);
  const bool exists = place.found && found != files_.end();
  // Set before the scripted error, so a failed opening still reports whether the file was there.
  opening.existed = exists;
  opening.error = scripted(FakeCall::openForAppending, place.stored);
  if (opening.error != DosError::none) return opening;
  // A directory, a read-only file, or one the name did not find (one of
  // two that differ in letter case only) is refused.
  const bool refused = directories_.count(place.stored) != 0 ||
                       (found != files_.end() && (!place.found || found->second.readOnly));
  if (!place.inDirectory) {
    opening.error = DosError::pathNotFound;
  } else if (refused) {
    opening.error = DosError::accessDenied;
  } else if (!exists && !create) {
    opening.error = DosError::fileNotFound;
  }
  if (opening.error != DosError::none) return opening;
  // The file is created only after the refusals are ruled out, so a failed opening leaves no empty
  // file behind.
  if (!exists) found = files_.emplace(place.stored, FakeFile{}).first;
  const std::string& bytes = found->second.bytes;
  opening.handle = nextHandle_++;
  opening.size = bytes.size();
  // An empty file counts as ending with a line feed, since it has no unfinished line that new text
  // would run into.
  opening.endsWithLineFeed = bytes.empty() || bytes.back() == '\n';
  OpenFile opened{place.stored, bytes.size(), true, false, false};
  opened.appending = true;
  open_[opening.handle] = opened;
  return opening;
}

DosError FakePlatform::truncateFile(int handle, std::size_t size) {
  const DosError error = scripted(FakeCall::truncateFile, handleName(handle));
  if (error != DosError::none) return error;
  FakeFile* file = handleFile(handle);
  if (file == nullptr) return DosError::invalidHandle;
  // This only ever shortens: a size beyond the end leaves the file alone. Open positions are not
  // moved; an appending handle finds the new end at its next write.
  if (file->bytes.size() > size) file->bytes.resize(size);
  return DosError::none;
}

OpenResult FakePlatform::openLockFile(const std::string& name) {
  const Place place = placeOf(name);
  const std::string& file = place.stored;
  const DosError error = scripted(FakeCall::openLockFile, file);
  if (error != DosError::none) return OpenResult{-1, error};
  if (!place.inDirectory) return OpenResult{-1, DosError::pathNotFound};
  if (directories_.count(file) != 0) return OpenResult{-1, DosError::accessDenied};
  // A missing lock file is created, and an existing one keeps its bytes. Opening takes no lock;
  // that is left to tryLock.
  if (files_.count(file) == 0) files_[file] = FakeFile{};
  const int handle = nextHandle_++;
  open_[handle] = OpenFile{file, 0, false, true, true};
  return OpenResult{handle, DosError::none};
}

// A refused attempt answers busy as well, so that code which overlooks the
// error can never believe it holds the lock.
LockResult FakePlatform::tryLock(int handle) {
  const DosError error = scripted(FakeCall::tryLock, handleName(handle));
  if (error != DosError::none) return LockResult{LockAttempt::busy, error};
  const auto found = open_.find(handle);
  if (found == open_.end() || !found->second.lock)
    return LockResult{LockAttempt::busy, DosError::invalidHandle};
  if (lockBusyAttempts > 0) {
    // Each refusal uses up one: with 2 set, two attempts answer busy and the third may take the
    // lock. An attempt that ends in a scripted error or on a wrong handle uses up none.
    --lockBusyAttempts;
    return LockResult{LockAttempt::busy, DosError::none};
  }
  // Another opening of the lock file stands for another run: while it holds
  // the lock, this one finds it taken, as on Linux.
  if (lockHeld && lockHolder_ != handle) return LockResult{LockAttempt::busy, DosError::none};
  // The holder may ask again and is told taken once more; no count is kept, so a single release
  // frees the lock.
  lockHeld = true;
  lockHolder_ = handle;
  return LockResult{LockAttempt::taken, DosError::none};
}

void FakePlatform::letGoOfLock() {
  lockHeld = false;
  lockHolder_ = -1;
}

// Only the handle that holds the lock gives it up; any lock handle closes.
void FakePlatform::releaseLock(int handle) {
  // This is neither logged nor scripted, so a release can't be made to fail. Releasing an opening
  // that never got the lock leaves another holder's lock in place.
  if (handle == lockHolder_) letGoOfLock();
  open_.erase(handle);
}

std::int64_t FakePlatform::monotonicMilliseconds() { return sleptMilliseconds; }
