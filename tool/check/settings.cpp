/*
 * Checks the settings file and explains in words why runs would fail on it. checkSettings reads
 * the raw bytes, looks at their line ends and then reads the settings; a failure at one of these
 * steps adds one finding and ends the check without settings. A file that reads but is refused to
 * a run of root is explained by who owns or may write it and its folder. Settings that read are
 * checked for their door count and names and handed back to the caller.
 */
#include "tool/check/settings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/cp437.h"
#include "common/failures.h"
#include "tool/base/owners.h"
#include "tool/base/systemfiles.h"
#include "tool/check/nametrace.h"

namespace {

const std::string kSubject = kSettingsFileName;
// The menus show no more of a door name.
constexpr std::int16_t kShownNameLength = 25;

Finding settingsFinding(Severity severity, const std::string& text, int failure = 0,
                        const std::string& advice = "") {
  return Finding{severity, kSubject, text, failure, advice};
}

// Why a read of the file that needs every door name failed, the door count
// taken from a read that stops where the names end, as the initializer's.
Finding shortFileFinding(ToolPlatform& platform) {
  Settings partial;
  // The failed read gave no count, so the file is read again with the rule that accepts missing
  // names. A count of 5 with 3 names passes here and is reported as names missing; a failure here
  // too means that the file ends before the count.
  const RunOutcome read = runCaptured(platform, [&] {
    partial = readSettings(platform.files, Sharing::shared, NameRule::untilEnd);
  });
  if (read.status != 0) {
    return settingsFinding(Severity::problem, "the file ends before line 3; every run fails",
                           read.status,
                           "Write a note on line 1, the host root on line 2 and the number of "
                           "doors on line 3");
  }
  return settingsFinding(
      Severity::problem,
      fmt::format("line 3 counts {} doors, but the file ends before the last door name; every "
                  "launch fails (ZAINITM leaves the missing names empty)",
                  lastDoor(partial.doorCount)),
      static_cast<int>(Failure::inputPastEndOfFile),
      "Add the missing names, one a line, or lower the count on line 3");
}

// Both reads of checkSettings bring their failures here, except that an access error of the second
// goes to steeredSettingsFinding. The access error explained below is therefore that of the raw
// read.
Finding readingFailureFinding(ToolPlatform& platform, int failure) {
  switch (static_cast<Failure>(failure)) {
    case Failure::fileNotFound:
      return settingsFinding(
          Severity::problem,
          "not found in " + workingDirectoryOf(platform.files) + "; every run fails", failure,
          "Write it in the statistics folder (README: The settings file ZALTOM.CFG), or name "
          "that folder with --dir");
    case Failure::inputPastEndOfFile:
      return shortFileFinding(platform);
    case Failure::overflow:
    case Failure::subscriptOutOfRange:
      return settingsFinding(Severity::problem,
                             "the door count on line 3 is negative or above 16383; every run "
                             "fails",
                             failure, "Write the number of doors on line 3");
    case Failure::pathFileAccessError:
      return settingsFinding(Severity::problem,
                             "may not be read: permissions, no regular file, or a symbolic link "
                             "of another user; every run fails",
                             failure, "Make it a regular file the host's user can read");
    default:
      return settingsFinding(Severity::problem, "cannot be read; every run fails", failure);
  }
}

// Who may have chosen what the settings say, as a run of root judges it:
// the file the name leads to and the folder that holds it.
struct SettingsOwners {
  std::string file;
  std::string folder;
  // Without a value, isOthers answers no and steeredAdvice offers the advice for both kinds of
  // board.
  std::optional<EntryOwner> fileOwner;
  std::optional<EntryOwner> folderOwner;
};

SettingsOwners settingsOwnersOf(ToolPlatform& platform) {
  const NameTrace trace = platform.files.traceName(kSettingsFileName);
  return SettingsOwners{trace.path, trace.directory, ownerOf(trace.path), ownerOf(trace.directory)};
}

bool isOthers(const std::optional<EntryOwner>& owner) { return owner && owner->user != 0; }

// What makes the file or its folder another user's to change, in words.
std::string steeringCause(const SettingsOwners& owners) {
  const std::optional<EntryOwner>& file = owners.fileOwner;
  const std::optional<EntryOwner>& folder = owners.folderOwner;
  if (isOthers(file) && isOthers(folder) && file->user == folder->user) {
    return fmt::format("it and its folder {} belong to {}", owners.folder, userText(file->user));
  }
  // The file and the folder add at most one cause apiece. Another owner comes before open write
  // permission, since an owner can change the permissions at will. With the file of user 1001 and
  // the folder of user 1002, two causes are joined by "and".
  std::vector<std::string> causes;
  if (isOthers(file)) {
    causes.push_back("it belongs to " + userText(file->user));
  } else if (file && file->othersMayWrite) {
    causes.emplace_back("its group or others may write it");
  }
  if (isOthers(folder)) {
    causes.push_back(
        fmt::format("its folder {} belongs to {}", owners.folder, userText(folder->user)));
  } else if (folder && folder->othersMayWrite) {
    causes.push_back(
        fmt::format("its folder {} may be written by its group or others", owners.folder));
  }
  // Nothing definite was found, for instance because an owner is not known, so the text names the
  // possible causes.
  if (causes.empty()) {
    return fmt::format(
        "it, or the folder {}, may be changed by a user other than root (another owner, or "
        "group or others may write it)",
        owners.folder);
  }
  return fmt::format("{}", fmt::join(causes, " and "));
}

// The settings file is looked for in the working directory, so the command changes to the folder
// before it starts ZAINITM.
std::string runAsOwnerAdvice(uid_t user, const std::string& owned, const std::string& folder) {
  return fmt::format(
      "Run the host and ZAINITM as {}, the owner of {}, not as root: cd {} && sudo -u {} ZAINITM",
      userText(user), owned, shellWord(folder), sudoUserWord(user));
}

// Both commands take the file and its folder: whoever may write the folder could put another file
// in place of this one, so changing the file alone would not be enough.
std::string rootsAloneAdvice(const SettingsOwners& owners, const std::string& start) {
  const std::string both = shellWord(owners.file) + " " + shellWord(owners.folder);
  return fmt::format("{}: chown root: {} && chmod go-w {}", start, both, both);
}

// The user whose board it is runs it. A statistics folder of another user
// is that user's board, and making its files root's would lock that user
// out. One of root's alone is a board of root's, whatever the file's
// owner; one of root's that others may write is shared, and the file's
// owner is one of those who share it.
std::string steeredAdvice(const SettingsOwners& owners) {
  if (!owners.fileOwner || !owners.folderOwner) {
    return rootsAloneAdvice(owners,
                            "Run the host and ZAINITM as the user who owns the statistics "
                            "folder, not as root; or, for a board run by root, make the file "
                            "and its folder root's alone");
  }
  // The folder's owner decides first, whoever owns the file: a folder of user 1000 with a file of
  // root gives the advice to run as user 1000.
  if (owners.folderOwner->user != 0) {
    return runAsOwnerAdvice(owners.folderOwner->user, owners.folder, owners.folder);
  }
  // A file of user 1000 in a folder of root that others may write gives the advice to run as user
  // 1000. In a folder that root alone may write, the same file falls through to the advice below.
  if (owners.folderOwner->othersMayWrite && owners.fileOwner->user != 0) {
    return runAsOwnerAdvice(owners.fileOwner->user, kSettingsFileName, owners.folder);
  }
  return rootsAloneAdvice(owners,
                          "Make the file and its folder root's alone, as a board run by root "
                          "needs");
}

// The file reads, yet a run refuses it: in a run of root, one that
// another user could have written.
Finding steeredSettingsFinding(ToolPlatform& platform, int failure) {
  const SettingsOwners owners = settingsOwnersOf(platform);
  return settingsFinding(Severity::problem,
                         steeringCause(owners) +
                             "; the file says where the runs write, so a run of root refuses it "
                             "and every run as root fails",
                         failure, steeredAdvice(owners));
}

Finding doorCountFinding(const Settings& settings) {
  const std::int16_t doors = lastDoor(settings.doorCount);
  if (doors == 0) {
    return settingsFinding(Severity::problem,
                           "line 3 counts no door, so every launch of a door fails",
                           static_cast<int>(Failure::subscriptOutOfRange),
                           "Write the number of doors on line 3 and their names below it");
  }
  if (settings.doorCount != static_cast<float>(doors)) {
    return settingsFinding(
        Severity::warning,
        fmt::format("line 3 counts {} doors, which the programs read as {} doors",
                    settings.doorCount, doors),
        0, "Write a whole number on line 3");
  }
  return settingsFinding(Severity::good, fmt::format("{} doors, host root \"{}\"", doors,
                                                     utf8FromCp437(settings.hostRoot)));
}

// A name the menus cut, or one with blanks at its end, which belong to
// the name and are easily lost in an edit.
void addDoorNameFindings(const Settings& settings, std::vector<Finding>& findings) {
  // The two tests are independent: a name of 26 characters whose last is a blank gets both
  // findings, while one of 25 passes the first.
  for (std::int16_t k = 1; k <= lastDoor(settings.doorCount); ++k) {
    const Text name(settings.doorNames[k]);
    const std::string subject = fmt::format("door {}", k);
    if (textLength(name) > kShownNameLength) {
      findings.push_back(Finding{
          Severity::warning, subject,
          fmt::format("the name \"{}\" is longer than the {} characters the menus show; they "
                      "show \"{}\"",
                      utf8FromCp437(name), kShownNameLength,
                      utf8FromCp437(leftPart(name, kShownNameLength))),
          0, "Shorten it in ZALTOM.CFG (its statistics then start afresh)"});
    }
    if (!name.empty() && name.back() == ' ') {
      findings.push_back(Finding{
          Severity::warning, subject,
          fmt::format("the name \"{}\" ends with a blank, which is part of the name: the same "
                      "name without it is another door",
                      utf8FromCp437(name)),
          0, ""});
    }
  }
}

}  // namespace

