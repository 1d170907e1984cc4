// What every test shares: code under test run inside a run on the fake
// platform, the failures and refusals by number, a line file's rewrite
// scene, and host trees in /tmp with the files the programs read there
// (tests/board_fixture.h lays out a whole board on them), golden menus,
// and fakes that watch the run lock or move the date on.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/journal.h"
#include "common/linefile.h"
#include "common/runframe.h"
#include "common/settings.h"
#include "platform/fake_platform.h"

// The program identity of test runs: module "TESTRUN ", area 0.
extern const Program kTestProgram;

// Starts a run on `fake`, runs `body`, ends the run normally, and returns the
// exit status: 0 after a normal end, the failure number after a failure.
int runOnFake(FakePlatform& fake, const std::function<void()>& body,
              const Program& program = kTestProgram);

// --- Failures ------------------------------------------------------------

// The failures a run can end with, by number, and the message of each
// report: the one table every test reads, kept apart from the code's own,
// so that a renumbered or reworded failure shows.
struct FailureRow {
  int number;
  const char* message;
};
extern const std::vector<FailureRow> kFailureRows;
// The message of a number of kFailureRows; throws for any other number.
std::string failureMessageOf(int number);

// What a refused platform call was doing, as far as that decides the
// failure it becomes.
enum class Refusal {
  readOpening,   // opening an existing file for reading
  newEntry,      // making an entry where none was: a new file, the lock file
  besideTarget,  // the temporary of an existing file and its rename
  transfer,      // a read, a write, a close or a flush to the disk
};

// For each error a platform call can report, the failure that each kind
// of refused call becomes at DOS 3.0 and later.
struct RefusalRow {
  DosError error;
  int readOpening;
  int newEntry;
  int besideTarget;
  int transfer;
};
extern const std::vector<RefusalRow> kRefusalRows;
int refusalFailure(DosError error, Refusal refusal);

// The bytes a failure report shows: CR LF, message, " in module ", module
// name, " at address ", location, CR LF.
std::string reportBytes(const std::string& message, const std::string& moduleName,
                        const std::string& location);

// What the console of a test run shows after failure `number`: its report
// at 0000:0000, then the key prompt.
std::string failureConsole(int number);

// The lines of bytes written with CR LF line ends, without them; bytes after
// the last line end come last, marked "<cut>".
std::vector<std::string> linesOf(const std::string& bytes);

// A run that reads kSceneInput and then rewrites the existing kSceneTarget
// durably, so that it meets every file call a line file makes.
extern const char* const kSceneInput;
extern const char* const kSceneTarget;
extern const char* const kSceneTemporary;
extern const char* const kSceneOldContent;

struct RewriteScene {
  FakePlatform fake;

  RewriteScene();
  int run();
  // What differs from the target as it was, with no temporary left and
  // every handle closed: "" when nothing does.
  std::string targetChanges() const;
};

// 1300 bytes of thirteen lines.
void writeThirteenLines(LineFile& file);

// --- Host trees on Linux -------------------------------------------------

// Today's local date in a strftime form.
std::string todayAs(const char* format);

// Writes the bytes as the whole file; throws when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

// Stands for what is not a regular file, which is never read: a FIFO would
// wait and a device might never end.
extern const char* const kNoRegularFile;
// The bytes of a file, or none when there is no such file.
std::optional<std::string> fileBytes(const std::string& path);

// The immutable flag (chattr +i), which refuses writing and removing even
// to root: how a test reaches a refusal that root's permissions would not
// give. Whether the flag could be set (the file system may keep none, and
// only root may set it) or cleared.
bool setImmutable(const std::string& path);
bool clearImmutable(const std::string& path);
// Why setImmutable could not set the flag on `path`, for a skip message:
// only root with CAP_LINUX_IMMUTABLE may set it, so a run of another user
// never gets it, whatever the file system; for root, what chattr answered.
std::string immutableFlagRefusal(const std::string& path);

// The lines, each with CR LF.
std::string crLfLines(const std::vector<std::string>& lines);
// One record of a statistics file.
std::string statisticsRecord(const std::string& name, const std::string& user,
                             const std::string& date, const std::string& count);
// A drop file as the host writes it, the caller's name on line 10.
std::string dropFile(const std::string& callerName);

// A host tree in a fresh folder of /tmp: the statistics folder `root`, and
// under it the host root `host` with its display folder `display`. The
// prefix stays short, so that the programs see every folder in its DOS form.
struct HostFolders {
  std::string root;
  std::string host;
  std::string display;
};
HostFolders makeHostFolders(const std::string& prefix);

// ZALTOM.CFG in the statistics folder: a note, the host root, the door
// count as written, then the names.
void writeSettingsFile(const HostFolders& folders, const std::string& hostRoot,
                       const std::string& doorCount, const std::vector<std::string>& names);

// The node's folder under the host root, and its drop file there.
std::string nodeFolderOf(const HostFolders& folders, std::size_t node);
void writeDropFile(const HostFolders& folders, std::size_t node, const std::string& bytes);

// The exit status of a child as a shell gives it: 128 and the signal's
// number for one a signal ended.
int exitStatusOf(int waitStatus);

// The bytes of a file in tests/golden: menus written once from the byte
// rules and checked by hand against the worked rows.
std::string goldenBytes(const std::string& name);

// Notes, at every opening, creation and commit of a replacement, whether
// the run lock was held.
class LockWatchingFake : public FakePlatform {
 public:
  std::vector<std::pair<std::string, bool>> uses;

  OpenResult openFile(const std::string& name, std::uint8_t openMode) override;
  OpenResult createReplacement(const std::string& target, const std::string& temporary) override;
  DosError commitReplacement(int handle) override;

 private:
  std::map<int, std::string> targets_;
};

// A platform whose date moves on by a day each time it is asked.
class TickingDatePlatform : public FakePlatform {
 public:
  CalendarDate today() override;
};

// Settings of the named doors, door 1 first, as readSettings leaves them:
// the names are views of bytes the settings keep, as a file's are.
Settings settingsOfDoors(const std::vector<Text>& names, const Text& hostRoot = "C:\\HOST");

// A journal's bytes as a journal file hands them to a reading from its
// end: the last ones first, at most `room` at a time.
JournalEndSource endSourceOf(const std::string& bytes);

// The whole reading from the end of `bytes`, in blocks of `blockSize`, as
// the views of the latest launches take it.
std::function<void(const BackwardTake&)> readingFromEnd(const std::string& bytes,
                                                        std::size_t blockSize);
