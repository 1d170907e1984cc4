#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/dosname.h"
#include "platform/linux_errors.h"
#include "platform/linux_lockfile.h"
#include "platform/linux_names.h"
#include "platform/linux_published.h"
#include "platform/linux_replacement.h"

namespace {

constexpr DosVersion kReportedVersion{6, 22};
constexpr char kDrive = 'C';
// DOS keeps no more than this of a command line.
constexpr std::size_t kCommandTailLimit = 126;
constexpr int kKeyPauseMilliseconds = 200;
constexpr const char* kNullDevice = "/dev/null";
// Without a way to give a closed standard handle a harmless file the run
// does not start; it ends like any start-up failure.
constexpr int kNoStandardHandleStatus = 1;
constexpr char kBackslash = '\\';
// A new file of the programs: all may read it and the owner and group
// write it, less what the process mask takes away. Others never write
// it, whatever the mask: a run of root under the mask 000 would otherwise
// make the statistics, the journal and the menus anybody's to change.
constexpr mode_t kNewFileMode = 0664;
// The access code of an open-mode byte; the sharing bits above it have no
// Linux counterpart and are left alone.
constexpr std::uint8_t kAccessBits = 0x07;
constexpr std::uint8_t kReadOnlyAccess = 0;
constexpr std::uint8_t kWriteOnlyAccess = 1;
constexpr std::uint8_t kReadWriteAccess = 2;

OpenResult failedOpening(DosError error) { return OpenResult{-1, error}; }

// ---------------------------------------------------------------------------
// Files.

// Opening never waits: a FIFO, a device or a terminal in a file's place is
// refused, not opened.
constexpr int kNeverWaiting = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
// Group or others may write it.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
// The permission bits of a mode, with the set-ID and sticky bits.
constexpr mode_t kPermissionBits = 07777;
// A lock file its owner's alone, the mode a new one gets where its folder
// is shared with no group, or cannot be looked at.
constexpr mode_t kPrivateLockFileMode = 0600;

bool isRegularFile(const PlacedEntry& placed) { return S_ISREG(placed.status.st_mode); }

std::optional<int> accessFlagsOf(std::uint8_t openMode) {
  switch (openMode & kAccessBits) {
    case kReadOnlyAccess:
      return O_RDONLY;
    case kWriteOnlyAccess:
      return O_WRONLY;
    case kReadWriteAccess:
      return O_RDWR;
    default:
      return std::nullopt;
  }
}

bool isRootsAlone(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & kWritableByOthers) == 0;
}

// Whether someone other than root may have chosen what an opened file
// says: the file or its directory is not root's alone. Each directory is
// looked at once a run, as it is found once; a look that fails is not
// kept.
bool steerableByOthers(const struct stat& file, int directory, NameCache& names) {
  auto known = names.directoryLooks.find(directory);
  if (known == names.directoryLooks.end()) {
    struct stat folder {};
    if (fstat(directory, &folder) != 0) return true;
    known = names.directoryLooks.emplace(directory, folder).first;
  }
  return !isRootsAlone(file) || !isRootsAlone(known->second);
}

// Opens a file found regular, and checks once more on the handle, as the
// entry may have changed since it was looked at; gives its size from there.
OpenResult openRegularFile(const PlacedEntry& placed, int flags,
                           Action action = Action::openingFile, mode_t mode = 0,
                           struct stat* fileStatus = nullptr) {
  const int handle = openat(placed.directory, placed.entry.c_str(), flags | kNeverWaiting, mode);
  if (handle < 0) return failedOpening(dosErrorOf(errno, action));
  struct stat status {};
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    return failedOpening(DosError::accessDenied);
  }
  OpenResult opened;
  opened.handle = handle;
  opened.size = static_cast<std::size_t>(status.st_size);
  if (fileStatus != nullptr) *fileStatus = status;
  return opened;
}

DosError syncHandle(int handle) {
  while (fsync(handle) != 0) {
    if (errno != EINTR) return dosErrorOf(errno, Action::syncing);
  }
  return DosError::none;
}

// The temporary for a replacement, made anew beside the file replaced:
// one left behind by a run that was killed, or anything else in its place,
// is removed and the creation made once more.
OpenResult createTemporary(int directory, const std::string& name) {
  int handle = createPrivateFile(directory, name);
  if (handle < 0 && errno == EEXIST) {
    if (unlinkat(directory, name.c_str(), 0) != 0 && errno != ENOENT) {
      return failedOpening(dosErrorOf(errno, Action::other));
    }
    handle = createPrivateFile(directory, name);
  }
  if (handle < 0) return failedOpening(dosErrorOf(errno, Action::creatingEntry));
  return OpenResult{handle, DosError::none};
}

