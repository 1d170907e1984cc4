#include "platform/linux_published.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux_names.h"
#include "platform/linux_replacement.h"

namespace {

constexpr char kSlash = '/';
constexpr const char* kThisDirectory = ".";
constexpr const char* kParentDirectory = "..";
constexpr const char* kTemporaryPrefix = ".";
constexpr const char* kTemporarySuffix = ".tmp";
// A web server running as another user reads the file.
constexpr mode_t kNewFileMode = 0644;
// How long a writer waits for the one before it in the same folder, and
// how often it looks, as a run waits for the run lock.
constexpr std::int64_t kTurnWaitMilliseconds = 10000;
constexpr int kTurnPauseMilliseconds = 50;

// Why the file was not written, nothing changed: raised on the way and
// given back in words by writePublishedFile.
struct Refusal {
  std::string text;
};

[[noreturn]] void refuse(const std::string& text) { throw Refusal{text}; }

[[noreturn]] void refuseWithError(const std::string& what, int error = errno) {
  refuse(what + ": " + std::strerror(error));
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

bool namesADirectory(const std::string& part) {
  return part.empty() || part == kThisDirectory || part == kParentDirectory;
}

std::string finalPartOfPath(const std::string& path) {
  const std::size_t slash = path.rfind(kSlash);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the way to the file was not walked to its end, in the operator's
// words.
[[noreturn]] void refuseWay(const PlacedEntry& place, const std::string& path) {
  switch (place.stop) {
    case WayStop::notADirectory:
      refuse(path + ": " + place.stoppedAt + " is no folder");
    case WayStop::untrustedLink:
      refuse(path + ": the link " + place.stoppedAt +
             " belongs to another user (or is a second name of one of root's, or one of root's in "
             "a folder another user could have put it in) and is not followed");
    case WayStop::tooManyLinks:
      refuse(path + ": too many links on the way");
    case WayStop::unreadableLink:
      refuse(path + ": the link " + place.stoppedAt + " cannot be read");
    case WayStop::changed:
      refuse(path + ": " + place.stoppedAt + " changed while it was looked at");
    case WayStop::kernelRefusal:
      refuseWithError(path, place.systemError);
    case WayStop::none:
      break;
  }
  refuse(path + ": its folder cannot be reached");
}

// Where the file goes: its entry, in a directory that `cache` holds, and
// what is there now. A link in the file's place leads to the file that is
// replaced; the link stays.
PlacedEntry placeOfFile(const std::string& path, NameCache& cache) {
  if (path.empty() || path.front() != kSlash) refuse(path + ": the name must be an absolute path");
  if (namesADirectory(finalPartOfPath(path))) refuse(path + ": is a folder, not a file");
  PlacedEntry place = placeLinuxPath(path, cache);
  // A link to a file in a folder that is not there leads to no folder.
  if (place.error != DosError::none || (!place.exists && place.directory < 0)) {
    refuseWay(place, path);
  }
  if (!place.exists) return place;
  // A link that ends at a folder ("www/") gives the folder alone.
  if (S_ISDIR(place.status.st_mode) && place.directory < 0) {
    refuse(path + ": leads to a folder, not a file");
  }
  if (S_ISDIR(place.status.st_mode)) refuse(path + ": is a folder, not a file");
  if (!S_ISREG(place.status.st_mode)) refuse(path + ": is no regular file and is not replaced");
  if (faccessat(place.directory, place.entry.c_str(), W_OK, AT_EACCESS) != 0) {
    refuseWithError(path + ": may not be written");
  }
  return place;
}

// The folder's turn for this writer: a lock on the folder itself, given
// back with its handle, which the kernel also gives back for a writer that
// is killed. The same handle forces the rename to the disk.
Handle takeFolderTurn(const PlacedEntry& place, const std::string& path, Platform& platform) {
  Handle folder(openat(place.directory, kThisDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.number < 0) refuseWithError(path + ": its folder cannot be opened");
  const std::int64_t end = platform.monotonicMilliseconds() + kTurnWaitMilliseconds;
  while (flock(folder.number, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) refuseWithError(path + ": its folder cannot be locked");
    if (platform.monotonicMilliseconds() >= end) {
      refuse(path + ": another writer has been writing in its folder for 10 seconds");
    }
    platform.sleepMilliseconds(kTurnPauseMilliseconds);
  }
  return folder;
}

// The temporary while it is written: removed when it goes out of scope
// before it took the file's place.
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

// Only what a killed writer of this user leaves is taken for its
// temporary: anything else was put there by someone, for a reason.
bool isLeftTemporary(int directory, const std::string& name) {
  struct stat status {};
  if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

void createTemporary(PageTemporary& temporary, const PlacedEntry& place, const std::string& path) {
  temporary.directory = place.directory;
  temporary.name = publishedTemporaryName(place.entry);
  int handle = createPrivateFile(temporary.directory, temporary.name);
  if (handle < 0 && errno == EEXIST) {
    if (!isLeftTemporary(temporary.directory, temporary.name)) {
      refuse(path + ": " + temporary.name +
             " is in the place of its temporary and is no file a killed writer left; "
             "remove it");
    }
    if (unlinkat(temporary.directory, temporary.name.c_str(), 0) != 0) {
      refuseWithError(path + ": the temporary a killed writer left cannot be removed");
    }
    handle = createPrivateFile(temporary.directory, temporary.name);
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

// What the file replaced carries, or a new file's mode; given once the
// content is in, so that nobody else may read a part of the file.
void passAttributes(const PageTemporary& temporary, const PlacedEntry& place,
                    const std::string& path) {
  const int failed = giveReplacementAttributes(temporary.handle.number, place, kNewFileMode);
  if (failed != 0) {
    refuseWithError(path + ": its owner, access control list or mode cannot be given", failed);
  }
}

bool sameEntry(int one, int other) {
  struct stat first {};
  struct stat second {};
  return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

std::string publishedTemporaryName(const std::string& entry) {
  return kTemporaryPrefix + entry + kTemporarySuffix;
}

namespace {

void writeWholeFile(const std::string& path, const std::string& bytes, Platform& clock) {
  NameCache firstWalk;
  const PlacedEntry first = placeOfFile(path, firstWalk);
  const Handle folder = takeFolderTurn(first, path, clock);
  // Looked at once more in this writer's turn, walked afresh: the writer
  // before may have made the file, or someone changed it or its way while
  // this one waited.
  NameCache secondWalk;
  const PlacedEntry place = placeOfFile(path, secondWalk);
  if (!sameEntry(place.directory, folder.number)) {
    refuse(path + ": its way changed while this writer waited for its turn; not written");
  }
  PageTemporary temporary;
  createTemporary(temporary, place, path);
  writeWhole(temporary, bytes, path);
  passAttributes(temporary, place, path);
  if (fsync(temporary.handle.number) != 0) refuseWithError(path + ": cannot be forced to the disk");
  if (renameat(place.directory, temporary.name.c_str(), place.directory, place.entry.c_str()) !=
      0) {
    refuseWithError(path + ": cannot take the old file's place");
  }
  temporary.placed = true;
  if (fsync(folder.number) != 0) refuseWithError(path + ": in place, but not forced to the disk");
}

}  // namespace

std::string writePublishedFile(const std::string& path, const std::string& bytes, Platform& clock) {
  try {
    writeWholeFile(path, bytes, clock);
  } catch (const Refusal& refusal) {
    return refusal.text;
  }
  return "";
}
