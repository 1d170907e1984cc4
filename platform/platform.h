// The operating-system services the two programs and the tool's runs rely
// on, in four faces, so that a function's signature tells what it touches:
//
// - Console: what a run asks of the process its caller started: the DOS
//   version, whether the console is redirected, break checking, the
//   signals that end a run when its caller goes, console writes and the
//   key prompt's wait, the raw command tail, and the end of the process.
// - Clock: today's date, the local time with its offset from UTC, a pause
//   and a clock that only moves forward.
// - Files: the current drive and directory, where a name leads part by
//   part, the file calls of DOS (open with an open-mode byte, read, write,
//   force, close), replacing a file whole and asking beforehand whether a
//   replacement would be refused, appending and cutting back, and a file
//   for other programs at a Linux path (the tool's web page).
// - Locks: the advisory lock between runs on the lock file.
//
// The programs were written against DOS, and the faces keep its shapes:
// open-mode bytes, extended error codes, the version number, the raw
// command tail, the file lock. Beside them are the few the system needs
// that DOS had no call for: where a name leads part by part (traceName),
// whether a replacement would be refused before it is made
// (checkReplacement), a monotonic clock for the lock's wait, and a file for
// other programs at a Linux path (publishFile). Each face is abstract, so
// that an in-memory fake can take its place in tests; the real
// implementation maps the services onto Linux. Platform is all four in one
// object, as both implement them; the tool's runs take a console of their
// own and the system's other faces.
//
// Nothing in common/ or the two programs calls the operating system
// directly; only the operator's tool, a Linux program, also asks Linux
// itself for what is no service of these (its processes, users, terminals).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dosname.h"

// Error codes as the DOS file services report them (extended error numbers).
// The hardware-level codes 13h..1Fh are what a critical error reports.
enum class DosError : std::uint16_t {
  none = 0x00,
  fileNotFound = 0x02,
  pathNotFound = 0x03,
  tooManyOpenFiles = 0x04,
  accessDenied = 0x05,
  invalidHandle = 0x06,
  writeProtected = 0x13,
  unknownUnit = 0x14,
  driveNotReady = 0x15,
  crcError = 0x17,
  seekError = 0x19,
  unknownMedia = 0x1A,
  sectorNotFound = 0x1B,
  writeFault = 0x1D,
  readFault = 0x1E,
  generalFailure = 0x1F,
  sharingViolation = 0x20,
  lockViolation = 0x21,
  diskFull = 0x27,
  cannotMakeEntry = 0x52,
};

struct DosVersion {
  int major = 6;
  int minor = 22;
};

struct CalendarDate {
  int year = 1995;
  int month = 4;
  int day = 1;
};

// A moment of local time, to the second, with how far local time is ahead
// of UTC.
struct LocalTime {
  CalendarDate date;
  int hour = 12;
  int minute = 0;
  int second = 0;
  int utcOffsetMinutes = 0;
};

// Result of an opening: a handle when error is none.
struct OpenResult {
  int handle = -1;
  DosError error = DosError::none;
  // openFile: the size of the file when it was opened, so that a reader
  // can take it whole in one transfer.
  std::size_t size = 0;
  // createReplacement: whether there is a file to replace, given with a
  // refusal too, as the refusal means something else for a new file.
  bool targetExisted = false;
  // openFile, in a run of root only: the file, or the directory that holds
  // it, is another user's or may be written by group or others, so that
  // someone other than root may have chosen what it says.
  bool steerableByOthers = false;
};

// Result of a read or write. A read gives fewer bytes than asked only at the
// end of the file. A write that stops short because the disk is full reports
// the bytes it wrote and no error, as DOS does.
struct TransferResult {
  std::size_t count = 0;
  DosError error = DosError::none;
};

// Where a name leads, part by part, with the rule that found each entry.
struct TracedPart {
  std::string written;  // the part as the name has it
  std::string entry;    // the entry it found; empty when none
  EntryRule rule = EntryRule::notFound;
};

