#include "platform/linux_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dosname.h"
#include "platform/linux_errors.h"
#include "platform/linux_names.h"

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
constexpr char kSlash = '/';
constexpr const char* kRoot = "/";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPassedModeBits = 01777;
// The access code of an open-mode byte; the sharing bits above it have no
// Linux counterpart and are left alone.
constexpr std::uint8_t kAccessBits = 0x07;
constexpr std::uint8_t kReadOnlyAccess = 0;
constexpr std::uint8_t kWriteOnlyAccess = 1;
constexpr std::uint8_t kReadWriteAccess = 2;

OpenResult failedOpening(DosError error) { return OpenResult{-1, error}; }

// ---------------------------------------------------------------------------
// Files.

// A symbolic link is followed no more often than the kernel itself would.
constexpr int kLinkHopLimit = 40;
constexpr std::size_t kLinkTextLimit = 4096;
// Opening never waits: a FIFO, a device or a terminal in a file's place is
// refused, not opened.
constexpr int kNeverWaiting = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// A link is followed when it belongs to the user running the program or to
// root, who could have put any file in its place anyway; anybody else's
// link could lead a run, perhaps root's, to any file that run may write.
// The kernel protects links in shared directories the same way.
bool mayFollowLink(uid_t linkOwner) { return linkOwner == geteuid() || linkOwner == 0; }

enum class Links { followTrusted, never };

// The file an entry stands for: the entry itself, or the end of the
// symbolic links that lead from it.
struct PlacedFile {
  DosError error = DosError::none;
  std::string path;  // the file itself, where it is or would be made
  bool exists = false;
  struct stat status {};
  bool newNameTaken = false;  // see ResolvedName
};

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  if (slash == 0 || slash == std::string::npos) return kRoot;
  return path.substr(0, slash);
}

// What a link held open as `handle` points to, as a path of its own.
std::optional<std::string> linkTargetOf(int handle, const std::string& linkPath) {
  std::vector<char> text(kLinkTextLimit);
  const ssize_t length = readlinkat(handle, "", text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
  const std::string target(text.data(), static_cast<std::size_t>(length));
  if (target.front() == kSlash) return target;
  return joinedPath(directoryOf(linkPath), target);
}

// Each step holds the entry open without following it, so that what is
// checked is what is read: a link swapped in after the check is never
// followed, and its target is read from the very link whose owner passed.
PlacedFile placeOf(const std::string& path, Links links) {
  PlacedFile placed;
  placed.path = path;
  for (int hop = 0; hop <= kLinkHopLimit; ++hop) {
    const int entry = open(placed.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
      if (errno != ENOENT) placed.error = dosErrorOf(errno, Action::openingFile);
      return placed;
    }
    const bool described = fstat(entry, &placed.status) == 0;
    if (!described || !S_ISLNK(placed.status.st_mode)) {
      close(entry);
      if (!described) placed.error = DosError::accessDenied;
      placed.exists = described;
      return placed;
    }
    std::optional<std::string> target;
    if (links == Links::followTrusted && mayFollowLink(placed.status.st_uid)) {
      target = linkTargetOf(entry, placed.path);
    }
    close(entry);
    if (!target) {
      placed.error = DosError::accessDenied;
      return placed;
    }
    placed.path = *target;
  }
  placed.error = DosError::accessDenied;
  return placed;
}

// The file a name stands for when it is opened or replaced. The entry's
// own status serves unless it is a link, which is followed step by step.
PlacedFile placeOfName(const std::string& name, Links links, NameCache& names) {
  const ResolvedName resolved = resolveName(name, names);
  PlacedFile placed;
  placed.error = resolved.error;
  placed.path = resolved.path;
  placed.newNameTaken = resolved.newNameTaken;
  if (resolved.error != DosError::none || !resolved.exists) return placed;
  if (S_ISLNK(resolved.status.st_mode)) return placeOf(resolved.path, links);
  placed.exists = true;
  placed.status = resolved.status;
  return placed;
}

bool isRegularFile(const PlacedFile& placed) { return S_ISREG(placed.status.st_mode); }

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

// Opens a file found regular, and checks once more on the handle, as the
// entry may have changed since it was looked at; gives its size from there.
OpenResult openRegularFile(const std::string& path, int flags, Action action = Action::openingFile,
                           mode_t mode = 0) {
  const int handle = open(path.c_str(), flags | kNeverWaiting, mode);
  if (handle < 0) return failedOpening(dosErrorOf(errno, action));
  struct stat status {};
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    return failedOpening(DosError::accessDenied);
  }
  OpenResult opened;
  opened.handle = handle;
  opened.size = static_cast<std::size_t>(status.st_size);
  return opened;
}

