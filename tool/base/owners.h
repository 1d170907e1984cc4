// Who owns the files and folders the check gives advice on. No service of
// the platform tells an owner, so the tool, a Linux program, asks Linux,
// at the path the platform's own walk led to.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct EntryOwner {
  uid_t user = 0;
  gid_t group = 0;
  mode_t mode = 0;              // the permission bits, set-group-ID and all
  bool othersMayWrite = false;  // its group or others may write it
};

// The owner of what `path` leads to; none when Linux cannot tell.
std::optional<EntryOwner> ownerOf(const std::string& path);

// "bbs", or "user 4343" for a user without a name.
std::string userText(uid_t user);

// The user as `sudo -u` takes it in a command line: "bbs", or "'#4343'"
// for a user without a name.
std::string sudoUserWord(uid_t user);

// The command that makes the folder `path` with the owner, group and mode
// of `like`, the statistics folder, which the user who runs the programs
// writes: "mkdir X && chown bbs:bbs X && chmod 755 X". A folder made by
// root alone would be root's, and that user could not write it. Without
// an owner known, "mkdir X".
std::string folderMakingCommand(const std::string& path, const std::optional<EntryOwner>& like);