// Why a symbolic link may not be followed by a run, or that it may.
enum class LinkRefusal {
  none,                  // it may be followed
  anotherUsersLink,      // the link belongs to another user
  secondName,            // one of root's links with a second name
  folderOfAnotherUser,   // one of root's, in a folder of neither root nor the run's user
  folderOthersMayWrite,  // one of root's, in a folder its group or others may write
  folderUnseen,          // one of root's, in a folder that cannot be looked at
};

// What the way found of a link it did not follow, for the operator's
// words: the refusal and the owners it depends on, as the walk saw them.
struct LinkLook {
  bool seen = false;  // the link and its folder were looked at
  LinkRefusal refusal = LinkRefusal::none;
  uid_t linkOwner = 0;
  uid_t folderOwner = 0;
  mode_t folderMode = 0;  // the permission bits, sticky bit and all
};

struct NameTrace {
  // The name does not start at the root: its way starts at the working
  // directory.
  bool fromWorkingDirectory = false;
  // The parts of the name counted from the root, the working directory's
  // included for a relative name; they end at the first that found nothing
  // or could not be entered.
  std::vector<TracedPart> parts;
  // Why the way ended before the last part: a part found nothing or no
  // directory, or a symbolic link that may not be followed.
  DosError error = DosError::none;
  // The platform's own path of the directory the last part was looked for
  // in, and of the entry the name leads to (or would get, when new).
  std::string directory;
  std::string path;
  bool exists = false;
  bool isDirectory = false;
  // The platform's path of the symbolic link the way met and may not
  // follow (another user's, a second name of one of root's, or one of
  // root's in a folder another user could have put it in); empty when
  // none.
  std::string refusedLink;
  // Why, and whose the link and its folder are.
  LinkLook refusedLinkLook;
};

// Whether a replacement would be refused, asked without making anything.
struct ReplacementCheck {
  DosError error = DosError::none;  // what createReplacement would answer
  bool targetExisted = false;       // there is a file to replace
  bool byDirectory = false;         // its directory, not the file, refuses
};

// An appendable file opened: its handle, its size when it was opened, and
// whether it ends with a line end (or is empty), as the last byte shows.
struct AppendOpening {
  int handle = -1;
  DosError error = DosError::none;
  // The file was there, given with a refusal too, as the refusal means
  // something else for a new file.
  bool existed = false;
  std::size_t size = 0;
  bool endsWithLineFeed = true;
};

enum class LockAttempt {
  taken,  // the lock is now held by this process
  busy,   // another process holds it; try again later
};

struct LockResult {
  LockAttempt attempt = LockAttempt::taken;
  DosError error = DosError::none;  // set when the lock could not be asked for
};

// Open-mode bytes: access in the low bits, sharing mode above.
constexpr std::uint8_t kOpenReadShared = 0x40;
constexpr std::uint8_t kOpenWriteShared = 0x41;
constexpr std::uint8_t kOpenReadCompatibility = 0x00;
constexpr std::uint8_t kOpenWriteCompatibility = 0x01;

// What a run asks of the process its caller started.
class Console {
 public:
  virtual ~Console() = default;

