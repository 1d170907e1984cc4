/*
 * Finds the statistics folder and enters it, in two steps. chosenFolderSetting asks the option,
 * the environment variable and the setting file in that order and stops at the first that names a
 * folder, so a faulty setting file cannot hinder a run that was given --dir. What it returns
 * carries the source's name, which statisticsFolderRefusal puts into its message when the folder
 * cannot be entered. A source that is there but unusable throws FolderSettingRefusal; one that is
 * absent just lets the search go on.
 */
#include "tool/base/foldersetting.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The file holds a line or two: anything larger is no setting file.
constexpr std::size_t kLargestSettingFile = std::size_t{64} * 1024;
constexpr std::string_view kFolderKey = "dir";
// CR is among them because lines are split at LF: a line ended by CR LF loses its CR here.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

// What a refused opening means to the operator.
std::string openingRefusalText(DosError error) {
  if (error == DosError::accessDenied) {
    return "it is no regular file, a link no run follows or a file the user may not read";
  }
  return fmt::format("DOS error {}", static_cast<int>(error));
}

// The file's bytes; none when there is no file. A run of root takes them
// only from a file nobody but root could have written, as it takes
// ZALTOM.CFG.
std::optional<std::string> settingFileBytes(Files& files, const std::string& path) {
  const OpenResult opened = files.openFile(path, kOpenReadShared);
  // A missing file or folder is no refusal: the caller then goes on with no folder named.
  if (opened.error == DosError::fileNotFound || opened.error == DosError::pathNotFound) {
    return std::nullopt;
  }
  if (opened.error != DosError::none) {
    throw FolderSettingRefusal{
        fmt::format("{} cannot be read: {}; make it a regular file the "
                    "user may read, or give --dir",
                    path, openingRefusalText(opened.error))};
  }
  if (opened.steerableByOthers) {
    // The throw skips the close further down, so the handle is closed here first.
    files.closeFile(opened.handle);
    throw FolderSettingRefusal{fmt::format(
        "{} could have been written by a user other than root (it or its folder is not root's "
        "alone), so a run of root takes no statistics folder from it; make it and its folder "
        "root's, writable by neither group nor others, or give --dir",
        path)};
  }
  std::string bytes;
  std::array<char, 4096> chunk{};
  DosError readError = DosError::none;
  // Reading goes on at exactly the limit, to tell a file of that size from a larger one: after 16
  // full chunks bytes holds 65536, and the 17th read either brings nothing, and the file is taken,
  // or brings more, and it is refused below. So no more than one chunk past the limit is held.
  while (bytes.size() <= kLargestSettingFile) {
    const TransferResult read = files.readFile(opened.handle, chunk.data(), chunk.size());
    readError = read.error;
    bytes.append(chunk.data(), read.count);
    if (read.error != DosError::none || read.count < chunk.size()) break;
  }
  files.closeFile(opened.handle);
  if (readError != DosError::none) {
    throw FolderSettingRefusal{fmt::format("{} cannot be read: DOS error {}; give --dir", path,
                                           static_cast<int>(readError))};
  }
  if (bytes.size() > kLargestSettingFile) {
    throw FolderSettingRefusal{fmt::format(
        "{} is larger than {} bytes, which no setting file is; it holds one line dir = /path", path,
        kLargestSettingFile)};
  }
  return bytes;
}

// The folder of the file's dir line; empty when it has none.
std::string folderOfSettingFile(const std::string& bytes, const std::string& path) {
  std::string folder;
  // Lines are numbered from 1, so 0 means that no dir line has been met.
  int folderLine = 0;
  int number = 0;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end));
    // A last line without LF leaves rest empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++number;
    // A # begins a note at the start of a line alone; after a value it belongs to the path.
    if (line.empty() || line.starts_with('#')) continue;
    // The first = parts key from value, so a path may hold one itself: dir = /srv/a=b gives
    // /srv/a=b.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != kFolderKey) {
      throw FolderSettingRefusal{
          fmt::format("{} line {}: \"{}\" is no setting; the file holds one line dir = /path of "
                      "the statistics folder, with blank lines and # comments besides",
                      path, number, line)};
    }
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (folderLine != 0) {
      throw FolderSettingRefusal{
          fmt::format("{} line {}: a second dir, after the one on line {}; keep one", path, number,
                      folderLine)};
    }
    // An empty value is refused here as well, so an empty result can only mean a file without a
    // dir line.
    if (!isAbsolute(value)) {
      throw FolderSettingRefusal{fmt::format(
          "{} line {}: dir \"{}\" is no absolute path; name the statistics folder from /, as "
          "dir = /srv/bbs/doorstat",
          path, number, value)};
    }
    folder = value;
    folderLine = number;
  }
  return folder;
}

}  // namespace

FolderSetting chosenFolderSetting(Files& files, const std::string& option, const char* variable,
                                  const std::string& settingsPath) {
  // Taken as it stands, a relative path included, which the other two sources refuse. namedBy
  // stays empty, so a later message adds no source.
  if (!option.empty()) return FolderSetting{option, ""};
  if (variable != nullptr && *variable != '\0') {
    if (!isAbsolute(variable)) {
      throw FolderSettingRefusal{
          fmt::format("{} \"{}\" is no absolute path; name the statistics folder from /, as "
                      "{}=/srv/bbs/doorstat",
                      kFolderVariable, variable, kFolderVariable)};
    }
    return FolderSetting{variable, kFolderVariable};
  }
  if (settingsPath.empty()) return FolderSetting{};
  const std::optional<std::string> bytes = settingFileBytes(files, settingsPath);
  if (!bytes) return FolderSetting{};
  const std::string folder = folderOfSettingFile(*bytes, settingsPath);
  if (folder.empty()) return FolderSetting{};
  return FolderSetting{folder, settingsPath};
}

// Success changes the working directory of the whole process, so relative paths opened afterwards
// start from the new folder. An empty setting leaves the process where it is and counts as
// success.
std::string statisticsFolderRefusal(const FolderSetting& setting) {
  if (setting.folder.empty() || chdir(setting.folder.c_str()) == 0) return "";
  const std::string namedBy =
      setting.namedBy.empty() ? "" : fmt::format(" (from {})", setting.namedBy);
  return fmt::format(
      "cannot enter {}{}: {}; give --dir the statistics folder, the one that holds "
      "ZALTOM.CFG",
      setting.folder, namedBy, std::strerror(errno));
}
