/*
 * Checks whether the current folder holds the settings file and, when it does not, words a refusal
 * that points to folders nearby that do. The search opens the current folder once and reaches the
 * parent and each subfolder relative to that handle, reading their entries directly. Both the
 * entries read per folder and the folders named are capped, so a refusal stays quick and short
 * even in a huge folder.
 */
#include "tool/base/statisticsfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/settings.h"
#include "tool/base/suggestions.h"

namespace {

// A folder of thousands of entries is looked at no further.
constexpr std::size_t kEntriesLookedAt = 1000;
constexpr std::size_t kFoldersNamed = 3;

// Reads a folder's entries through its own handle, which it takes.
struct FolderEntries {
  DIR* entries = nullptr;
  // fdopendir owns the handle once it succeeds, and closedir then closes it; after a failure the
  // handle is still open and is closed here.
  explicit FolderEntries(int handle) : entries(handle >= 0 ? fdopendir(handle) : nullptr) {
    if (handle >= 0 && entries == nullptr) close(handle);
  }
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;
  ~FolderEntries() {
    if (entries != nullptr) closedir(entries);
  }
};

// The settings file in the folder, in any letter case as a run finds it.
bool folderHoldsSettings(int folder) {
  // Opening "." anew gives the listing its own handle and reading position, so the caller's
  // `folder` stays open for fstatat below.
  FolderEntries listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.entries == nullptr) return false;
  std::size_t seen = 0;
  while (const dirent* entry = readdir(listing.entries)) {
    if (++seen > kEntriesLookedAt) return false;
    if (strcasecmp(entry->d_name, kSettingsFileName) != 0) continue;
    struct stat status {};
    // The first name that matches decides: a link or a folder of that name counts as no settings
    // file.
    return fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
  }
  return false;
}

bool subfolderHoldsSettings(int folder, const char* name) {
  // O_DIRECTORY makes plain files fail here, so callers may pass any entry's name; O_NOFOLLOW
  // keeps out linked folders.
  const int sub = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  const bool holds = folderHoldsSettings(sub);
  close(sub);
  return holds;
}

// The folders just below the current one that hold ZALTOM.CFG, and the
// one above when it does.
std::vector<std::string> nearbyStatisticsFolders(const std::filesystem::path& here) {
  std::vector<std::string> found;
  const int current = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return found;
  // The parent goes first and counts towards kFoldersNamed: when it holds the file, at most two
  // subfolders follow.
  if (subfolderHoldsSettings(current, "..")) found.push_back(here.parent_path().string());
  // The listing closes its duplicate, while `current` must stay open for the openat calls in the
  // loop.
  FolderEntries listing(dup(current));
  std::size_t seen = 0;
  while (listing.entries != nullptr && found.size() < kFoldersNamed) {
    const dirent* entry = readdir(listing.entries);
    if (entry == nullptr || ++seen > kEntriesLookedAt) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (subfolderHoldsSettings(current, name.c_str())) found.push_back((here / name).string());
  }
  close(current);
  return found;
}

}  // namespace

bool holdsSettings(ToolPlatform& platform) {
  return platform.files.traceName(kSettingsFileName).exists;
}

std::string wrongFolderText() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  const std::string start =
      fmt::format("no {} in {}, so it is no statistics folder", kSettingsFileName,
                  error ? std::string(".") : here.string());
  const std::vector<std::string> nearby = nearbyStatisticsFolders(here);
  if (nearby.empty()) {
    return start + "; run zalto in the folder that holds " + kSettingsFileName +
           ", or name it with --dir DIR";
  }
  // With several folders found, all are listed but only the first, the parent if it is among them,
  // is put after --dir.
  return fmt::format("{}; {} holds one: give it with --dir {}", start, listOfWords(nearby),
                     nearby.front());
}