  virtual DosVersion dosVersion() = 0;
  // Whether standard input / output is the console device (not a file and
  // not any other device).
  virtual bool isConsoleInput() = 0;
  virtual bool isConsoleOutput() = 0;
  // Saves the current break setting and switches break checking off, so that
  // Ctrl-C neither stops nor changes the run; restoreBreak puts the saved
  // setting back.
  virtual void disableBreak() = 0;
  virtual void restoreBreak() = 0;
  // Holds back the signals that end a run when its caller goes (hang-up,
  // termination, interrupt, quit) until releaseEndingSignals, which acts on
  // any that came meanwhile. A run holds them only where being ended would
  // leave its files disagreeing.
  virtual void holdEndingSignals() = 0;
  virtual void releaseEndingSignals() = 0;
  // Writes bytes to standard output unchanged; never reports a failure.
  virtual void writeConsole(const std::string& bytes) = 0;
  // The key prompt's wait: a short pause (about 0.2 s), every key typed so
  // far discarded, then one key read from standard input without echo and
  // thrown away.
  virtual void waitForKey() = 0;
  // The bytes after the program's name on its command line, as raw as the
  // platform can give them (at most 126 bytes).
  virtual std::string rawCommandTail() = 0;
  // Ends the process. The fake throws instead, so that tests can watch it.
  [[noreturn]] virtual void endProcess(int status) = 0;
};

// The date, the time and the pauses of a run.
class Clock {
 public:
  virtual ~Clock() = default;

  // Today's local date, read anew at each call.
  virtual CalendarDate today() = 0;
  // The local time now, with its offset from UTC, read anew at each call.
  virtual LocalTime localTime() = 0;
  // A pause used between attempts to take the run lock.
  virtual void sleepMilliseconds(int milliseconds) = 0;
  // Milliseconds on a clock that only moves forward, from any start: what
  // a wait measures itself by, so that a pause that overruns shortens the
  // wait instead of lengthening it.
  virtual std::int64_t monotonicMilliseconds() = 0;
};

// The files of the system, found by their DOS names, and one file for
// other programs.
class Files {
 public:
  virtual ~Files() = default;

  // --- Drives and directories -------------------------------------------
  // The current drive's letter, upper case.
  virtual char currentDrive() = 0;
  // The current directory of a drive in DOS form: upper case, backslashes,
  // each component in its 8.3 form, "" for the root (so "\BBS\NODE1"); a
  // component DOS cannot name in its own spelling, upper-cased.
  // Empty optional when there is no such drive.
  virtual std::optional<std::string> currentDirectory(char drive) = 0;

  // Where a name leads, found afresh, as a run starting now finds it: the
  // file services' own way, one part at a time, links followed by their
  // rules. Nothing is opened for reading or writing.
  virtual NameTrace traceName(const std::string& name) = 0;

  // --- File services -----------------------------------------------------
  // Names reach these calls as the program wrote them, after the name has
  // been checked; a drive prefix, when present, is the current drive.
  //
  // Only regular files are opened: anything else in a file's place (a
  // directory, a FIFO, a device, a socket) is refused with accessDenied and
  // never waited on. A symbolic link, in a file's place or in any directory
  // on the way to it, is followed only when it belongs to the user running
  // the program, or to root with no second name (a hard link to one of
  // root's links, made by somebody else, is somebody else's); any other link
  // is refused with accessDenied.
  //
  // Opens an existing file with an open-mode byte and gives its size. Never
  // creates, never cuts.
  virtual OpenResult openFile(const std::string& name, std::uint8_t openMode) = 0;
  virtual TransferResult readFile(int handle, char* buffer, std::size_t size) = 0;
  // Moves the place the handle reads and writes at to `offset` bytes from
  // the file's start, as DOS moves a file's pointer; a place past the end
  // reads nothing.
  virtual DosError seekFile(int handle, std::uint64_t offset) = 0;
  virtual TransferResult writeFile(int handle, const char* data, std::size_t size) = 0;
  // Makes what was written to the handle durable.
  virtual DosError syncFile(int handle) = 0;
  virtual DosError closeFile(int handle) = 0;

