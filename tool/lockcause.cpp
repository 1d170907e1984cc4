#include "tool/lockcause.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/runlock.h"

namespace {

constexpr std::size_t kHoldersNamed = 3;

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

std::string userName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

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
        userName());
  }
  return "";
}

std::string openingCause(int error, const struct stat& status) {
  switch (error) {
    case EROFS:
      return "ZALTO.LCK is on a file system mounted read-only";
    case EACCES:
      return fmt::format("ZALTO.LCK may not be written by {} (mode {:04o}, owner {})", userName(),
                         status.st_mode & 07777, status.st_uid);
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

// Whether any handle of the process holds the lock whose /proc/locks form
// ("fe:00:10956141") is given: each handle's fdinfo lists the locks taken
// through it.
bool holdsLock(const std::string& process, const std::string& lockedFile) {
  const std::string folder = "/proc/" + process + "/fdinfo";
  DIR* handles = opendir(folder.c_str());
  if (handles == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(handles)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(folder + "/" + entry->d_name);
    for (std::string line; !found && std::getline(in, line);) {
      found = line.starts_with("lock:") && line.find(" " + lockedFile + " ") != std::string::npos;
    }
    if (found) break;
  }
  closedir(handles);
  return found;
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
  const Handle file(
      openat(folder.value, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.value < 0) return openingCause(errno, status);
  return lockingCause(file.value);
}

std::string lockHolders() {
  const Handle folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.value < 0) return "";
  struct stat status {};
  if (fstatat(folder.value, lockEntryName(folder.value).c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    return "";
  }
  const std::string lockedFile =
      fmt::format("{:02x}:{:02x}:{}", major(status.st_dev), minor(status.st_dev), status.st_ino);
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return "";
  std::vector<std::string> holders;
  const std::string self = std::to_string(getpid());
  while (const dirent* process_entry = readdir(processes)) {
    const std::string process = process_entry->d_name;
    if (process == self || process.find_first_not_of("0123456789") != std::string::npos) continue;
    if (holdsLock(process, lockedFile)) {
      holders.push_back(
          fmt::format("process {} ({})", process, firstLine("/proc/" + process + "/comm")));
    }
    if (holders.size() == kHoldersNamed) break;
  }
  closedir(processes);
  std::string text;
  for (const std::string& holder : holders) text += (text.empty() ? "" : ", ") + holder;
  return text;
}
