/*
 * Warns when the folder that holds the statistics, or the host root, lies on a mount whose file
 * locks never leave this machine. The kernel's mount table is read once as text; each line becomes
 * an entry, the entry covering a folder is picked, and its type and options decide whether there
 * is a reason to warn. The advice is chosen by the same type tests as the reason, so the two have
 * to change together. A folder that no entry covers, or whose mount gives no reason, adds no
 * finding.
 */
#include "tool/check/mounts.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tool/check/nametrace.h"

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";
// Ends the optional fields of a mountinfo line; the type, source and the
// file system's options follow.
constexpr const char* kFieldsEnd = "-";
// Positions count from 0 after splitting at blanks. In "36 35 0:30 / /srv/bbs rw shared:1 - nfs
// host:/x rw,nolock" field 4 is /srv/bbs, field 5 is rw, and the optional fields begin at 6.
constexpr std::size_t kMountPointField = 4;
constexpr std::size_t kMountOptionsField = 5;
constexpr std::size_t kFieldsBeforeOptional = 6;
constexpr const char* kNoLock = "nolock";
constexpr const char* kLocalLock = "local_lock=";
constexpr const char* kNoLocalLock = "none";
constexpr const char* kNoByteRangeLocks = "nobrl";
constexpr const char* kFusePrefix = "fuse";

const std::string kStatisticsSubject = "statistics folder";
const std::string kHostRootSubject = "host root";

// mountinfo writes a blank, a tab, a line end and a backslash in a path as
// an octal escape ("\040").
std::string unescaped(const std::string& field) {
  constexpr std::size_t kEscapeLength = 4;  // "\040"
  std::string text;
  for (std::size_t index = 0; index < field.size(); ++index) {
    // A backslash counts only with three octal digits behind it. In "/my\040disk" it stands at 3
    // and the first other character at 7, which is 3 + 4. Digits that end the field give npos,
    // which passes the test too.
    const bool escape = field[index] == '\\' && index + kEscapeLength <= field.size() &&
                        field.find_first_not_of("01234567", index + 1) >= index + kEscapeLength;
    if (!escape) {
      text.push_back(field[index]);
      continue;
    }
    text.push_back(static_cast<char>(std::stoi(field.substr(index + 1, 3), nullptr, 8)));
    // The loop's own increment steps over the fourth character.
    index += kEscapeLength - 1;
  }
  return text;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream words(line);
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

std::vector<std::string> optionsOf(const std::string& options) {
  std::vector<std::string> list;
  std::istringstream items(options);
  for (std::string item; std::getline(items, item, ',');) list.push_back(item);
  return list;
}

bool isFolderOf(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  // The slash test keeps /srv/bbs from covering /srv/bbs2. The root is answered earlier because
  // its own slash is already the last character compared: in /srv the next one is "s".
  return path == mountPoint ||
         (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
          path[mountPoint.size()] == '/');
}

std::string adviceFor(const MountEntry& mount) {
  if (mount.type.rfind("nfs", 0) == 0) {
    return "Mount it without nolock and with local_lock=none, the lock service running (NFSv4 "
           "carries locks itself); or keep every node on one machine";
  }
  if (mount.type == "cifs" || mount.type == "smb3") {
    return "Mount it without nobrl; or keep every node on one machine";
  }
  // Reached for the FUSE types, the one remaining kind that localLockReason gives a reason for.
  return "Share the folder over NFS with its lock service or SMB with byte-range locks; or keep "
         "every node on one machine";
}

void checkFolderMount(const std::vector<MountEntry>& mounts, const std::string& subject,
                      const std::string& folder, std::vector<Finding>& findings) {
  const std::optional<MountEntry> mount = mountHolding(mounts, folder);
  if (!mount) return;
  const std::optional<std::string> reason = localLockReason(*mount);
  if (!reason) return;
  findings.push_back(Finding{
      Severity::warning, subject,
      fmt::format("{} is on {} ({} from {}, {}): its locks stay on this machine, so launches "
                  "from other machines sharing this folder are lost while every run reports "
                  "success",
                  folder, mount->mountPoint, mount->type, mount->source, *reason),
      0, adviceFor(*mount)});
}

}  // namespace

