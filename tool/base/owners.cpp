#include "tool/base/owners.h"

#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include "tool/base/findings.h"

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;

// The name the password database gives the user; none when it has none.
std::optional<std::string> userName(uid_t user) {
  const passwd* entry = getpwuid(user);
  if (entry == nullptr) return std::nullopt;
  // As Linux spells it, for a command line to take: the tool's lines show
  // any control character in it by its name.
  return std::string(entry->pw_name);
}

// chown takes a name or a number, user and group alike.
std::string ownerWord(const EntryOwner& owner) {
  const std::string user = userName(owner.user).value_or(std::to_string(owner.user));
  const group* entry = getgrgid(owner.group);
  return user + ":" +
         (entry != nullptr ? std::string(entry->gr_name) : std::to_string(owner.group));
}

}  // namespace

std::optional<EntryOwner> ownerOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return EntryOwner{status.st_uid, status.st_gid, status.st_mode & kPermissionBits,
                    (status.st_mode & kWritableByOthers) != 0};
}

std::string userText(uid_t user) { return userName(user).value_or(fmt::format("user {}", user)); }

// sudo takes a number after "#", which a shell takes for a comment unless
// it is quoted.
std::string sudoUserWord(uid_t user) { return userName(user).value_or(fmt::format("'#{}'", user)); }

std::string folderMakingCommand(const std::string& path, const std::optional<EntryOwner>& like) {
  const std::string folder = shellWord(path);
  if (!like) return "mkdir " + folder;
  return fmt::format("mkdir {} && chown {} {} && chmod {:o} {}", folder, ownerWord(*like), folder,
                     like->mode, folder);
}
