#include "tool/webpagefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux_names.h"

namespace {

constexpr char kSlash = '/';
constexpr const char* kThisDirectory = ".";
constexpr const char* kParentDirectory = "..";
constexpr const char* kTemporaryPrefix = ".";
constexpr const char* kTemporarySuffix = ".tmp";
// A link is followed no more often than the kernel itself would.
constexpr int kLinkHopLimit = 40;
constexpr std::size_t kLinkTextLimit = 4096;
constexpr int kDirectoryStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kEntryHold = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNeverWaiting = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kNewPageMode = 0644;
// The set-user and set-group bits never pass to a page.
constexpr mode_t kPassedModeBits = 01777;
constexpr const char* kAccessAclAttribute = "system.posix_acl_access";
constexpr std::size_t kAclSizeLimit = 65536;
// How long a writer waits for the one before it in the same folder, and
// how often it looks, as a run waits for the run lock.
constexpr std::int64_t kTurnWaitMilliseconds = 10000;
constexpr int kTurnPauseMilliseconds = 50;

[[noreturn]] void refuse(const std::string& text) { throw PageFileRefused{text}; }

[[noreturn]] void refuseWithError(const std::string& what) {
  refuse(what + ": " + std::strerror(errno));
}

// A handle that is closed when it goes out of scope.
struct Handle {
  int number = -1;

