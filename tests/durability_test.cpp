// What a launch asks of the kernel to make its files durable, seen on the
// real calls. This test is linked with the kernel calls that create,
// force and rename files wrapped (-Wl,--wrap=...), so that a whole
// recording run on the Linux platform shows each call in order, and a
// call can be made to fail as a broken disk would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "common/recording.h"
#include "common/runframe.h"
#include "platform/linux_platform.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

enum class CallKind { opened, forced, renamed };

struct Call {
  CallKind kind;
  int handle = -1;      // the handle opened or forced
  std::string name;     // the name opened, or the new name of a rename
  std::string oldName;  // the old name of a rename
  int flags = 0;
  mode_t mode = 0;
};

std::vector<Call> calls;
// The fsync call, counted from 1, that fails with EIO; 0 for none.
int failingForce = 0;
int forces = 0;
// What every read of an access control list fails with; 0 for none.
int failingAclRead = 0;

}  // namespace

// The linker's --wrap makes these names: the wrapped call reaches
// __wrap_<name>, and __real_<name> is the call itself.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
int __real_openat(int directory, const char* name, int flags, ...);
int __real_fsync(int handle);
int __real_renameat(int oldDirectory, const char* oldName, int newDirectory, const char* newName);
ssize_t __real_fgetxattr(int handle, const char* name, void* value, size_t size);

int __wrap_openat(int directory, const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const int handle = __real_openat(directory, name, flags, mode);
  calls.push_back(Call{CallKind::opened, handle, name, "", flags, mode});
  return handle;
}

int __wrap_fsync(int handle) {
  calls.push_back(Call{CallKind::forced, handle, "", "", 0, 0});
  if (++forces == failingForce) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(handle);
}

int __wrap_renameat(int oldDirectory, const char* oldName, int newDirectory, const char* newName) {
  calls.push_back(Call{CallKind::renamed, -1, newName, oldName, 0, 0});
  return __real_renameat(oldDirectory, oldName, newDirectory, newName);
}