// What opening the file for writing would refuse: no write permission, a
// read-only file system, an immutable file, a program running from it.
DosError checkWritable(const PlacedEntry& placed) {
  if (faccessat(placed.directory, placed.entry.c_str(), W_OK, AT_EACCESS) == 0) {
    return DosError::none;
  }
  return dosErrorOf(errno, Action::openingFile);
}

// Why a file may not be replaced, checked before anything is made: what
// opening an existing one for writing would refuse, or a new one's name.
DosError refusalOf(const PlacedEntry& replaced) {
  if (replaced.error != DosError::none) return replaced.error;
  if (replaced.exists) {
    return isRegularFile(replaced) ? checkWritable(replaced) : DosError::accessDenied;
  }
  // A new file never takes the place of an entry the name did not find, as
  // when two entries differ in letter case only and the new name is one.
  if (replaced.newNameTaken) return DosError::accessDenied;
  // A link to a file in a directory that is not there.
  if (replaced.directory < 0) return DosError::fileNotFound;
  return DosError::none;
}

struct flock wholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// A lock file of the run's own user that an earlier build made open to
// others (0644, 0664) is closed to them on the handle the run holds, so
// that a board mends itself at its next launch. A lock file that cannot be
// narrowed works as before: the run goes on with it.
void narrowLockFile(int handle, const struct stat& status, int folder) {
  const mode_t beyond = lockFileAccessBeyondBoard(status, folder);
  if (beyond == 0) return;
  if (fchmod(handle, status.st_mode & kPermissionBits & ~beyond) != 0) {
    // Left as it was; the lock itself is unchanged.
  }
}

// ---------------------------------------------------------------------------
// Process.

std::string joinedArguments(int argc, char** argv) {
  std::string tail;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) tail.push_back(' ');
    tail += argv[index];
  }
  return tail.substr(0, kCommandTailLimit);
}

// Whether each standard handle is open, all three asked at once: a poll
// that waits for nothing marks a closed one, and only when it cannot be
// asked so is each asked on its own.
std::array<bool, 3> closedStandardHandles() {
  std::array<pollfd, 3> handles{
      {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  std::array<bool, 3> closed{};
  if (poll(handles.data(), handles.size(), 0) >= 0) {
    for (std::size_t index = 0; index < handles.size(); ++index) {
      closed[index] = (handles[index].revents & POLLNVAL) != 0;
    }
    return closed;
  }
  for (std::size_t index = 0; index < handles.size(); ++index) {
    closed[index] = fcntl(handles[index].fd, F_GETFD) == -1 && errno == EBADF;
  }
  return closed;
}

// A standard handle that was closed at the start would be the next file
// opened, and the console output of the run would go into that file.
void openMissingStandardHandles() {
  const std::array<bool, 3> closed = closedStandardHandles();
  for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
    if (!closed[static_cast<std::size_t>(handle)]) continue;
    // The lowest free handle is this one: the handles below are open.
    const int opened = open(kNullDevice, handle == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != handle) _exit(kNoStandardHandleStatus);
  }
}

void readOneByte() {
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

LinuxPlatform::LinuxPlatform(int argc, char** argv) : commandTail_(joinedArguments(argc, argv)) {
  openMissingStandardHandles();
}

DosVersion LinuxPlatform::dosVersion() { return kReportedVersion; }

bool LinuxPlatform::isConsoleInput() { return isatty(STDIN_FILENO) == 1; }

bool LinuxPlatform::isConsoleOutput() { return isatty(STDOUT_FILENO) == 1; }

void LinuxPlatform::disableBreak() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  breakSaved_ = sigaction(SIGINT, &ignore, &savedInterrupt_) == 0;
}

void LinuxPlatform::restoreBreak() {
  if (!breakSaved_) return;
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  breakSaved_ = false;
}

void LinuxPlatform::holdEndingSignals() {
  if (endingSignalsHeld_) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&ending, signal);
  endingSignalsHeld_ = sigprocmask(SIG_BLOCK, &ending, &savedSignalMask_) == 0;
}

void LinuxPlatform::releaseEndingSignals() {
  if (!endingSignalsHeld_) return;
  endingSignalsHeld_ = false;
  // A signal that came meanwhile is delivered here, as it would have been.
  sigprocmask(SIG_SETMASK, &savedSignalMask_, nullptr);
}