  explicit Handle(int opened = -1) : number(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : number(other.number) { other.number = -1; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(number, other.number);
    return *this;
  }
  ~Handle() {
    if (number >= 0) close(number);
  }
};

// The same rule as the file services': the user's own link, or one of
// root's that nobody gave a second name.
bool mayFollowLink(const struct stat& link) {
  if (link.st_uid == 0) return link.st_nlink == 1;
  return link.st_uid == geteuid();
}

struct Walk {
  std::string shown;  // the path as given, for the messages
  int linksLeft = kLinkHopLimit;
};

// The text of the link `entry` in `directory`, when it may be followed.
std::string followedLink(Walk& walk, int directory, const std::string& entry) {
  const Handle link(openat(directory, entry.c_str(), kEntryHold));
  struct stat status {};
  if (link.number < 0 || fstat(link.number, &status) != 0) refuseWithError(walk.shown);
  if (!S_ISLNK(status.st_mode)) refuse(walk.shown + ": " + entry + " is no folder");
  if (!mayFollowLink(status)) {
    refuse(walk.shown + ": the link " + entry +
           " belongs to another user (or is a second name of one of root's) and is not "
           "followed");
  }
  if (--walk.linksLeft < 0) refuse(walk.shown + ": too many links on the way");
  std::string text(kLinkTextLimit, '\0');
  const ssize_t length = readlinkat(link.number, "", text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
    refuse(walk.shown + ": the link " + entry + " cannot be read");
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

Handle walkDirectories(Walk& walk, Handle from, const std::string& path);

// One step down into the directory `part`, through a link that may be
// followed.
Handle enterDirectory(Walk& walk, Handle from, const std::string& part) {
  if (part == kThisDirectory) return from;
  Handle next(openat(from.number, part.c_str(), kDirectoryStep));
  if (next.number >= 0) return next;
  if (errno != ENOTDIR && errno != ELOOP) refuseWithError(walk.shown);
  const std::string text = followedLink(walk, from.number, part);
  return walkDirectories(walk, std::move(from), text);
}

// The directory a Linux path leads to, from `from` or, for an absolute
// path, from the root; ".." is the directory's own parent, never a link.
Handle walkDirectories(Walk& walk, Handle from, const std::string& path) {
  Handle at =
      !path.empty() && path.front() == kSlash ? Handle(open("/", kDirectoryStep)) : std::move(from);
  if (at.number < 0) refuseWithError(walk.shown);
  for (const std::string& part : linuxPartsOf(path)) {
    at = enterDirectory(walk, std::move(at), part);
  }
  return at;
}

// Where the page goes: the directory that holds it, its entry there, and
// what is there now.
struct PagePlace {
  Handle directory;
  std::string entry;
  bool exists = false;
  struct stat status {};
};

bool namesADirectory(const std::string& part) {
  return part.empty() || part == kThisDirectory || part == kParentDirectory;
}

std::string finalPartOfPath(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string wayOfPath(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

PagePlace placeOfPage(const std::string& path) {
  Walk walk{path};
  if (path.empty() || path.front() != kSlash) refuse("the page's name must be an absolute path");
  std::string entry = finalPartOfPath(path);
  if (namesADirectory(entry)) refuse(path + ": is a folder, not a file");
  PagePlace place;
  place.directory = walkDirectories(walk, Handle(), wayOfPath(path));
  for (;;) {
    if (fstatat(place.directory.number, entry.c_str(), &place.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) refuseWithError(path);
      place.entry = entry;
      return place;
    }
    if (!S_ISLNK(place.status.st_mode)) break;
    // A link in the page's place: the file it leads to is replaced, and
    // the link stays.
    const std::string text = followedLink(walk, place.directory.number, entry);
    const std::string target = finalPartOfPath(text);
    if (namesADirectory(target)) refuse(path + ": leads to a folder, not a file");
    place.directory = walkDirectories(walk, std::move(place.directory), wayOfPath(text));
    entry = target;
  }
  place.entry = entry;
  place.exists = true;
  if (S_ISDIR(place.status.st_mode)) refuse(path + ": is a folder, not a file");
  if (!S_ISREG(place.status.st_mode)) refuse(path + ": is no regular file and is not replaced");
  if (faccessat(place.directory.number, entry.c_str(), W_OK, AT_EACCESS) != 0) {
    refuseWithError(path + ": may not be written");
  }
  return place;
}

// The folder's turn for this writer: a lock on the folder itself, given
// back with its handle, which the kernel also gives back for a writer that
// is killed. The same handle forces the rename to the disk.
Handle takeFolderTurn(const PagePlace& place, const std::string& path, Platform& platform) {
  Handle folder(openat(place.directory.number, kThisDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.number < 0) refuseWithError(path + ": its folder cannot be opened");
  const std::int64_t end = platform.monotonicMilliseconds() + kTurnWaitMilliseconds;
  while (flock(folder.number, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) refuseWithError(path + ": its folder cannot be locked");
    if (platform.monotonicMilliseconds() >= end) {
      refuse(path + ": another zalto web has been writing in its folder for 10 seconds");
    }
    platform.sleepMilliseconds(kTurnPauseMilliseconds);
  }
  return folder;
}

// The temporary while it is written: removed when it goes out of scope
// before it took the page's place.
struct PageTemporary {
  int directory = -1;
  std::string name;
  Handle handle;
  bool placed = false;

  PageTemporary() = default;
  PageTemporary(const PageTemporary&) = delete;
  PageTemporary& operator=(const PageTemporary&) = delete;
  ~PageTemporary() {
    if (handle.number >= 0 && !placed) unlinkat(directory, name.c_str(), 0);
  }
};

int createExclusively(int directory, const std::string& name) {
  return openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kPrivateFileMode);
}

// Only what a killed writer of this user leaves is taken for its
// temporary: anything else was put there by someone, for a reason.
bool isLeftTemporary(int directory, const std::string& name) {
  struct stat status {};
  if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

void createTemporary(PageTemporary& temporary, const PagePlace& place, const std::string& path) {
  temporary.directory = place.directory.number;
  temporary.name = pageTemporaryName(place.entry);
  int handle = createExclusively(temporary.directory, temporary.name);
  if (handle < 0 && errno == EEXIST) {
    if (!isLeftTemporary(temporary.directory, temporary.name)) {
      refuse(path + ": " + temporary.name +
             " is in the place of its temporary and is no file a killed zalto web left; "
             "remove it");
    }
    if (unlinkat(temporary.directory, temporary.name.c_str(), 0) != 0) {
      refuseWithError(path + ": the temporary a killed zalto web left cannot be removed");
    }
    handle = createExclusively(temporary.directory, temporary.name);
  }
  if (handle < 0) refuseWithError(path + ": its temporary cannot be made");
  temporary.handle = Handle(handle);
}

void writeWhole(const PageTemporary& temporary, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        write(temporary.handle.number, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) refuseWithError(path + ": cannot be written");
    if (written == 0) refuse(path + ": cannot be written");
    done += static_cast<std::size_t>(written);
  }
}

// The access control list of the page replaced; empty when it has none.
std::string accessAclOf(const PagePlace& place) {
  const Handle page(openat(place.directory.number, place.entry.c_str(), O_RDONLY | kNeverWaiting));
  if (page.number < 0) return "";
  std::vector<char> acl(kAclSizeLimit);
  const ssize_t size = fgetxattr(page.number, kAccessAclAttribute, acl.data(), acl.size());
  return size > 0 ? std::string(acl.data(), static_cast<std::size_t>(size)) : "";
}

// As the programs' replacements pass them: owner and group where the user
// may give them, else the group, the access list, then the mode, as giving
// a list sets the mode's group bits. Set last, once the content is in,
// so that nobody else may read a part of the page.
void passAttributes(const PageTemporary& temporary, const PagePlace& place,
                    const std::string& path) {
  const int handle = temporary.handle.number;
  if (!place.exists) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(handle, kNewPageMode & ~mask) != 0) refuseWithError(path + ": its mode");
    return;
  }
  if (fchown(handle, place.status.st_uid, place.status.st_gid) != 0 &&
      fchown(handle, static_cast<uid_t>(-1), place.status.st_gid) != 0) {
    // The group stays as the kernel gave it.
  }
  const std::string acl = accessAclOf(place);
  if (!acl.empty() && fsetxattr(handle, kAccessAclAttribute, acl.data(), acl.size(), 0) != 0) {
    refuseWithError(path + ": its access control list");
  }
  if (fchmod(handle, place.status.st_mode & kPassedModeBits) != 0) {
    refuseWithError(path + ": its mode");
  }
}

bool sameEntry(int one, int other) {
  struct stat first {};
  struct stat second {};
  return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

std::string pageTemporaryName(const std::string& entry) {
  return kTemporaryPrefix + entry + kTemporarySuffix;
}

void writePageFile(const std::string& path, const std::string& bytes, Platform& platform) {
  const PagePlace first = placeOfPage(path);
  const Handle folder = takeFolderTurn(first, path, platform);
  // Looked at once more in this writer's turn: the writer before may have
  // made the page, or someone changed it while this one waited.
  const PagePlace place = placeOfPage(path);
  if (!sameEntry(place.directory.number, folder.number)) {
    refuse(path + ": its way changed while this zalto web waited for its turn; not written");
  }
  PageTemporary temporary;
  createTemporary(temporary, place, path);
  writeWhole(temporary, bytes, path);
  passAttributes(temporary, place, path);
  if (fsync(temporary.handle.number) != 0) refuseWithError(path + ": cannot be forced to the disk");
  if (renameat(place.directory.number, temporary.name.c_str(), place.directory.number,
               place.entry.c_str()) != 0) {
    refuseWithError(path + ": cannot take the old page's place");
  }
  temporary.placed = true;
  if (fsync(folder.number) != 0) refuseWithError(path + ": in place, but not forced to the disk");
}