DosError syncHandle(int handle) {
  while (fsync(handle) != 0) {
    if (errno != EINTR) return dosErrorOf(errno, Action::syncing);
  }
  return DosError::none;
}

// A replacement keeps the owner, group and mode of the file it replaces,
// set on its handle, so that nothing a path leads to in the meantime is
// ever changed. Who may not give the owner keeps the group if they may, and
// otherwise what the kernel gave. The set-user and set-group bits never
// pass: no text file of the system needs them, and one planted with them
// must not hand them on to content a run wrote.
DosError passAttributes(int handle, const struct stat& replaced) {
  if (fchown(handle, replaced.st_uid, replaced.st_gid) != 0 &&
      fchown(handle, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    // The group stays as the kernel gave it.
  }
  if (fchmod(handle, replaced.st_mode & kPassedModeBits) != 0) {
    return dosErrorOf(errno, Action::other);
  }
  return DosError::none;
}

int createExclusively(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
}

// The temporary for a replacement, made anew beside the file replaced:
// one left behind by a run that was killed, or anything else in its place,
// is removed and the creation made once more.
OpenResult createTemporary(const std::string& path) {
  int handle = createExclusively(path);
  if (handle < 0 && errno == EEXIST) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      return failedOpening(dosErrorOf(errno, Action::other));
    }
    handle = createExclusively(path);
  }
  if (handle < 0) return failedOpening(dosErrorOf(errno, Action::creatingEntry));
  return OpenResult{handle, DosError::none};
}

// What opening the file for writing would refuse: no write permission, a
// read-only file system, an immutable file, a program running from it.
DosError checkWritable(const std::string& path) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return DosError::none;
  return dosErrorOf(errno, Action::openingFile);
}

std::string finalPartOf(const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) return name.substr(separator + 1);
  return hasDrivePrefix(name) ? name.substr(2) : name;
}

struct flock wholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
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