// The pattern puts one CR in place of however many end a line, so lines that already end with CR
// LF stay as they are and a second run changes nothing. The file name goes into the command as
// given.
std::string lineEndConversionFor(const std::string& file) {
  return "Convert it to DOS line ends: sed -i 's/\\r*$/\\r/' " + file;
}

// Gives the settings whenever the file reads, even if a finding on them is a problem, such as no
// door counted. Without a value, the reason is in the findings.
std::optional<Settings> checkSettings(ToolPlatform& platform, std::vector<Finding>& findings) {
  std::string bytes;
  // The raw read comes first because it yields the line ends, and because its success shows that a
  // later access error is a refusal and no plain failure to read.
  const RunOutcome raw =
      runCaptured(platform, [&] { bytes = readFileBytes(platform.files, kSettingsFileName); });
  if (raw.status != 0) {
    findings.push_back(readingFailureFinding(platform, raw.status));
    return std::nullopt;
  }
  const LineEnds ends = lineEndsOf(bytes);
  // Tested before the settings are read: that read would fail at the end of the file and be
  // explained as missing lines, with advice that does not fit.
  if (hasOnlyLinuxLineEnds(ends)) {
    findings.push_back(settingsFinding(
        Severity::problem,
        "every line ends with LF alone (Linux line ends), so the whole file reads as one line "
        "and every run fails",
        static_cast<int>(Failure::inputPastEndOfFile), lineEndConversionFor(kSubject)));
    return std::nullopt;
  }

  Settings settings;
  const RunOutcome read = runCaptured(platform, [&] {
    settings = readSettings(platform.files, Sharing::shared, NameRule::exactCount);
  });
  if (read.status == static_cast<int>(Failure::pathFileAccessError)) {
    findings.push_back(steeredSettingsFinding(platform, read.status));
    return std::nullopt;
  }
  if (read.status != 0) {
    findings.push_back(readingFailureFinding(platform, read.status));
    return std::nullopt;
  }
  // A file with mixed line ends gets this far because it still reads. Two lines read as one move
  // the later ones up, so the door findings below may not match the lines an editor shows.
  if (ends.bareLineFeeds > 0) {
    findings.push_back(settingsFinding(
        Severity::warning,
        fmt::format("line {} ends with LF alone: the programs read it and the next line as one",
                    ends.firstBareLineFeedLine),
        0, lineEndConversionFor(kSubject)));
  }
  findings.push_back(doorCountFinding(settings));
  addDoorNameFindings(settings, findings);
  return settings;
}