void LinuxPlatform::writeConsole(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Nobody checks the console: what it refuses is lost.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

void LinuxPlatform::waitForKey() {
  termios saved{};
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    sleepMilliseconds(kKeyPauseMilliseconds);
    readOneByte();
    return;
  }
  // Quiet from the start, so that keys typed during the pause are not shown
  // either; one key ends the wait, without a line end.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  sleepMilliseconds(kKeyPauseMilliseconds);
  // Keys typed before the prompt could be read do not answer it.
  tcflush(STDIN_FILENO, TCIFLUSH);
  readOneByte();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::string LinuxPlatform::rawCommandTail() { return commandTail_; }

CalendarDate LinuxPlatform::today() {
  const time_t now = time(nullptr);
  tm local{};
  // Fails only for a clock beyond any calendar year an int can hold.
  if (localtime_r(&now, &local) == nullptr) return CalendarDate{};
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalTime LinuxPlatform::localTime() {
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return LocalTime{};
  constexpr long kSecondsPerMinute = 60;
  return LocalTime{CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
                   local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(local.tm_gmtoff / kSecondsPerMinute)};
}

void LinuxPlatform::sleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void LinuxPlatform::endProcess(int status) { std::exit(status); }

char LinuxPlatform::currentDrive() { return kDrive; }

std::optional<std::string> LinuxPlatform::currentDirectory(char drive) {
  if (upperCasedLetter(drive) != kDrive) return std::nullopt;
  if (currentDirectory_) return currentDirectory_;
  if (!workingDirectory(names_)) return std::nullopt;
  // A directory DOS cannot name keeps its own letters, upper-cased: a cut of
  // it would name another directory. Name preparation leaves the current
  // directory unchecked, so such a directory does not stop a run.
  std::string dosForm;
  for (const std::string& part : names_.workingParts) {
    dosForm.push_back(kBackslash);
    dosForm += shownFormOf(part);
  }
  currentDirectory_ = dosForm;
  return currentDirectory_;
}

NameTrace LinuxPlatform::traceName(const std::string& name) { return traceOfName(name); }

OpenResult LinuxPlatform::openFile(const std::string& name, std::uint8_t openMode) {
  const PlacedEntry placed = placeName(name, Links::followTrusted, names_);
  if (placed.error != DosError::none) return failedOpening(placed.error);
  if (!placed.exists) return failedOpening(DosError::fileNotFound);
  // Linux lets a directory be opened for reading; DOS does not.
  if (!isRegularFile(placed)) return failedOpening(DosError::accessDenied);
  const std::optional<int> access = accessFlagsOf(openMode);
  if (!access) return failedOpening(DosError::accessDenied);
  struct stat status {};
  OpenResult opened =
      apartFromReplacements(openRegularFile(placed, *access, Action::openingFile, 0, &status));
  // Only a run of root asks: others trust their group with the board, as
  // the set-up has it.
  if (opened.error == DosError::none && names_.user == 0) {
    opened.steerableByOthers = steerableByOthers(status, placed.directory, names_);
  }
  return opened;
}

// One transfer: the kernel gives a regular file, which is all that is
// opened here, whole unless the end comes first, so a short read is the end
// and no further call is needed to find it.
TransferResult LinuxPlatform::readFile(int handle, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t read = ::read(handle, buffer, size);
    if (read >= 0) return TransferResult{static_cast<std::size_t>(read), DosError::none};
    if (errno != EINTR) return TransferResult{0, dosErrorOf(errno, Action::reading)};
  }
}

DosError LinuxPlatform::seekFile(int handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return DosError::seekError;
  }
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return dosErrorOf(errno, Action::reading);
  }
  return DosError::none;
}

TransferResult LinuxPlatform::writeFile(int handle, const char* data, std::size_t size) {
  unmarkForced(handle);
  TransferResult result;
  while (result.count < size) {
    const ssize_t written = write(handle, data + result.count, size - result.count);
    if (written < 0 && errno == EINTR) continue;
    // DOS reports a full disk as a write that stops short.
    if (written < 0 && (errno == ENOSPC || errno == EDQUOT)) return result;
    if (written < 0) {
      result.error = dosErrorOf(errno, Action::writing);
      return result;
    }
    if (written == 0) return result;
    result.count += static_cast<std::size_t>(written);
  }
  return result;
}

DosError LinuxPlatform::syncFile(int handle) {
  const DosError error = syncHandle(handle);
  const auto replacement = replacements_.find(handle);
  if (error == DosError::none && replacement != replacements_.end()) {
    replacement->second.forced = true;
  }
  return error;
}