// A standard handle that was closed at the start would be the next file
// opened, and the console output of the run would go into that file.
void openMissingStandardHandles() {
  for (const int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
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
  const std::optional<std::string> working = workingDirectory(names_);
  if (!working) return std::nullopt;
  // A directory DOS cannot name keeps its own letters, upper-cased: a cut of
  // it would name another directory. Name preparation leaves the current
  // directory unchecked, so such a directory does not stop a run.
  std::string dosForm;
  for (const std::string& part : linuxPartsOf(*working)) {
    dosForm.push_back(kBackslash);
    dosForm += shownFormOf(part);
  }
  return dosForm;
}

OpenResult LinuxPlatform::openFile(const std::string& name, std::uint8_t openMode) {
  const PlacedFile placed = placeOfName(name, Links::followTrusted, names_);
  if (placed.error != DosError::none) return failedOpening(placed.error);
  if (!placed.exists) return failedOpening(DosError::fileNotFound);
  // Linux lets a directory be opened for reading; DOS does not.
  if (!isRegularFile(placed)) return failedOpening(DosError::accessDenied);
  const std::optional<int> access = accessFlagsOf(openMode);
  if (!access) return failedOpening(DosError::accessDenied);
  const OpenResult opened = openRegularFile(placed.path, *access);
  if (opened.error == DosError::none && *access != O_RDONLY) writing_.insert(opened.handle);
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

TransferResult LinuxPlatform::writeFile(int handle, const char* data, std::size_t size) {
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

DosError LinuxPlatform::syncFile(int handle) { return syncHandle(handle); }

DosError LinuxPlatform::closeFile(int handle) {
  const bool written = writing_.erase(handle) != 0 || replacements_.count(handle) != 0;
  // Linux lets go of the handle even when the close is interrupted, so an
  // interruption is no failure and the close is never tried again.
  if (close(handle) != 0 && errno != EINTR) {
    return dosErrorOf(errno, written ? Action::closingWritten : Action::other);
  }
  return DosError::none;
}

OpenResult LinuxPlatform::createReplacement(const std::string& target,
                                            const std::string& temporary) {
  const PlacedFile replaced = placeOfName(target, Links::followTrusted, names_);
  OpenResult refused = failedOpening(replaced.error);
  refused.targetExisted = replaced.exists;
  if (replaced.error != DosError::none) return refused;
  if (replaced.exists) {
    refused.error = isRegularFile(replaced) ? checkWritable(replaced.path) : DosError::accessDenied;
    if (refused.error != DosError::none) return refused;
  } else if (replaced.newNameTaken) {
    // A new file never takes the place of an entry the name did not find,
    // as when two entries differ in letter case only and the new name is one.
    refused.error = DosError::accessDenied;
    return refused;
  }
  const std::string temporaryPath = joinedPath(directoryOf(replaced.path), finalPartOf(temporary));
  OpenResult created = createTemporary(temporaryPath);
  created.targetExisted = replaced.exists;
  if (created.error != DosError::none) return created;
  if (replaced.exists) {
    const DosError passing = passAttributes(created.handle, replaced.status);
    if (passing != DosError::none) {
      close(created.handle);
      unlink(temporaryPath.c_str());
      refused.error = passing;
      return refused;
    }
  }
  replacements_[created.handle] = Replacement{temporaryPath, replaced.path};
  committed_.erase(created.handle);
  return created;
}

DosError LinuxPlatform::commitReplacement(int handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return DosError::invalidHandle;
  // One rename, so that the target is never missing: a reader finds either
  // the old file or the new one. A missing target gets a new entry here.
  if (rename(found->second.temporaryPath.c_str(), found->second.replacedPath.c_str()) != 0) {
    return dosErrorOf(errno, Action::creatingEntry);
  }
  committed_[handle] = directoryOf(found->second.replacedPath);
  replacements_.erase(found);
  return DosError::none;
}

void LinuxPlatform::discardReplacement(int handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return;
  unlink(found->second.temporaryPath.c_str());
  replacements_.erase(found);
}

DosError LinuxPlatform::syncDirectoryOf(int handle) {
  const auto found = committed_.find(handle);
  if (found == committed_.end()) return DosError::invalidHandle;
  const std::string path = found->second;
  committed_.erase(found);
  const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return dosErrorOf(errno, Action::findingDirectory);
  const DosError error = syncHandle(directory);
  close(directory);
  return error;
}

OpenResult LinuxPlatform::openLockFile(const std::string& name) {
  // Never through a link: a run would otherwise create or open, read-write,
  // whatever file the link names.
  const PlacedFile placed = placeOfName(name, Links::never, names_);
  if (placed.error != DosError::none) return failedOpening(placed.error);
  if (placed.exists && !isRegularFile(placed)) return failedOpening(DosError::accessDenied);
  // The file is never removed: a run that removed it could leave a waiting
  // run holding a lock on a file nobody else can find.
  return openRegularFile(placed.path, O_RDWR | O_CREAT,
                         placed.exists ? Action::openingFile : Action::creatingEntry, kNewFileMode);
}

// An open-file-description lock: a classic record lock would be dropped as
// soon as the process closed any handle of the same file.
LockResult LinuxPlatform::tryLock(int handle) {
  struct flock lock = wholeFileLock(F_WRLCK);
  while (fcntl(handle, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult{LockAttempt::busy, DosError::none};
    return LockResult{LockAttempt::busy, DosError::lockViolation};
  }
  return LockResult{LockAttempt::taken, DosError::none};
}

void LinuxPlatform::releaseLock(int handle) {
  struct flock lock = wholeFileLock(F_UNLCK);
  fcntl(handle, F_OFD_SETLK, &lock);
  close(handle);
}