  // --- Replacing a file whole -------------------------------------------
  // A file is written by replacing it: the new content goes to a temporary
  // file, which is closed and then takes the place of the file it replaces
  // in one step, so that a reader finds the old file or the new one, never
  // a part of either. Past its creation the temporary is reached through
  // its handle alone.
  //
  // Creates the temporary file `temporary`, a name in the directory of
  // `target`, and opens it for writing. An existing target is refused as an
  // opening of it for writing would refuse it (read-only, not a regular
  // file), before anything is made. When `target` is a symbolic link
  // that may be followed, the file the link leads to is the one replaced and
  // the temporary is made beside it; the link stays. A temporary left by a
  // run that was killed is removed first; the new one is created
  // exclusively, never through a link, and is given the mode, owner and
  // group of the file it replaces as far as the process may give them. A
  // new target gets the upper case DOS form of its name.
  virtual OpenResult createReplacement(const std::string& target, const std::string& temporary) = 0;
  // What createReplacement of `target` would answer, asked without making
  // or changing anything: the target checked as it checks it, then whether
  // the directory the temporary would go to takes a new entry.
  virtual ReplacementCheck checkReplacement(const std::string& target) = 0;
  // Puts the temporary written through `handle`, closed by now, in the
  // place of the file it replaces.
  virtual DosError commitReplacement(int handle) = 0;
  // Removes the temporary of a replacement that is given up, its handle
  // closed by now. Nothing is reported: a temporary that stays is removed
  // by the next replacement of the same file.
  virtual void discardReplacement(int handle) = 0;
  // Makes the directory entry that the replacement committed through
  // `handle` made durable: the directory of the file replaced is forced to
  // the disk. The replacement is known by its handle, so that its directory
  // is never looked up again.
  virtual DosError syncDirectoryOf(int handle) = 0;

  // --- A file for other programs ----------------------------------------
  // Writes `bytes` as the whole file at `path`, an absolute Linux path as
  // it is spelled ("/" alone separates), for programs outside the system,
  // such as a web server: by the rules of every replacement (the way walked
  // as names are, links followed only when they may be, only a regular
  // file replaced, a private temporary beside it renamed over it, the
  // attributes of the file replaced kept; a new file readable by all).
  // Writers of one folder take turns, waiting 10 seconds at most. What
  // stopped it, in words, with nothing changed; empty when written.
  virtual std::string publishFile(const std::string& path, const std::string& bytes) = 0;

  // --- Appending ----------------------------------------------------------
  // Opens a file to add to its end, by the rules of openFile (regular files
  // only, links followed only when trusted), for reading its last byte and
  // writing at its end; every write goes to the end. A missing file is
  // fileNotFound, or, with `create`, made empty with the mode a new file
  // gets. Nothing but its last byte is read.
  virtual AppendOpening openForAppending(const std::string& name, bool create) = 0;
  // Cuts the file back to `size` bytes, taking back what was appended.
  virtual DosError truncateFile(int handle, std::size_t size) = 0;
};

// The advisory lock that keeps runs of several nodes apart.
class Locks {
 public:
  virtual ~Locks() = default;

  // Opens the lock file for writing, which is all its lock takes, creating
  // it empty when missing. A symbolic link in its place is never followed:
  // it is refused with accessDenied, as is anything else that is not a
  // regular file. Whoever may open the file can hold the lock off every
  // run, so where the platform keeps permissions a new lock file is open
  // to its owner and the group its folder is shared with alone, and one of
  // the user's own that is open to more is narrowed on its handle.
  virtual OpenResult openLockFile(const std::string& name) = 0;
  // One attempt, never waiting, to take an exclusive lock on the whole file.
  virtual LockResult tryLock(int handle) = 0;
  // Gives the lock up and closes the lock file.
  virtual void releaseLock(int handle) = 0;
};

// Every face in one object, as the Linux platform and the fake serve them.
class Platform : public Console, public Clock, public Files, public Locks {};

// The faces one run is handed, each its own object or all one platform's:
// a program's run gets the four of the Linux platform, a run of the
// operator's tool a console of its own beside the system's other three.
struct RunFaces {
  Console& console;
  Clock& clock;
  Files& files;
  Locks& locks;
};

inline RunFaces facesOf(Platform& platform) { return {platform, platform, platform, platform}; }
