// The rules of DOS names, in the one place that name preparation, the Linux
// platform and the in-memory fake all take them from, so that the three can
// never disagree about what a name means.
//
// A name is a byte string of code page 437. Only the ASCII letters a to z
// have another case; every other byte is compared as it is. Backslash and
// slash both separate the parts of a name, a letter and a colon in front
// select a drive, and the parts "." and ".." stand for the directory itself
// and the one above it.
//
// Nothing here fails: a part DOS cannot name has no 8.3 form, and whoever
// asks decides what that means.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The letters a to z in upper case; every other byte as it is.
char upperCasedLetter(char byte);
std::string upperCasedLetters(const std::string& text);
// Equal once the letters a to z are upper-cased.
bool equalIgnoringLetterCase(const std::string& left, const std::string& right);

bool isNameSeparator(char byte);
// A letter and a colon at the start of a name.
bool hasDrivePrefix(const std::string& name);
// The name without its drive prefix, when it has one.
std::string withoutDrivePrefix(const std::string& name);
// The name, past any drive prefix, starts at the root directory.
bool startsAtRoot(const std::string& name);
bool isThisDirectory(const std::string& part);
bool isParentDirectory(const std::string& part);

// Every part between separators, empty ones included: "\\A\\B\\" gives
// "", "A", "B", "".
std::vector<std::string> partsBetweenSeparators(const std::string& path);
// Adds the parts of a path to the parts of the directory it starts in, as
// they name a place: an empty part or "." says nothing, and ".." takes back
// the part before it, never climbing above the first.
void addPlaceParts(std::vector<std::string>& parts, const std::string& path);
// Where the final part of a name starts: after the last separator, or
// after the drive prefix.
std::size_t finalPartStart(const std::string& name);
std::string finalPartOf(const std::string& name);

// The 8.3 form of one part of a name, upper case: at most eight characters,
// then a dot and at most three more. A part longer than eight characters
// without a dot is split by a dot after its eighth character
// ("LongHostDirectory" gives "LONGHOST.DIR"), and after the dot at most three
// characters remain ("zalto.stat" gives "ZALTO.STA"). No form for a part DOS
// cannot name: an empty part, "." or "..", one that starts with a dot or
// holds a second one (a dot added by the split counts), more than eight
// characters before its dot, a control byte, a wildcard or one of the bytes
// " + , : ; < = > [ ] |.
std::optional<std::string> shortFormOf(const std::string& part);

// The name DOS shows for a part: its 8.3 form, or, for a part DOS cannot
// name, the part itself with upper-case letters, never a cut of it. A file
// a platform creates is named so, and so is each directory of a platform's
// current directory.
std::string shownFormOf(const std::string& part);

// Which rule found the entry a part of a name stands for, or why none.
enum class EntryRule {
  asSpelled,     // the entry has the part's own spelling
  ignoringCase,  // the one entry equal to it ignoring letter case
  byShortForm,   // the one entry equal, ignoring letter case, to its 8.3 form
  notFound,      // no entry at all
  ambiguous,     // two or more at the step that decides
};

struct EntryMatch {
  std::string entry;  // empty when none was found
  EntryRule rule = EntryRule::notFound;
};

bool foundEntry(EntryRule rule);

// The entry of a directory that a part of a name stands for: the entry with
// the part's own spelling; when there is none, the one entry equal to the
// part ignoring letter case; when there is none, the one entry equal,
// ignoring letter case, to the part's 8.3 form. An entry's own name is never
// cut or reshaped, so a backup such as "ZALTO.STA.bak" never stands in for
// "ZALTO.STA". No entry, or two at the step that decides, finds nothing: a
// guess could lead into another directory or onto another file.
EntryMatch entryNamedBy(const std::vector<std::string>& entries, const std::string& part);
