// Why the run lock could not be had, as the tool finds it on the system:
// what stands at ZALTO.LCK, what the file system and the lock answer, and
// which processes hold the lock; and who beyond the board may open the
// lock file at all. The lock's own failure number says only that a run
// fails, not why.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The cause found for a ZALTO.LCK that cannot be opened for writing or
// locked, in the current folder ("ZALTO.LCK is a symbolic link, which no
// run follows"); empty when nothing there refuses.
std::string lockFileCause();

// The kind of lock that stands in a run's way, as the kernel answers for
// the lock file: a write lock, which every run and zalto lock take, or a
// read lock, which nothing of the system takes; unknown when the tool
// cannot ask.
enum class LockKind { unknown, none, read, write };

// Who holds the run lock right now, as far as Linux tells: /proc/locks
// gives no process for a lock of an open file description, so each
// process's handles are looked at (/proc/PID/fdinfo lists the locks taken
// through a handle).
struct LockHolding {
  LockKind kind = LockKind::unknown;
  // "process 4242 (ZALTOM)", its command name as the system keeps it.
  std::vector<std::string> holders;
  // The handles of some processes could not be looked at (other users'
  // processes, to a tool that is not run as root): a holder may be among
  // them.
  bool unseen = false;
};

LockHolding lockHolding();

// The holders named ("process 4242 (ZALTOM), process 4250 (sh)"), or, when
// none was found but some processes could not be looked at, why none can
// be named ("a process zalto may not look at, so which one cannot be told
// here"); empty when every process was looked at and none holds it.
std::string holderWords(const LockHolding& holding);

// Who may open ZALTO.LCK in the current folder beyond its owner and the
// group the folder is shared with (platform/linux_lockfile.h).
struct LockFileAccess {
  uid_t owner = 0;
  mode_t mode = 0;    // its permission bits
  mode_t beyond = 0;  // those of them beyond the board; 0 when none
};

// None when there is no regular file to look at.
std::optional<LockFileAccess> lockFileAccess();

// The symbols of chmod that take the access beyond the board away: "o-rw",
// "go-rw", "o-rwx".
std::string narrowingSymbols(mode_t beyond);

// Who the access beyond the board lets open the lock file: "other users",
// "users of its group, which the folder is not shared with,".
std::string openersWords(mode_t beyond);

// "0644".
std::string modeText(mode_t mode);
