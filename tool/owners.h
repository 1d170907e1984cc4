// Who owns the files and folders the check gives advice on. No service of
// the platform tells an owner, so the tool, a Linux program, asks Linux,
// at the path the platform's own walk led to.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct EntryOwner {
  uid_t user = 0;
  bool othersMayWrite = false;  // its group or others may write it
};

// The owner of what `path` leads to; none when Linux cannot tell.
std::optional<EntryOwner> ownerOf(const std::string& path);

// "bbs", or "user 4343" for a user without a name.
std::string userText(uid_t user);

// The user as `sudo -u` takes it in a command line: "bbs", or "'#4343'"
// for a user without a name.
std::string sudoUserWord(uid_t user);
