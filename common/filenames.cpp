#include "common/filenames.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "common/runframe.h"
#include "platform/dosname.h"

namespace {

constexpr char kDot = '.';
constexpr std::size_t kLongestName = 129;
constexpr std::size_t kExtensionLength = 3;
constexpr char kTemporaryMark = '$';
// Marks the temporary file of a name whose extension already ends in the
// usual mark, which would otherwise be its own temporary file.
constexpr char kOtherTemporaryMark = '~';

[[noreturn]] void refuseName() { raiseFailure(Failure::badFileName); }

// The 8.3 form of a part, which DOS must be able to name.
Text checkedShortFormOf(const Text& part) {
  const std::optional<Text> form = shortFormOf(part);
  if (!form) refuseName();
  return *form;
}

// Adds one part the program supplied to the parts gathered so far, of
// which only the length of each in its 8.3 form counts.
void addGivenPart(std::vector<std::size_t>& partLengths, const Text& given) {
  // An empty part is what two separators in a row leave, as a directory
  // name ending in a backslash gives when a file name is put behind it.
  if (given.empty() || isThisDirectory(given)) return;
  if (isParentDirectory(given)) {
    if (partLengths.empty()) refuseName();
    partLengths.pop_back();
    return;
  }
  partLengths.push_back(checkedShortFormOf(given).size());
}

// The part of a path that starts at `start`: up to the next separator or
// the end. Stepping past it and its separator walks the parts that
// partsBetweenSeparators gives, empty ones included, without a list of
// them.
std::string_view partAt(std::string_view path, std::size_t start) {
  std::size_t end = start;
  while (end < path.size() && !isNameSeparator(path[end])) ++end;
  return path.substr(start, end - start);
}

// The lengths of the parts of the current directory, as the platform gives
// it: valid as it is, so never checked.
void addCurrentPartLengths(std::vector<std::size_t>& partLengths, std::string_view current) {
  for (std::size_t start = 0; start <= current.size();) {
    const std::string_view part = partAt(current, start);
    if (!part.empty()) partLengths.push_back(part.size());
    start += part.size() + 1;
  }
}

// The length of the absolute form: the drive, its colon and the root, then
// the parts with a backslash between each two.
std::size_t absoluteLength(const std::vector<std::size_t>& partLengths) {
  std::size_t length = 3;
  for (const std::size_t partLength : partLengths) length += partLength;
  return partLengths.empty() ? length : length + partLengths.size() - 1;
}

// Room for the parts of every name the programs give, so that the list is
// made once.
constexpr std::size_t kUsualPartCount = 16;

}  // namespace

void checkName(Files& files, const Text& name) {
  if (name.empty()) raiseFailure(Failure::badFileNameOrNumber);
  const bool prefixed = hasDrivePrefix(name);
  const char drive = prefixed ? upperCased(name[0]) : files.currentDrive();
  const std::string_view path = std::string_view(name).substr(prefixed ? 2 : 0);
  const std::optional<std::string> current = files.currentDirectory(drive);
  if (!current) raiseFailure(Failure::deviceUnavailable);

  // Only the parts the program supplies are checked.
  std::vector<std::size_t> partLengths;
  partLengths.reserve(kUsualPartCount);
  if (path.empty() || !isNameSeparator(path.front())) addCurrentPartLengths(partLengths, *current);
  for (std::size_t start = 0; start <= path.size();) {
    const std::string_view given = partAt(path, start);
    addGivenPart(partLengths, Text(given));
    start += given.size() + 1;
  }

  // The limit is DOS's, on the name as DOS would hold it.
  if (absoluteLength(partLengths) > kLongestName) refuseName();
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
