// Who may open the run lock's file on Linux.
//
// A user who can open ZALTO.LCK at all can hold it off from every run: a
// read lock through a read-only handle is enough. So the file is its
// owner's, and its group's only where the statistics folder is shared
// with that group, as the shared-group set-up shares it: a folder its
// group may write, so that the group's members can run the programs
// there anyway (every file a run writes is replaced beside it, which
// takes the folder's write permission), and a file of that very group.
// Nobody else gets any access to it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// The mode a lock file is created with, before the process mask takes its
// part: 0600, or 0660 in a folder its group may write. The file's group
// is not known before it is made; lockFileAccessBeyondBoard tells whether
// the group it got is the one the folder shares.
mode_t lockFileCreationMode(const struct stat& folder);

// Whether the lock file's group is the group its folder is shared with.
bool lockFileGroupShared(const struct stat& file, const struct stat& folder);

// The permission bits of the lock file beyond those of its owner and of
// the group the folder shares, such as others' read bit of a lock file an
// earlier build made 0644. Others' bits always count; the group's only
// where the folder is not shared with the file's group, which `folder`,
// looked at only when the file has group bits, tells.
mode_t lockFileAccessBeyondBoard(const struct stat& file, int folder);