ssize_t __wrap_fgetxattr(int handle, const char* name, void* value, size_t size) {
  if (failingAclRead != 0) {
    errno = failingAclRead;
    return -1;
  }
  return __real_fgetxattr(handle, name, value, size);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Thrown where the Linux platform would end the process.
struct RunEnded {
  int status = 0;
};

class WatchedPlatform : public LinuxPlatform {
 public:
  WatchedPlatform() : LinuxPlatform(0, nullptr) {}
  // No key prompt, whatever the test's own console is.
  bool isConsoleOutput() override { return false; }
  std::string rawCommandTail() override { return "01 1"; }
  [[noreturn]] void endProcess(int status) override { throw RunEnded{status}; }
};

class Durability : public testing::Test {
 protected:
  void SetUp() override {
    folders = makeHostFolders("zd");
    writeSettingsFile(folders, folders.host, "2", {"Chess", "Trivia"});
    writeDropFile(folders, 1, dropFile("ALICE SMITH"));
    writeFile(folders.root + "/ZALTO.STA",
              statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                  statisticsRecord("Trivia", "CY DEE", "03-29-1995", " 9 "));
    previous = fs::current_path();
    fs::current_path(folders.root);
    calls.clear();
    forces = 0;
    failingForce = 0;
    failingAclRead = 0;
  }

  void TearDown() override {
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(folders.root, ignored);
  }

  // One launch, on node 1, of door 1; its exit status.
  static int launch() {
    WatchedPlatform platform;
    try {
      startRun(platform, kRecorderProgram);
      recordingRun(facesOf(platform));
    } catch (const RunEnded& ended) {
      return ended.status;
    }
    return -1;
  }

  // The index of the first call of that kind and name, after `from`.
  static std::size_t indexOf(CallKind kind, const std::string& name, std::size_t from = 0) {
    for (std::size_t k = from; k < calls.size(); ++k) {
      if (calls[k].kind == kind && calls[k].name == name) return k;
    }
    return calls.size();
  }

  // The index of the first fsync of the handle, after `from`.
  static std::size_t forceOf(int handle, std::size_t from) {
    for (std::size_t k = from; k < calls.size(); ++k) {
      if (calls[k].kind == CallKind::forced && calls[k].handle == handle) return k;
    }
    return calls.size();
  }

  HostFolders folders;
  fs::path previous;
};

// The journal's line of a launch is on the disk before the statistics
// count the launch, and written only once the new statistics are: a run
// stopped between the two leaves a line the statistics do not count only
// while the line is forced and the file renamed.
TEST_F(Durability, TheJournalLineIsForcedBetweenTheStatisticsAndTheirRename) {
  writeFile(folders.root + "/ZALTO.LOG", "#zalto-journal\t1\n");
  ASSERT_EQ(launch(), 0);
  const std::size_t created = indexOf(CallKind::opened, "ZALTO.ST$");
  const std::size_t opened = indexOf(CallKind::opened, "ZALTO.LOG");
  ASSERT_LT(opened, calls.size());
  EXPECT_NE(calls[opened].flags & O_APPEND, 0);
  EXPECT_LT(forceOf(calls[created].handle, created), opened);
  const std::size_t forced = forceOf(calls[opened].handle, opened);
  const std::size_t renamed = indexOf(CallKind::renamed, "ZALTO.STA");
  ASSERT_LT(forced, renamed);
  EXPECT_EQ(renamed, forced + 1) << "nothing opened or forced between the line and the rename";
}

TEST_F(Durability, TemporariesAreBornPrivate) {
  ASSERT_EQ(launch(), 0);
  for (const std::string temporary : {"ZALTO.ST$", "DOORS.BB$", "DOORS.RI$"}) {
    const std::size_t created = indexOf(CallKind::opened, temporary);
    ASSERT_LT(created, calls.size()) << temporary;
    const Call& call = calls[created];
    EXPECT_EQ(call.flags & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
    EXPECT_EQ(call.mode, 0600u) << temporary;
  }
}

// The statistics are the only state: forced to the disk before they take
// the old file's place, and the folder forced after, so that a power cut
// leaves the old file or the new one, never an empty one.
TEST_F(Durability, TheStatisticsAreForcedBeforeTheRenameAndTheFolderAfter) {
  ASSERT_EQ(launch(), 0);
  const std::size_t created = indexOf(CallKind::opened, "ZALTO.ST$");
  const std::size_t renamed = indexOf(CallKind::renamed, "ZALTO.STA");
  ASSERT_LT(renamed, calls.size());
  EXPECT_EQ(calls[renamed].oldName, "ZALTO.ST$");
  EXPECT_LT(forceOf(calls[created].handle, created), renamed);
  const std::size_t folderOpened = indexOf(CallKind::opened, ".", renamed);
  ASSERT_LT(folderOpened, calls.size());
  EXPECT_NE(calls[folderOpened].flags & O_DIRECTORY, 0);
  EXPECT_LT(forceOf(calls[folderOpened].handle, folderOpened), calls.size());
}

// A disk that fails to force the new statistics ends the launch with a
// device fault (25) before the rename: the old file stays, and no
// temporary is left behind.
TEST_F(Durability, AFailingForceKeepsTheOldStatistics) {
  const std::optional<std::string> before = fileBytes(folders.root + "/ZALTO.STA");
  failingForce = 1;
  EXPECT_EQ(launch(), 25);
  EXPECT_EQ(fileBytes(folders.root + "/ZALTO.STA"), before);
  EXPECT_EQ(indexOf(CallKind::renamed, "ZALTO.STA"), calls.size());
  EXPECT_FALSE(fs::exists(folders.root + "/ZALTO.ST$"));
}

// A file's access control list that cannot be read (a disk error) is not
// taken for no list: the launch fails before the rename, and the old file
// keeps what its list grants. A file system that keeps no lists is no
// error.
TEST_F(Durability, AnAccessListThatCannotBeReadKeepsTheOldStatistics) {
  const std::optional<std::string> before = fileBytes(folders.root + "/ZALTO.STA");
  for (const int error : {ENOTSUP, ENODATA}) {
    failingAclRead = error;
    EXPECT_EQ(launch(), 0) << error;
  }
  const std::optional<std::string> counted = fileBytes(folders.root + "/ZALTO.STA");
  EXPECT_NE(counted, before);
  failingAclRead = EIO;
  // Device I/O error, as the disk's failure to give the list was.
  EXPECT_EQ(launch(), 57);
  EXPECT_EQ(fileBytes(folders.root + "/ZALTO.STA"), counted);
  EXPECT_FALSE(fs::exists(folders.root + "/ZALTO.ST$"));
}

}  // namespace
