#include "tool/base/publishedfile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/base/owners.h"

namespace {

bool isMissing(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// The first folder on the way to `path` that is not there, from the root
// down; empty when each is there.
std::string firstMissingFolder(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (isMissing(folder)) return folder;
  }
  return "";
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// What keeps the user from the file's folder, in words; empty when
// nothing does. The file is made in the folder before it takes the old
// one's place, so writing the file alone is not enough. A link in the
// file's place leads to another folder, which the platform's own words
// name.
std::string folderCause(const std::string& path, const std::string& what) {
  const std::string folder = folderOf(path);
  const std::string missing = firstMissingFolder(path);
  if (!missing.empty()) {
    return fmt::format(
        "the folder {} of {} does not exist; make {} and give it to the board's user", missing,
        path, missing == folder ? "it" : folder);
  }
  if (isLink(path) || faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return "";
  const int error = errno;
  if (error != EACCES && error != EPERM) return "";
  const std::string user = userText(geteuid());
  return fmt::format(
      "the folder {} of {} may not be written by {} ({}): the new {} is made in it before it "
      "takes the old one's place; give the folder to {} or let {} write it",
      folder, path, user, std::strerror(error), what, user, user);
}

}  // namespace

void writePublishedFile(const std::string& path, const std::string& bytes, const std::string& what,
                        Files& files) {
  const std::string refusal = files.publishFile(path, bytes);
  if (refusal.empty()) return;
  const std::string cause = folderCause(path, what);
  throw PublishRefused{cause.empty() ? refusal : cause};
}
