#include "tool/base/lockcause.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/cp437.h"
#include "common/runlock.h"
#include "platform/linux_lockfile.h"
#include "tool/base/owners.h"

namespace {

constexpr std::size_t kHoldersNamed = 3;
// The permission bits of a mode, with the set-ID and sticky bits.
constexpr mode_t kPermissionBits = 07777;

// A handle held for one look.
struct Handle {
  int value = -1;
  explicit Handle(int opened) : value(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value >= 0) close(value);
  }
};

// The lock file's entry in the current folder, by the programs' name
// rules: the name as written, or else the one entry equal to it ignoring
// letter case (zalto.lck). The entry itself, not where a link there leads.
std::string lockEntryName(int folder) {
  struct stat status {};
  if (fstatat(folder, kLockFileName, &status, AT_SYMLINK_NOFOLLOW) == 0) return kLockFileName;
  DIR* entries = fdopendir(dup(folder));
  if (entries == nullptr) return kLockFileName;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(entries)) {
    if (strcasecmp(entry->d_name, kLockFileName) == 0) found.emplace_back(entry->d_name);
  }
  closedir(entries);
  return found.size() == 1 ? found.front() : kLockFileName;
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// A lock file not there yet: what keeps a run from making it.
std::string creationCause(int folder) {
  struct statvfs volume {};
  if (fstatvfs(folder, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    return "the statistics folder is on a file system mounted read-only, so ZALTO.LCK cannot "
           "be made";
  }
  if (faccessat(folder, ".", W_OK, AT_EACCESS) != 0) {
    return fmt::format(
        "the statistics folder may not be written by {}, so ZALTO.LCK cannot be "
        "made",
        userText(geteuid()));
  }
  return "";
}

std::string openingCause(int error, const struct stat& status) {
  switch (error) {
    case EROFS:
      return "ZALTO.LCK is on a file system mounted read-only";
    case EACCES:
      return fmt::format("ZALTO.LCK may not be written by {} (mode {:04o}, owner {})",
                         userText(geteuid()), status.st_mode & kPermissionBits, status.st_uid);
    case EPERM:
      return "ZALTO.LCK is immutable or append-only (lsattr ZALTO.LCK shows it)";
    default:
      return fmt::format("ZALTO.LCK cannot be opened for writing: {}", std::strerror(error));
  }
}

std::string lockingCause(int handle) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(handle, F_OFD_GETLK, &lock) == 0) return "";
  if (errno == ENOLCK) {
    return "the file system of the statistics folder keeps no locks (ENOLCK): on NFS, no lock "
           "service answers";
  }
  return fmt::format("the file system refuses the lock on ZALTO.LCK: {}", std::strerror(errno));
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The device and inode of the lock file as lock lines give them
// ("fe:00:10956141"), or empty when it cannot be looked at.
std::string lockedFileForm(int folder) {
  struct stat status {};
  if (fstatat(folder, lockEntryName(folder).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return "";
  return fmt::format("{:02x}:{:02x}:{}", major(status.st_dev), minor(status.st_dev), status.st_ino);
}

// A record lock held on the file ("OFDLCK ADVISORY  WRITE -1
// fe:00:10956141 0 EOF", as /proc/locks and, after "lock:", fdinfo give
// it): the kind a run's lock meets. A whole-file lock of flock(2) never
// stands in its way, and a line with "->" is a process waiting for a
// lock, not holding one.
bool isHeldRecordLock(const std::string& line, const std::string& lockedFile) {
  if (line.find("->") != std::string::npos) return false;
  const bool record =
      line.find(" OFDLCK ") != std::string::npos || line.find(" POSIX ") != std::string::npos;
  return record && line.find(" " + lockedFile + " ") != std::string::npos;
}

// What locksThroughHandles gives for a process the tool may not look at.
constexpr int kHiddenHandles = -1;

// The locks held through the handles of a process: each handle's fdinfo
// lists the locks taken through it. None when the process is gone.
int locksThroughHandles(const std::string& process, const std::string& lockedFile) {
  const std::string folder = "/proc/" + process + "/fdinfo";
  DIR* handles = opendir(folder.c_str());
  if (handles == nullptr) return errno == EACCES ? kHiddenHandles : 0;
  int locks = 0;
  while (const dirent* entry = readdir(handles)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(folder + "/" + entry->d_name);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("lock:") && isHeldRecordLock(line, lockedFile)) ++locks;
    }
  }
  closedir(handles);
  return locks;
}

