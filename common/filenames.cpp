#include "common/filenames.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/runframe.h"
#include "platform/dosname.h"

namespace {

constexpr char kBackslash = '\\';
constexpr char kDriveColon = ':';
constexpr char kDot = '.';
constexpr std::size_t kLongestName = 129;
constexpr std::size_t kExtensionLength = 3;
constexpr char kTemporaryMark = '$';
// Marks the temporary file of a name whose extension already ends in the
// usual mark, which would otherwise be its own temporary file.
constexpr char kOtherTemporaryMark = '~';

// Every part between separators, empty ones included.
std::vector<Text> splitParts(const Text& path) {
  std::vector<Text> parts(1);
  for (char byte : path) {
    if (isNameSeparator(byte)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(byte);
    }
  }
  return parts;
}

[[noreturn]] void refuseName() { raiseFailure(Failure::badFileName); }

// The 8.3 form of a part, which DOS must be able to name.
Text checkedShortFormOf(const Text& part) {
  const std::optional<Text> form = shortFormOf(part);
  if (!form) refuseName();
  return *form;
}

// Adds one part the program supplied to the parts gathered so far.
void addGivenPart(std::vector<Text>& parts, const Text& given) {
  // An empty part is what two separators in a row leave, as a directory
  // name ending in a backslash gives when a file name is put behind it.
  if (given.empty() || isThisDirectory(given)) return;
  if (isParentDirectory(given)) {
    if (parts.empty()) refuseName();
    parts.pop_back();
    return;
  }
  parts.push_back(checkedShortFormOf(given));
}

Text joinedAbsolute(char drive, const std::vector<Text>& parts) {
  Text absolute{drive, kDriveColon, kBackslash};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) absolute.push_back(kBackslash);
    absolute += parts[index];
  }
  return absolute;
}

// The final part of a name as written, and what comes before it.
std::size_t finalPartStart(const Text& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != Text::npos) return separator + 1;
  return hasDrivePrefix(name) ? 2 : 0;
}

}  // namespace

Text prepareName(const Text& name) {
  if (name.empty()) raiseFailure(Failure::badFileNameOrNumber);
  Platform& platform = runPlatform();
  const bool prefixed = hasDrivePrefix(name);
  const char drive = prefixed ? upperCased(name[0]) : platform.currentDrive();
  const Text path = prefixed ? name.substr(2) : name;
  const std::optional<std::string> current = platform.currentDirectory(drive);
  if (!current) raiseFailure(Failure::deviceUnavailable);

  // The current directory is valid as the platform gives it; only the parts
  // the program supplies are checked.
  std::vector<Text> parts;
  if (path.empty() || !isNameSeparator(path.front())) {
    for (const Text& part : splitParts(*current)) {
      if (!part.empty()) parts.push_back(part);
    }
  }
  for (const Text& given : splitParts(path)) addGivenPart(parts, given);

  Text absolute = joinedAbsolute(drive, parts);
  if (absolute.size() > kLongestName) refuseName();
  return absolute;
}

Text temporaryNameFor(const Text& name) {
  const std::size_t start = finalPartStart(name);
  // The final part in its 8.3 form, so that the temporary name can never
  // match the target under the platform's name matching.
  Text finalPart = upperCased(name.substr(start));
  if (!finalPart.empty() && finalPart.front() != kDot) finalPart = checkedShortFormOf(finalPart);
  std::size_t dot = finalPart.find(kDot);
  if (dot == Text::npos) {
    dot = finalPart.size();
    finalPart.push_back(kDot);
  }
  const bool fullExtension = finalPart.size() - dot - 1 == kExtensionLength;
  const bool markedAlready = fullExtension && finalPart.back() == kTemporaryMark;
  if (fullExtension) finalPart.pop_back();
  finalPart.push_back(markedAlready ? kOtherTemporaryMark : kTemporaryMark);
  return name.substr(0, start) + finalPart;
}