std::vector<MountEntry> mountsOf(const std::string& mountinfo) {
  std::vector<MountEntry> mounts;
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = wordsOf(line);
    if (fields.size() < kFieldsBeforeOptional) continue;
    // The number of optional fields varies from none upwards, so the type and source can only be
    // found from the "-" that ends them.
    std::size_t end = kFieldsBeforeOptional;
    while (end < fields.size() && fields[end] != kFieldsEnd) ++end;
    // The "-", the type and the source must all be there. A line without "-" leaves `end` at the
    // field count and is dropped here as well.
    if (end + 3 > fields.size()) continue;
    MountEntry mount;
    mount.mountPoint = unescaped(fields[kMountPointField]);
    mount.type = fields[end + 1];
    mount.source = unescaped(fields[end + 2]);
    mount.options = fields[kMountOptionsField];
    // Both option lists are joined so that localLockReason finds a lock option in whichever of
    // them it stands. The file system's own list may be absent.
    if (end + 3 < fields.size()) mount.options += "," + fields[end + 3];
    mounts.push_back(mount);
  }
  return mounts;
}

std::optional<MountEntry> mountHolding(const std::vector<MountEntry>& mounts,
                                       const std::string& path) {
  std::optional<MountEntry> holding;
  for (const MountEntry& mount : mounts) {
    if (!isFolderOf(mount.mountPoint, path)) continue;
    // Two mount points of equal length that both cover the path are the same folder, so >= lets
    // the later line win, as the later mount hides the earlier.
    if (!holding || mount.mountPoint.size() >= holding->mountPoint.size()) holding = mount;
  }
  return holding;
}

std::optional<std::string> localLockReason(const MountEntry& mount) {
  const std::vector<std::string> options = optionsOf(mount.options);
  const auto has = [&options](const std::string& wanted) {
    for (const std::string& option : options) {
      if (option == wanted) return true;
    }
    return false;
  };
  // A test for the beginning, so nfs4 is taken together with nfs.
  if (mount.type.rfind("nfs", 0) == 0) {
    if (has(kNoLock)) return std::string("mounted nolock");
    for (const std::string& option : options) {
      const std::string prefix = kLocalLock;
      // local_lock=none passes, while any other value, such as local_lock=all, is returned as the
      // reason with its option.
      if (option.rfind(prefix, 0) == 0 && option.substr(prefix.size()) != kNoLocalLock) {
        return "mounted " + option;
      }
    }
    return std::nullopt;
  }
  if ((mount.type == "cifs" || mount.type == "smb3") && has(kNoByteRangeLocks)) {
    return std::string("mounted nobrl");
  }
  if (mount.type.rfind(kFusePrefix, 0) == 0) {
    return std::string(
        "a FUSE file system: whether it carries locks to other machines cannot be "
        "seen, and most keep them on each machine");
  }
  return std::nullopt;
}

void checkSharedMounts(ToolPlatform& platform, const std::optional<Settings>& settings,
                       std::vector<Finding>& findings) {
  std::ifstream file(kMountInfo);
  // Without a readable mount table the check stays silent and adds no finding.
  if (!file) return;
  const std::string mountinfo((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
  const std::vector<MountEntry> mounts = mountsOf(mountinfo);
  checkFolderMount(mounts, kStatisticsSubject, workingDirectoryOf(platform.files), findings);
  if (!settings) return;
  // An empty host root is traced as the root directory, since names built on it, such as \WCWORK,
  // then start there.
  const NameTrace host =
      platform.files.traceName(settings->hostRoot.empty() ? "\\" : settings->hostRoot);
  // A host root that was not found has no mount to judge here.
  if (host.exists) checkFolderMount(mounts, kHostRootSubject, host.path, findings);
}