// Every record lock held on the file, whoever holds it; none known when
// /proc/locks cannot be read.
std::optional<int> locksOnFile(const std::string& lockedFile) {
  std::ifstream in("/proc/locks");
  if (!in) return std::nullopt;
  int locks = 0;
  for (std::string line; std::getline(in, line);) {
    if (isHeldRecordLock(line, lockedFile)) ++locks;
  }
  return locks;
}

// The kernel's own answer: the lock that would keep a run's lock off.
LockKind lockInTheWay(int folder) {
  const Handle file(openat(folder, lockEntryName(folder).c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.value < 0) return LockKind::unknown;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(file.value, F_OFD_GETLK, &lock) != 0) return LockKind::unknown;
  if (lock.l_type == F_UNLCK) return LockKind::none;
  return lock.l_type == F_RDLCK ? LockKind::read : LockKind::write;
}

std::string joinedHolders(const std::vector<std::string>& holders) {
  std::string text;
  for (const std::string& holder : holders) text += (text.empty() ? "" : ", ") + holder;
  return text;
}

}  // namespace

std::string lockFileCause() {
  const Handle folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.value < 0) return "";
  const std::string name = lockEntryName(folder.value);
  struct stat status {};
  if (fstatat(folder.value, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? creationCause(folder.value) : "";
  }
  if (S_ISLNK(status.st_mode)) {
    return "ZALTO.LCK is a symbolic link, which no run follows; make it a plain file";
  }
  if (!S_ISREG(status.st_mode)) {
    return fmt::format("ZALTO.LCK is {}, not a regular file", kindOf(status.st_mode));
  }
  // Opened as a run opens it: for writing, which is all its lock takes.
  const Handle file(openat(folder.value, name.c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.value < 0) return openingCause(errno, status);
  return lockingCause(file.value);
}

LockHolding lockHolding() {
  LockHolding holding;
  const Handle folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.value < 0) return holding;
  holding.kind = lockInTheWay(folder.value);
  const std::string lockedFile = lockedFileForm(folder.value);
  if (lockedFile.empty()) return holding;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) {
    holding.unseen = true;
    return holding;
  }
  // The tool's own handles hold none of the runs' locks while it asks;
  // any they hold are counted among those seen, never named.
  const std::string self = std::to_string(getpid());
  int seen = 0;
  bool hidden = false;
  while (const dirent* processEntry = readdir(processes)) {
    const std::string process = processEntry->d_name;
    if (process.find_first_not_of("0123456789") != std::string::npos) continue;
    const int locks = locksThroughHandles(process, lockedFile);
    hidden = hidden || locks == kHiddenHandles;
    if (locks <= 0) continue;
    seen += locks;
    if (process == self || holding.holders.size() == kHoldersNamed) continue;
    // Any user may name a process of their own as they like, control
    // characters and all.
    holding.holders.push_back(
        fmt::format("process {} ({})", process,
                    visibleText(firstLine("/proc/" + process + "/comm"), TextCode::utf8)));
  }
  closedir(processes);
  // A process the tool may not look at holds a lock only when the file
  // has more locks than those seen; one lock held by several processes
  // (zalto lock and its command) is seen more than once, never less.
  const std::optional<int> all = locksOnFile(lockedFile);
  holding.unseen = hidden && (!all || seen < *all);
  return holding;
}

std::string holderWords(const LockHolding& holding) {
  if (!holding.holders.empty()) return joinedHolders(holding.holders);
  if (holding.unseen) return "a process zalto may not look at, so which one cannot be told here";
  return "";
}

std::optional<LockFileAccess> lockFileAccess() {
  const Handle folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.value < 0) return std::nullopt;
  struct stat status {};
  if (fstatat(folder.value, lockEntryName(folder.value).c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return LockFileAccess{status.st_uid, status.st_mode & kPermissionBits,
                        lockFileAccessBeyondBoard(status, folder.value)};
}

std::string narrowingSymbols(mode_t beyond) {
  std::string classes;
  if ((beyond & S_IRWXG) != 0) classes += 'g';
  if ((beyond & S_IRWXO) != 0) classes += 'o';
  const bool execute = (beyond & (S_IXGRP | S_IXOTH)) != 0;
  return classes + (execute ? "-rwx" : "-rw");
}

std::string openersWords(mode_t beyond) {
  const bool group = (beyond & S_IRWXG) != 0;
  const bool others = (beyond & S_IRWXO) != 0;
  if (group && others) {
    return "users of its group, which the folder is not shared with, and other users";
  }
  if (group) return "users of its group, which the folder is not shared with,";
  return "other users";
}

std::string modeText(mode_t mode) { return fmt::format("{:04o}", mode); }
