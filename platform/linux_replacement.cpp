#include "platform/linux_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A temporary is the creator's alone until it carries what the file it
// replaces carries.
constexpr mode_t kPrivateFileMode = 0600;
// The set-user and set-group bits never pass.
constexpr mode_t kPassedModeBits = 01777;
// The access control list of a file, beyond its mode.
constexpr const char* kAccessAclAttribute = "system.posix_acl_access";
// A list that changes size between asking its size and reading it is asked
// for again, but not without end.
constexpr int kAclReadAttempts = 3;
// The file replaced is opened only to read its list: never waiting on a
// FIFO or a device put in its place, never through a link.
constexpr int kAttributeReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// What reading a file's access control list gave: the list, empty when
// the file has none or its file system keeps none, or the error that kept
// it from being read.
struct AclReading {
  std::string acl;
  int error = 0;
};

bool keepsNoList(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// The access control list on a handle. Its size is asked first, so that
// the kernel makes and clears no buffer larger than the list. A list that
// cannot be read is an error, never taken for no list: the new file would
// lose what the old one granted.
AclReading accessAclOn(int handle) {
  for (int attempt = 0; attempt < kAclReadAttempts; ++attempt) {
    const ssize_t size = fgetxattr(handle, kAccessAclAttribute, nullptr, 0);
    if (size < 0) return keepsNoList(errno) ? AclReading{} : AclReading{"", errno};
    if (size == 0) return {};
    std::string acl(static_cast<std::size_t>(size), '\0');
    const ssize_t read = fgetxattr(handle, kAccessAclAttribute, acl.data(), acl.size());
    if (read >= 0) {
      acl.resize(static_cast<std::size_t>(read));
      return {acl, 0};
    }
    if (keepsNoList(errno)) return {};
    if (errno != ERANGE) return {"", errno};
  }
  return {"", EIO};
}

// The list of a file the user may replace but not read (a menu of mode
// 0200, say): reading a list needs no read permission, only a way to the
// file, here its handle's name in /proc, as no call reads a list by a
// handle opened without reading.
AclReading accessAclOfUnreadable(const PlacedEntry& replaced) {
  const int handle =
      openat(replaced.directory, replaced.entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return {"", errno};
  const std::string path = "/proc/self/fd/" + std::to_string(handle);
  AclReading reading;
  const ssize_t size = getxattr(path.c_str(), kAccessAclAttribute, nullptr, 0);
  if (size > 0) {
    reading.acl.resize(static_cast<std::size_t>(size));
    const ssize_t read =
        getxattr(path.c_str(), kAccessAclAttribute, reading.acl.data(), reading.acl.size());
    if (read >= 0) reading.acl.resize(static_cast<std::size_t>(read));
    if (read < 0) reading = {"", errno};
  } else if (size < 0 && !keepsNoList(errno)) {
    reading.error = errno;
  }
  close(handle);
  return reading;
}

// The access control list of the file replaced, read on a handle of its
// own.
AclReading accessAclOf(const PlacedEntry& replaced) {
  const int handle = openat(replaced.directory, replaced.entry.c_str(), kAttributeReading);
  if (handle < 0) return errno == EACCES ? accessAclOfUnreadable(replaced) : AclReading{"", errno};
  AclReading reading = accessAclOn(handle);
  close(handle);
  return reading;
}

// A list the directory handed down to the new file is no part of the file
// replaced, and is removed. Most folders hand none down, so the temporary
// is asked first: asking reads what the file holds, where a removal goes
// through the file system's change of the file even when there is nothing
// to remove, at twice the cost. 0, or the errno that kept the list from
// going.
int handedDownAclOn(int handle) {
  const ssize_t size = fgetxattr(handle, kAccessAclAttribute, nullptr, 0);
  if (size == 0 || (size < 0 && keepsNoList(errno))) return 0;
  if (fremovexattr(handle, kAccessAclAttribute) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

// Who may not give the owner keeps the group if they may, and otherwise
// what the kernel gave. The set-user and set-group bits never pass: no file
// the system writes needs them, and one planted with them must not hand
// them on to content a run wrote. The mode comes last, as giving a list
// sets the mode's group bits.
int passAttributes(int handle, const PlacedEntry& replaced) {
  const struct stat& status = replaced.status;
  if (fchown(handle, status.st_uid, status.st_gid) != 0 &&
      fchown(handle, static_cast<uid_t>(-1), status.st_gid) != 0) {
    // The group stays as the kernel gave it.
  }
  const AclReading reading = accessAclOf(replaced);
  if (reading.error != 0) return reading.error;
  const std::string& acl = reading.acl;
  if (!acl.empty()) {
    if (fsetxattr(handle, kAccessAclAttribute, acl.data(), acl.size(), 0) != 0) return errno;
  } else if (const int handedDown = handedDownAclOn(handle); handedDown != 0) {
    return handedDown;
  }
  if (fchmod(handle, status.st_mode & kPassedModeBits) != 0) return errno;
  return 0;
}

// As any program's new file: the mode it asks for, less what the process
// mask takes away.
int giveNewFileMode(int handle, mode_t mode) {
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(handle, mode & ~mask) == 0 ? 0 : errno;
}

}  // namespace

int createPrivateFile(int directory, const std::string& name) {
  return openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kPrivateFileMode);
}

int giveReplacementAttributes(int handle, const PlacedEntry& replaced, mode_t newFileMode) {
  return replaced.exists ? passAttributes(handle, replaced) : giveNewFileMode(handle, newFileMode);
}
