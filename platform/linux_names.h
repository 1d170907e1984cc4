// How a name as the programs write it leads to a Linux entry: made absolute
// against the working directory, "\\" and "/" both separators, and each
// part that does not exist with its own spelling found by the DOS-name
// rules (platform/dosname.h).
//
// The way is walked by handle, one part at a time from the root or from
// the working directory, never through a path the kernel would resolve on
// its own: each directory is opened without following a link, and a
// symbolic link met on the way, or in the entry's own place, is followed
// only when it may be (see linkRefusalOf). What was checked is therefore
// what is used: a directory or link swapped in after the check is never
// walked through.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// What one run has learnt about names, so that no directory is looked for
// twice: the working directory, which the programs never change, and the
// directories found, each held open until the run ends. A file's own entry
// is looked at anew at every opening, as the run itself replaces files.
struct NameCache {
  NameCache();
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;
  // Closes every directory handle the run opened.
  ~NameCache();

  struct FoundPart {
    std::string path;  // the directory it led to
    std::string entry;
    EntryRule rule = EntryRule::asSpelled;
  };

  // The effective user of the run, whose own links are followed.
  uid_t user;
  std::optional<std::string> workingDirectory;
  // Its components, as every name that does not start at the root begins.
  std::vector<std::string> workingParts;
  // By the parts of a way as written from the root: where it led.
  std::map<std::string, FoundPart> written;
  // By the Linux path of a directory found: its handle, opened without
  // following anything and good only for walking on (O_PATH).
  std::map<std::string, int> handles;
  // By the folder part of a name as a program wrote it (all of it before
  // its final part, "C:\\BBS\\DISP\\" or "" for the working directory):
  // the directory it led to, so that every later name in that folder is
  // placed without the folder's parts taken apart and looked up again.
  struct FoundFolder {
    std::string path;
    int handle = -1;
  };
  std::map<std::string, FoundFolder, std::less<>> folders;
  // By the handle of a directory held: its status, for a platform that
  // looks at whose a folder is once a run.
  std::map<int, struct stat> directoryLooks;
};

enum class Links { followTrusted, never };

// Whether a run of `user` may follow the link whose status is `link`, in
// the folder held open as `folder`; a link leads where whoever put it in
// that folder chose. A link of the run's user, root apart, is followed
// wherever it stands. One of root's, in a run of root as in any other,
// only when it has no second name and stands in a folder of root's or of
// the run's user that nobody else may write in, or in a sticky folder of
// root's, as the kernel's protected links have it. The folder is looked
// at for root's links alone.
LinkRefusal linkRefusalOf(const struct stat& link, int folder, uid_t user);

// Why a walk stopped short of the entry, for a caller that says so in its
// own words; the entry's `error` says the same as a DOS error.
enum class WayStop {
  none,
  kernelRefusal,   // the kernel refused a step: the errno says why
  notADirectory,   // an entry on the way is neither a directory nor a link
  untrustedLink,   // a link that may not be followed (see linkRefusalOf)
  tooManyLinks,    // more links on the way than the kernel itself follows
  unreadableLink,  // a link whose text cannot be read
  changed,         // an entry changed between two looks at it
};

// The entry a name stands for, in a directory held open.
struct PlacedEntry {
  DosError error = DosError::none;  // the way to the entry is not there, or is refused
  int directory = -1;               // the directory's handle, the cache's; -1 when missing
  std::string directoryPath;        // where the entry is or would be made
  std::string entry;                // its name in that directory
  std::string path;
  bool exists = false;
  struct stat status {};  // the entry itself; a link only where links are never followed
  // No entry was found, yet one has the name a new file would get: one of
  // two that differ in letter case only.
  bool newNameTaken = false;
  // Where the walk stopped short, and why: the Linux path of the entry or
  // link it stopped at, and the kernel's errno where the kernel refused.
  WayStop stop = WayStop::none;
  std::string stoppedAt;
  int systemError = 0;
};

// Where a name leads. With `links` never, a symbolic link in the entry's
// own place is given as it is, unfollowed; links in the directories on the
// way are followed by the same rule either way. `trace`, when given,
// receives each part of the name with the rule that found its entry, and
// the link refused, if one was.
PlacedEntry placeName(const std::string& name, Links links, NameCache& cache,
                      NameTrace* trace = nullptr);

// The same, found afresh with a cache of its own.
NameTrace traceOfName(const std::string& name);

// The entry an absolute Linux path names, for a file that is none of the
// programs': every part exactly as spelled, in any letter case, "/" the
// only separator ("\\" is a byte of a name), ".." the directory's own
// parent, and no part ever matched by the DOS-name rules. Walked by
// handle like any name, with the same rule for links; a link in the
// entry's place, when it may be followed, leads to the entry it names,
// which is the one given (the link stays where it is). A path that ends
// at a directory ("www/", ".."), or a link that does, gives that directory
// with no handle, only to be looked at; a link to an entry in a directory
// that is not there gives no entry and no handle. A path that does not
// start at the root is refused with pathNotFound.
PlacedEntry placeLinuxPath(const std::string& path, NameCache& cache);

// The working directory, read at the first need; none when it cannot be
// read, and then it is read again at the next need.
std::optional<std::string> workingDirectory(NameCache& cache);

// The components of a Linux path. A backslash is an ordinary byte here.
std::vector<std::string> linuxPartsOf(const std::string& path);

std::string joinedPath(const std::string& directory, const std::string& entry);
