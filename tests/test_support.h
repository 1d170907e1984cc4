// Running code under test inside a run on the fake platform.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/runframe.h"
#include "platform/fake_platform.h"

// The program identity of test runs: module "TESTRUN ", area 0.
extern const Program kTestProgram;

// Starts a run on `fake`, runs `body`, ends the run normally, and returns the
// exit status: 0 after a normal end, the failure number after a failure.
int runOnFake(FakePlatform& fake, const std::function<void()>& body,
              const Program& program = kTestProgram);

// The bytes a failure report shows: CR LF, message, " in module ", module
// name, " at address ", location, CR LF.
std::string reportBytes(const std::string& message, const std::string& moduleName,
                        const std::string& location);

// The lines of bytes written with CR LF line ends, without them; bytes after
// the last line end come last, marked "<cut>".
std::vector<std::string> linesOf(const std::string& bytes);

// --- Host trees on Linux -------------------------------------------------

// Writes the bytes as the whole file; throws when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

// Stands for what is not a regular file, which is never read: a FIFO would
// wait and a device might never end.
extern const char* const kNoRegularFile;
// The bytes of a file, or none when there is no such file.
std::optional<std::string> fileBytes(const std::string& path);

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
