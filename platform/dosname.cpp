#include "platform/dosname.h"

#include <algorithm>
#include <string_view>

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
constexpr std::string_view kRefusedNameBytes = "\"+,:;<=>[]|*?";
constexpr unsigned char kFirstPrintable = 0x20;

bool isAsciiLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool isRefusedNameByte(char byte) {
  if (static_cast<unsigned char>(byte) < kFirstPrintable) return true;
  // Every byte of every part is asked: the common ones, letters, digits
  // and the dot, are answered without a look at the list.
  if (isAsciiLetter(byte) || (byte >= '0' && byte <= '9') || byte == kDot) return false;
  return kRefusedNameBytes.find(byte) != std::string_view::npos;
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

// The one entry a rule found; two or more decide nothing.
EntryMatch onlyOne(const std::vector<std::string>& found, EntryRule rule) {
  if (found.empty()) return EntryMatch{"", EntryRule::notFound};
  if (found.size() > 1) return EntryMatch{"", EntryRule::ambiguous};
  return EntryMatch{found.front(), rule};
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

std::string withoutDrivePrefix(const std::string& name) {
  return hasDrivePrefix(name) ? name.substr(2) : name;
}

bool startsAtRoot(const std::string& name) {
  const std::size_t start = hasDrivePrefix(name) ? 2 : 0;
  return name.size() > start && isNameSeparator(name[start]);
}

bool isThisDirectory(const std::string& part) { return part == kThisDirectory; }

bool isParentDirectory(const std::string& part) { return part == kParentDirectory; }

std::vector<std::string> partsBetweenSeparators(const std::string& path) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<std::size_t>(std::count_if(path.begin(), path.end(), isNameSeparator)) +
                1);
  auto start = path.begin();
  for (auto byte = path.begin(); byte != path.end(); ++byte) {
    if (!isNameSeparator(*byte)) continue;
    parts.emplace_back(start, byte);
    start = byte + 1;
  }
  parts.emplace_back(start, path.end());
  return parts;
}

void addPlaceParts(std::vector<std::string>& parts, const std::string& path) {
  for (const std::string& part : partsBetweenSeparators(path)) {
    if (isParentDirectory(part)) {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && !isThisDirectory(part)) {
      parts.push_back(part);
    }
  }
}

std::size_t finalPartStart(const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) return separator + 1;
  return hasDrivePrefix(name) ? 2 : 0;
}

std::string finalPartOf(const std::string& name) { return name.substr(finalPartStart(name)); }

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

bool foundEntry(EntryRule rule) {
  return rule != EntryRule::notFound && rule != EntryRule::ambiguous;
}

EntryMatch entryNamedBy(const std::vector<std::string>& entries, const std::string& part) {
  if (std::find(entries.begin(), entries.end(), part) != entries.end()) {
    return EntryMatch{part, EntryRule::asSpelled};
  }
  // Letter case comes first: an entry spelled like the part is the one it
  // names, even beside another that carries the part's 8.3 form.
  const std::vector<std::string> sameLetters = entriesEqualTo(entries, part);
  if (!sameLetters.empty()) return onlyOne(sameLetters, EntryRule::ignoringCase);
  const std::optional<std::string> form = shortFormOf(part);
  if (!form) return EntryMatch{};
  return onlyOne(entriesEqualTo(entries, *form), EntryRule::byShortForm);
}
