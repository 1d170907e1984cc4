#include "platform/dosname.h"

#include <algorithm>

namespace {

constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
constexpr char kDriveColon = ':';
constexpr char kDot = '.';
constexpr const char* kThisDirectory = ".";
constexpr const char* kParentDirectory = "..";
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
// Bytes DOS refuses in a name besides the control bytes: the reserved
// punctuation and the two wildcards.
constexpr const char* kRefusedNameBytes = "\"+,:;<=>[]|*?";
constexpr unsigned char kFirstPrintable = 0x20;

bool isAsciiLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool isRefusedNameByte(char byte) {
  return static_cast<unsigned char>(byte) < kFirstPrintable ||
         std::string(kRefusedNameBytes).find(byte) != std::string::npos;
}

// The entries equal to `wanted` ignoring letter case.
std::vector<std::string> entriesEqualTo(const std::vector<std::string>& entries,
                                        const std::string& wanted) {
  std::vector<std::string> equal;
  for (const std::string& entry : entries) {
    if (equalIgnoringLetterCase(entry, wanted)) equal.push_back(entry);
  }
  return equal;
}

std::optional<std::string> onlyOne(const std::vector<std::string>& found) {
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

}  // namespace

char upperCasedLetter(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

std::string upperCasedLetters(const std::string& text) {
  std::string upper = text;
  for (char& byte : upper) byte = upperCasedLetter(byte);
  return upper;
}

bool equalIgnoringLetterCase(const std::string& left, const std::string& right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char a, char b) { return upperCasedLetter(a) == upperCasedLetter(b); });
}

bool isNameSeparator(char byte) { return byte == kBackslash || byte == kSlash; }

bool hasDrivePrefix(const std::string& name) {
  return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == kDriveColon;
}

bool isThisDirectory(const std::string& part) { return part == kThisDirectory; }

bool isParentDirectory(const std::string& part) { return part == kParentDirectory; }

std::optional<std::string> shortFormOf(const std::string& part) {
  // "." and ".." are caught here too: they start with a dot.
  if (part.empty() || part.front() == kDot) return std::nullopt;
  if (std::any_of(part.begin(), part.end(), isRefusedNameByte)) return std::nullopt;
  std::string form = upperCasedLetters(part);
  std::size_t dot = form.find(kDot);
  if (dot == std::string::npos && form.size() > kBaseLength) {
    dot = kBaseLength;
    form.insert(dot, 1, kDot);
  }
  if (dot == std::string::npos) return form;
  if (dot > kBaseLength || form.find(kDot, dot + 1) != std::string::npos) return std::nullopt;
  return form.substr(0, std::min(form.size(), dot + 1 + kExtensionLength));
}

std::string shownFormOf(const std::string& part) {
  return shortFormOf(part).value_or(upperCasedLetters(part));
}

std::optional<std::string> entryNamedBy(const std::vector<std::string>& entries,
                                        const std::string& part) {
  if (std::find(entries.begin(), entries.end(), part) != entries.end()) return part;
  // Letter case comes first: an entry spelled like the part is the one it
  // names, even beside another that carries the part's 8.3 form.
  const std::vector<std::string> sameLetters = entriesEqualTo(entries, part);
  if (!sameLetters.empty()) return onlyOne(sameLetters);
  const std::optional<std::string> form = shortFormOf(part);
  if (!form) return std::nullopt;
  return onlyOne(entriesEqualTo(entries, *form));
}
