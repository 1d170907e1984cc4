/*
 * Derives lock-file permissions from the folder's group-write bit, which picks the creation mode
 * and, together with matching group ids, decides which existing bits are excess.
 */
#include "platform/linux_lockfile.h"

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kOwnerAndGroup = kOwnerOnly | S_IRGRP | S_IWGRP;

bool sharedWithItsGroup(const struct stat& folder) { return (folder.st_mode & S_IWGRP) != 0; }

}  // namespace

mode_t lockFileCreationMode(const struct stat& folder) {
  return sharedWithItsGroup(folder) ? kOwnerAndGroup : kOwnerOnly;
}

bool lockFileGroupShared(const struct stat& file, const struct stat& folder) {
  return sharedWithItsGroup(folder) && file.st_gid == folder.st_gid;
}

mode_t lockFileAccessBeyondBoard(const struct stat& file, int folder) {
  const mode_t beyond = file.st_mode & S_IRWXO;
  const mode_t group = file.st_mode & S_IRWXG;
  // A lock file without group bits, as nearly always, needs no look at its
  // folder.
  if (group == 0) return beyond;
  struct stat folderStatus {};
  // If fstat fails, the folder counts as not shared, so the group bits are reported.
  if (fstat(folder, &folderStatus) != 0 || !lockFileGroupShared(file, folderStatus)) {
    return beyond | group;
  }
  // Mode 0664 gives 0004 here, but 0064 from the return above.
  return beyond;
}