void LinuxPlatform::unmarkForced(int handle) {
  const auto replacement = replacements_.find(handle);
  if (replacement != replacements_.end()) replacement->second.forced = false;
}

DosError LinuxPlatform::closeFile(int handle) {
  const auto replacement = replacements_.find(handle);
  const bool isReplacement = replacement != replacements_.end();
  if (isReplacement && replacement->second.closed) return DosError::invalidHandle;
  // One forced since its last write has nothing left undone, and its
  // handle goes with the commit or the discard.
  if (isReplacement && replacement->second.forced) {
    replacement->second.closed = true;
    return DosError::none;
  }
  // Any other is closed here, which reports what a write left undone. A
  // replacement is still known by its number until it is committed or
  // given up, which the kernel may give to a file opened meanwhile: such a
  // file is moved to a number of its own (apartFromReplacements).
  if (isReplacement) {
    replacement->second.closed = true;
    replacement->second.released = true;
  }
  // Linux lets go of the handle even when the close is interrupted, so an
  // interruption is no failure and the close is never tried again.
  if (close(handle) != 0 && errno != EINTR) {
    return dosErrorOf(errno, isReplacement ? Action::closingWritten : Action::other);
  }
  return DosError::none;
}

OpenResult LinuxPlatform::apartFromReplacements(OpenResult opened) {
  if (opened.error != DosError::none || replacements_.count(opened.handle) == 0) return opened;
  // Above every number a replacement is known by, so that the new number
  // is none of theirs either.
  const int above = replacements_.rbegin()->first + 1;
  const int moved = fcntl(opened.handle, F_DUPFD_CLOEXEC, above);
  const int error = errno;
  close(opened.handle);
  if (moved < 0) return failedOpening(dosErrorOf(error, Action::openingFile));
  opened.handle = moved;
  return opened;
}

ReplacementCheck LinuxPlatform::checkReplacement(const std::string& target) {
  const PlacedEntry replaced = placeName(target, Links::followTrusted, names_);
  ReplacementCheck check{refusalOf(replaced), replaced.exists, false};
  if (check.error != DosError::none) return check;
  // The effective user decides, as for the creation itself; the kernel
  // also refuses root here for a read-only or immutable directory.
  if (faccessat(replaced.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    check.error = dosErrorOf(errno, Action::creatingEntry);
    check.byDirectory = true;
  }
  return check;
}

OpenResult LinuxPlatform::createReplacement(const std::string& target,
                                            const std::string& temporary) {
  const PlacedEntry replaced = placeName(target, Links::followTrusted, names_);
  OpenResult refused = failedOpening(refusalOf(replaced));
  refused.targetExisted = replaced.exists;
  if (refused.error != DosError::none) return refused;
  const std::string temporaryName = finalPartOf(temporary);
  OpenResult created = createTemporary(replaced.directory, temporaryName);
  created.targetExisted = replaced.exists;
  if (created.error != DosError::none) return created;
  created = apartFromReplacements(created);
  if (created.error != DosError::none) {
    unlinkat(replaced.directory, temporaryName.c_str(), 0);
    return created;
  }
  const int passing = giveReplacementAttributes(created.handle, replaced, kNewFileMode);
  if (passing != 0) {
    close(created.handle);
    unlinkat(replaced.directory, temporaryName.c_str(), 0);
    refused.error = dosErrorOf(passing, Action::other);
    return refused;
  }
  replacements_[created.handle] = Replacement{replaced.directory, temporaryName, replaced.entry};
  committed_.erase(created.handle);
  return created;
}

DosError LinuxPlatform::commitReplacement(int handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return DosError::invalidHandle;
  const Replacement& replacement = found->second;
  // One rename, so that the target is never missing: a reader finds either
  // the old file or the new one. A missing target gets a new entry here.
  if (renameat(replacement.directory, replacement.temporary.c_str(), replacement.directory,
               replacement.replaced.c_str()) != 0) {
    return dosErrorOf(errno, Action::creatingEntry);
  }
  committed_[handle] = replacement.directory;
  // A forced one was kept open past its closing, its number its own; the
  // directory's sync still knows the replacement by it.
  if (!replacement.released) close(handle);
  replacements_.erase(found);
  return DosError::none;
}

void LinuxPlatform::discardReplacement(int handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return;
  unlinkat(found->second.directory, found->second.temporary.c_str(), 0);
  if (!found->second.released) close(handle);
  replacements_.erase(found);
}

DosError LinuxPlatform::syncDirectoryOf(int handle) {
  const auto found = committed_.find(handle);
  if (found == committed_.end()) return DosError::invalidHandle;
  const int held = found->second;
  committed_.erase(found);
  // The walk holds the directory only to walk on from; forcing it to the
  // disk takes a handle that may do so.
  const int directory = openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return dosErrorOf(errno, Action::findingDirectory);
  const DosError error = syncHandle(directory);
  close(directory);
  return error;
}

std::string LinuxPlatform::publishFile(const std::string& path, const std::string& bytes) {
  return writePublishedFile(path, bytes, *this);
}

AppendOpening LinuxPlatform::openForAppending(const std::string& name, bool create) {
  const PlacedEntry placed = placeName(name, Links::followTrusted, names_);
  AppendOpening opening;
  opening.existed = placed.exists;
  if (placed.error != DosError::none) {
    opening.error = placed.error;
  } else if (placed.exists && !isRegularFile(placed)) {
    opening.error = DosError::accessDenied;
  } else if (!placed.exists && !create) {
    opening.error = DosError::fileNotFound;
  } else if (!placed.exists) {
    opening.error = refusalOf(placed);
  }
  if (opening.error != DosError::none) return opening;
  const int flags = O_RDWR | O_APPEND | (placed.exists ? 0 : O_CREAT);
  const OpenResult opened = apartFromReplacements(openRegularFile(
      placed, flags, placed.exists ? Action::openingFile : Action::creatingEntry, kNewFileMode));
  opening.error = opened.error;
  opening.handle = opened.handle;
  opening.size = opened.size;
  if (opened.error != DosError::none || opened.size == 0) return opening;
  // The last byte alone tells whether the file ends with a whole line.
  char last = '\0';
  const ssize_t read = pread(opened.handle, &last, 1, static_cast<off_t>(opened.size - 1));
  if (read < 0) {
    opening.error = dosErrorOf(errno, Action::reading);
    close(opened.handle);
    opening.handle = -1;
    return opening;
  }
  opening.endsWithLineFeed = read == 1 && last == '\n';
  return opening;
}

DosError LinuxPlatform::truncateFile(int handle, std::size_t size) {
  unmarkForced(handle);
  while (ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return dosErrorOf(errno, Action::writing);
  }
  return DosError::none;
}

OpenResult LinuxPlatform::openLockFile(const std::string& name) {
  // Never through a link: a run would otherwise create or open, for
  // writing, whatever file the link names.
  const PlacedEntry placed = placeName(name, Links::never, names_);
  if (placed.error != DosError::none) return failedOpening(placed.error);
  if (placed.exists && !isRegularFile(placed)) return failedOpening(DosError::accessDenied);
  // A new lock file is open to nobody beyond the board (linux_lockfile.h).
  // Its folder is looked at only when there is none: an existing one that
  // is gone by the opening is made private.
  mode_t creationMode = kPrivateLockFileMode;
  if (!placed.exists) {
    struct stat folder {};
    if (fstat(placed.directory, &folder) == 0) creationMode = lockFileCreationMode(folder);
  }
  // The file is never removed: a run that removed it could leave a waiting
  // run holding a lock on a file nobody else can find. Write access is all
  // an exclusive lock takes, so a member of the board's group needs no
  // read permission on another member's lock file.
  struct stat status {};
  const OpenResult opened = apartFromReplacements(openRegularFile(
      placed, O_WRONLY | O_CREAT, placed.exists ? Action::openingFile : Action::creatingEntry,
      creationMode, &status));
  if (opened.error == DosError::none && status.st_uid == names_.user) {
    narrowLockFile(opened.handle, status, placed.directory);
  }
  return opened;
}

// An open-file-description lock: a classic record lock would be dropped as
// soon as the process closed any handle of the same file.
LockResult LinuxPlatform::tryLock(int handle) {
  struct flock lock = wholeFileWriteLock();
  while (fcntl(handle, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult{LockAttempt::busy, DosError::none};
    return LockResult{LockAttempt::busy, DosError::lockViolation};
  }
  return LockResult{LockAttempt::taken, DosError::none};
}

// The lock belongs to the open file description, which no other handle
// shares: closing its one handle lets go of the lock, with no call of its
// own to unlock.
void LinuxPlatform::releaseLock(int handle) { close(handle); }

// CLOCK_MONOTONIC never jumps with the wall clock, so a change of the date
// neither ends a wait at once nor stretches it.
std::int64_t LinuxPlatform::monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
