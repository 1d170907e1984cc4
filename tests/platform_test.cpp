#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_platform.h"
#include "tests/platform_support.h"

using namespace std::string_literals;

void PrintTo(LinkRefusal refusal, std::ostream* out) {
  *out << "LinkRefusal " << static_cast<int>(refusal);
}

namespace {

namespace fs = std::filesystem;

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string withBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

mode_t permissionBitsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

void writeThrough(LinuxPlatform& platform, int handle, const std::string& bytes) {
  const TransferResult written = platform.writeFile(handle, bytes.data(), bytes.size());
  EXPECT_EQ(written.error, DosError::none);
  EXPECT_EQ(written.count, bytes.size());
}

// Each test works in a fresh directory under /tmp with a long name, and
// gets its working directory back afterwards.
class LinuxPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    char pattern[] = "/tmp/zalto-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }

  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
  fs::path previous_;
  LinuxPlatform platform_{0, nullptr};
};

// ---------------------------------------------------------------------------
// Finding files.

TEST_F(LinuxPlatformTest, ResolutionFindsNamesAsDosWritesThem) {
  writeBytes(at("zaltom.cfg"), "cfg");
  fs::create_directories(at("Host/Disp"));
  writeBytes(at("Host/Disp/doors.bbs"), "menu");
  fs::create_directories(at("longdirectoryname"));
  writeBytes(at("longdirectoryname/statistics.data"), "long");
  writeBytes(at("plain"), "");
  const std::string base = fs::path(root_).filename().string();

  struct Case {
    std::string name;
    ReadResult expected;
  };
  const Case cases[] = {
      {at("zaltom.cfg"), {DosError::none, "cfg"}},
      {at("ZALTOM.CFG"), {DosError::none, "cfg"}},
      {root_ + "\\HOST\\DISP\\DOORS.BBS", {DosError::none, "menu"}},
      {"C:" + withBackslashes(root_) + "\\Host\\Disp\\doors.bbs", {DosError::none, "menu"}},
      {"c:" + root_ + "/host/./disp/../disp//doors.bbs", {DosError::none, "menu"}},
      {"/../../tmp/" + base + "/zaltom.cfg", {DosError::none, "cfg"}},
      {at("longdirectoryname/statistics.data"), {DosError::none, "long"}},
      // A Linux name is never cut to find it.
      {at("LONGDIRE/STATISTI.DAT"), {DosError::pathNotFound, ""}},
      {at("longdirectoryname/STATISTI.DAT"), {DosError::fileNotFound, ""}},
      {at("LongDirectoryName\\Statistics.Data"), {DosError::none, "long"}},
      {at("missing.txt"), {DosError::fileNotFound, ""}},
      {at("nowhere/zaltom.cfg"), {DosError::pathNotFound, ""}},
      {at("plain/zaltom.cfg"), {DosError::pathNotFound, ""}},
      {at("zaltom.cfg/x"), {DosError::pathNotFound, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readThrough(platform_, c.name), c.expected);
  }
}

TEST_F(LinuxPlatformTest, ResolutionOfRelativeNamesStartsAtTheWorkingDirectory) {
  writeBytes(at("zaltom.cfg"), "cfg");
  fs::create_directories(at("Host/Disp"));
  writeBytes(at("Host/Disp/doors.bbs"), "menu");
  fs::current_path(at("Host"));

  EXPECT_EQ(readThrough(platform_, "..\\ZALTOM.CFG"), (ReadResult{DosError::none, "cfg"}));
  EXPECT_EQ(readThrough(platform_, "C:..\\zaltom.cfg"), (ReadResult{DosError::none, "cfg"}));
  EXPECT_EQ(readThrough(platform_, "DISP\\DOORS.BBS"), (ReadResult{DosError::none, "menu"}));
  EXPECT_EQ(readThrough(platform_, "disp/missing"), (ReadResult{DosError::fileNotFound, ""}));
}

// Two entries that differ only in case (or both carry a long name's 8.3
// form) leave the name ambiguous; taking either could write into the wrong
// place.
TEST_F(LinuxPlatformTest, AmbiguousNamesAreNotFound) {
  writeBytes(at("Twin.txt"), "one");
  writeBytes(at("twin.TXT"), "two");
  fs::create_directories(at("Pair"));
  fs::create_directories(at("pair"));
  writeBytes(at("Pair/x.txt"), "");
  writeBytes(at("pair/x.txt"), "");
  writeBytes(at("STATISTI.CS"), "");

  EXPECT_EQ(readThrough(platform_, at("TWIN.TXT")).error, DosError::fileNotFound);
  EXPECT_EQ(readThrough(platform_, at("PAIR/X.TXT")).error, DosError::pathNotFound);
  EXPECT_EQ(readThrough(platform_, at("statistics")).error, DosError::none);
  writeBytes(at("statisti.cs"), "");
  EXPECT_EQ(readThrough(platform_, at("statistics")).error, DosError::fileNotFound);
  // The spelling as written always wins.
  EXPECT_EQ(readThrough(platform_, at("Twin.txt")), (ReadResult{DosError::none, "one"}));
}

// A long name that shares a file's DOS form, as a backup copy has, neither
// hides the file nor makes its name ambiguous: the match ignoring case
// comes first.
TEST_F(LinuxPlatformTest, CaseMatchComesBeforeDosFormMatch) {
  writeBytes(at("zalto.sta"), "statistics");
  writeBytes(at("zalto.sta.bak"), "backup");
  EXPECT_EQ(readThrough(platform_, at("ZALTO.STA")), (ReadResult{DosError::none, "statistics"}));
}

// ---------------------------------------------------------------------------
// Creating, opening, replacing and removing.

// Writes a replacement of `target` through its handle and commits it;
// returns the handle it had.
int replaceThrough(LinuxPlatform& platform, const std::string& target, const std::string& temporary,
                   const std::string& bytes) {
  const OpenResult created = platform.createReplacement(target, temporary);
  EXPECT_EQ(created.error, DosError::none) << target;
  if (created.error != DosError::none) return -1;
  writeThrough(platform, created.handle, bytes);
  EXPECT_EQ(platform.closeFile(created.handle), DosError::none);
  EXPECT_EQ(platform.commitReplacement(created.handle), DosError::none);
  return created.handle;
}

TEST_F(LinuxPlatformTest, NewFilesGetTheirUpperCaseDosNames) {
  fs::create_directories(at("Disp"));

  replaceThrough(platform_, at("newstatistics"), at("NEWSTATI.ST$"), "abc\r\n");
  // A name DOS cannot have keeps its letters, upper-cased, and is found
  // again by them.
  replaceThrough(platform_, at("new.stats.data"), at("NEW.STATS.DA$"), "");
  EXPECT_EQ(readThrough(platform_, at("new.stats.data")), (ReadResult{DosError::none, ""}));
  replaceThrough(platform_, at("disp/doors.bbs"), at("disp/DOORS.BB$"), "menu\r\n");

  const OpenResult lock = platform_.openLockFile(at("zalto.lck"));
  ASSERT_EQ(lock.error, DosError::none);
  platform_.releaseLock(lock.handle);

  EXPECT_EQ(entriesOf(root_),
            (std::vector<std::string>{"Disp", "NEW.STATS.DATA", "NEWSTATI.STI", "ZALTO.LCK"}));
  EXPECT_EQ(entriesOf(at("Disp")), (std::vector<std::string>{"DOORS.BBS"}));
  EXPECT_EQ(bytesOf(at("NEWSTATI.STI")), "abc\r\n");
}

TEST_F(LinuxPlatformTest, TheTemporaryIsMadeAnewAndNeverThroughALink) {
  writeBytes(at("zalto.sta"), "old");
  writeBytes(at("outside.txt"), "keep");
  // What a killed run left, and a link planted in the temporary's place.
  writeBytes(at("DOORS.BB$"), "left behind");
  fs::create_symlink(at("outside.txt"), at("ZALTO.ST$"));

  const OpenResult created = platform_.createReplacement(at("ZALTO.STA"), at("ZALTO.ST$"));
  ASSERT_EQ(created.error, DosError::none);
  writeThrough(platform_, created.handle, "new");
  EXPECT_EQ(platform_.closeFile(created.handle), DosError::none);
  EXPECT_FALSE(fs::is_symlink(at("ZALTO.ST$")));
  EXPECT_EQ(bytesOf(at("outside.txt")), "keep");
  EXPECT_EQ(bytesOf(at("zalto.sta")), "old");
  EXPECT_EQ(platform_.commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(bytesOf(at("zalto.sta")), "new");

  const OpenResult given = platform_.createReplacement(at("DOORS.BBS"), at("DOORS.BB$"));
  ASSERT_EQ(given.error, DosError::none);
  EXPECT_EQ(bytesOf(at("DOORS.BB$")), "");
  EXPECT_EQ(platform_.closeFile(given.handle), DosError::none);
  platform_.discardReplacement(given.handle);
  EXPECT_EQ(platform_.commitReplacement(given.handle), DosError::invalidHandle);

  EXPECT_EQ(platform_.createReplacement(at("nowhere/NEW.TXT"), at("nowhere/NEW.TX$")).error,
            DosError::pathNotFound);
  // Two entries that differ in letter case only: the name finds neither, and
  // the new file it would make must not replace the one that has its name.
  writeBytes(at("Twin.TXT"), "one");
  writeBytes(at("TWIN.TXT"), "two");
  EXPECT_EQ(platform_.createReplacement(at("twin.txt"), at("TWIN.TX$")).error,
            DosError::accessDenied);
  EXPECT_EQ(bytesOf(at("TWIN.TXT")), "two");
  fs::remove(at("Twin.TXT"));
  fs::remove(at("TWIN.TXT"));
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"outside.txt", "zalto.sta"}));
}

TEST_F(LinuxPlatformTest, OpenFileNeverCreatesNorCuts) {
  writeBytes(at("doors.bbs"), "abcdef");

  EXPECT_EQ(platform_.openFile(at("MISSING.TXT"), kOpenWriteShared).error, DosError::fileNotFound);
  EXPECT_EQ(platform_.openFile(at("MISSING.TXT"), kOpenWriteCompatibility).error,
            DosError::fileNotFound);
  const OpenResult opened = platform_.openFile(at("DOORS.BBS"), kOpenWriteShared);
  ASSERT_EQ(opened.error, DosError::none);
  writeThrough(platform_, opened.handle, "XY");
  EXPECT_EQ(platform_.closeFile(opened.handle), DosError::none);

  EXPECT_EQ(readThrough(platform_, at("DOORS.BBS")), (ReadResult{DosError::none, "XYcdef"}));
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"doors.bbs"}));
}

// Whatever is not a regular file is refused at once, never opened and never
// waited on: a FIFO without a writer would block an opening for good, and a
// device such as /dev/zero never ends.
TEST_F(LinuxPlatformTest, OnlyRegularFilesAreOpenedOrReplaced) {
  fs::create_directories(at("Disp"));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", at("zero"));
  fs::create_symlink(at("fifo"), at("tofifo"));
  for (const std::string& name :
       {at("DISP"), at("Disp/"), "C:\\"s, "/"s, at("FIFO"), at("zero"), at("tofifo")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform_.openFile(name, kOpenReadShared).error, DosError::accessDenied);
    EXPECT_EQ(platform_.openFile(name, kOpenReadCompatibility).error, DosError::accessDenied);
    EXPECT_EQ(platform_.openFile(name, kOpenWriteShared).error, DosError::accessDenied);
    EXPECT_EQ(platform_.openLockFile(name).error, DosError::accessDenied);
  }
  for (const std::string& name : {at("fifo"), at("zero"), at("tofifo")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform_.createReplacement(name, at("TEMP.$$$")).error, DosError::accessDenied);
  }
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"Disp", "fifo", "tofifo", "zero"}));
}

// A group of the user's other than the one a new file of theirs gets, when
// they have one.
gid_t otherGroupOfUser() {
  std::vector<gid_t> groups(256);
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int index = 0; index < count; ++index) {
    if (groups[static_cast<std::size_t>(index)] != getegid()) {
      return groups[static_cast<std::size_t>(index)];
    }
  }
  return getegid();
}

// The owner and the group of a file follow from who runs the program; only
// root may give a file away, so the owner is checked as root alone.
TEST_F(LinuxPlatformTest, AReplacementKeepsModeOwnerAndGroup) {
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 4343 : geteuid();
  const gid_t group = root ? 4242 : otherGroupOfUser();
  // Set-user and set-group bits would hand the owner's rights to whatever
  // a run writes: they never pass, alone or together. The umask has no
  // part in a file replaced.
  const std::pair<mode_t, mode_t> modes[] = {
      {06640, 0640}, {04755, 0755}, {02770, 0770}, {0604, 0604}};
  for (const auto& [before, after] : modes) {
    SCOPED_TRACE(before);
    writeBytes(at("zalto.sta"), "old");
    ASSERT_EQ(chown(at("zalto.sta").c_str(), owner, group), 0);
    ASSERT_EQ(chmod(at("zalto.sta").c_str(), before), 0);

    const mode_t umaskBefore = umask(0077);
    replaceThrough(platform_, at("ZALTO.STA"), at("ZALTO.ST$"), "new");
    umask(umaskBefore);

    // The replaced file's own spelling stays.
    EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"zalto.sta"}));
    EXPECT_EQ(bytesOf(at("zalto.sta")), "new");
    struct stat status {};
    ASSERT_EQ(stat(at("zalto.sta").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, after);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
  }
}

// A new file is made as any program's: 0664 less the process mask.
TEST_F(LinuxPlatformTest, ANewFileTakesTheMask) {
  const std::pair<mode_t, mode_t> masks[] = {{0, 0664}, {022, 0644}, {027, 0640}, {077, 0600}};
  for (const auto& [mask, mode] : masks) {
    SCOPED_TRACE(mask);
    std::error_code ignored;
    fs::remove(at("ZALTO.STA"), ignored);
    const mode_t umaskBefore = umask(mask);
    replaceThrough(platform_, at("ZALTO.STA"), at("ZALTO.ST$"), "new");
    umask(umaskBefore);
    EXPECT_EQ(bytesOf(at("ZALTO.STA")), "new");
    EXPECT_EQ(permissionBitsOf(at("ZALTO.STA")), mode);
  }
}

TEST_F(LinuxPlatformTest, AnOwnLinkIsFollowedAndStaysALink) {
  fs::create_directories(at("Disp"));
  fs::create_directories(at("menus"));
  writeBytes(at("menus/text-menu"), "old");
  ASSERT_EQ(chmod(at("menus/text-menu").c_str(), 0604), 0);
  // A relative link, and a chain of two with an absolute one.
  fs::create_symlink("../menus/text-menu", at("Disp/DOORS.BBS"));
  fs::create_symlink(at("Disp/DOORS.BBS"), at("Disp/DOORS.RIP"));

  EXPECT_EQ(readThrough(platform_, at("DISP/doors.bbs")), (ReadResult{DosError::none, "old"}));
  const int replaced = replaceThrough(platform_, at("DISP/DOORS.RIP"), at("DISP/DOORS.RI$"), "new");
  EXPECT_EQ(platform_.syncDirectoryOf(replaced), DosError::none);

  EXPECT_TRUE(fs::is_symlink(at("Disp/DOORS.BBS")));
  EXPECT_TRUE(fs::is_symlink(at("Disp/DOORS.RIP")));
  EXPECT_EQ(bytesOf(at("menus/text-menu")), "new");
  EXPECT_EQ(permissionBitsOf(at("menus/text-menu")), 0604u);
  EXPECT_EQ(entriesOf(at("menus")), (std::vector<std::string>{"text-menu"}));
  EXPECT_EQ(entriesOf(at("Disp")), (std::vector<std::string>{"DOORS.BBS", "DOORS.RIP"}));

  // A link that leads nowhere yet makes the file it names.
  fs::create_symlink("../menus/fresh", at("Disp/NEW.TXT"));
  replaceThrough(platform_, at("DISP/NEW.TXT"), at("DISP/NEW.TX$"), "fresh");
  EXPECT_EQ(bytesOf(at("menus/fresh")), "fresh");
  EXPECT_TRUE(fs::is_symlink(at("Disp/NEW.TXT")));
}

// A link of another user may lead to any file of the user running the
// program; only root can give a link away, so this runs as root alone.
TEST_F(LinuxPlatformTest, ALinkOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  writeBytes(at("precious"), "keep");
  fs::create_symlink(at("precious"), at("DOORS.BBS"));
  ASSERT_EQ(lchown(at("DOORS.BBS").c_str(), 4343, 4343), 0);

  EXPECT_EQ(platform_.openFile(at("DOORS.BBS"), kOpenReadShared).error, DosError::accessDenied);
  EXPECT_EQ(platform_.openFile(at("DOORS.BBS"), kOpenWriteShared).error, DosError::accessDenied);
  EXPECT_EQ(platform_.createReplacement(at("DOORS.BBS"), at("DOORS.BB$")).error,
            DosError::accessDenied);
  EXPECT_EQ(bytesOf(at("precious")), "keep");
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"DOORS.BBS", "precious"}));
}

// One of root's links is followed only where nobody but root, or the run's
// user, could have put it: a folder of theirs that nobody else may write
// in, or a sticky one of root's. The user's own links are followed
// wherever they stand. Only root can give folders and links away, so this
// runs as root alone; the rows of another user's run ask the rule itself.
TEST_F(LinuxPlatformTest, ALinkOfRootIsFollowedOnlyWhereNobodyElseCouldHavePutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder or a link to another user";
  constexpr uid_t kUser = 4343;
  constexpr uid_t kThird = 4444;
  writeBytes(at("precious"), "keep");
  fs::create_directories(at("www"));
  writeBytes(at("www/page"), "page");
  struct Case {
    std::string what;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t user;  // who runs
    uid_t linkOwner;
    LinkRefusal expected;
  };
  const Case cases[] = {
      {"root's folder", 0, 0755, 0, 0, LinkRefusal::none},
      {"root's private folder", 0, 0700, 0, 0, LinkRefusal::none},
      {"root's sticky folder", 0, 01777, 0, 0, LinkRefusal::none},
      {"root's folder its group may write", 0, 02775, 0, 0, LinkRefusal::folderOthersMayWrite},
      {"root's folder others may write", 0, 0757, 0, 0, LinkRefusal::folderOthersMayWrite},
      {"another user's folder", kUser, 0755, 0, 0, LinkRefusal::folderOfAnotherUser},
      {"another user's sticky folder", kUser, 01777, 0, 0, LinkRefusal::folderOfAnotherUser},
      {"another user's link in root's folder", 0, 0755, 0, kUser, LinkRefusal::anotherUsersLink},
      // A run of another user: its own folder counts as root's would.
      {"root's folder, for the user", 0, 0755, kUser, 0, LinkRefusal::none},
      {"the user's folder", kUser, 0700, kUser, 0, LinkRefusal::none},
      {"the user's folder its group may write", kUser, 02775, kUser, 0,
       LinkRefusal::folderOthersMayWrite},
      {"the user's sticky folder", kUser, 01777, kUser, 0, LinkRefusal::folderOthersMayWrite},
      {"a third user's folder", kThird, 0755, kUser, 0, LinkRefusal::folderOfAnotherUser},
      {"the user's own link anywhere", kThird, 0777, kUser, kUser, LinkRefusal::none},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = at("folder" + std::to_string(++number));
    fs::create_directories(folder);
    const std::string link = folder + "/DOORS.BBS";
    const std::string way = folder + "/way";
    fs::create_symlink(at("precious"), link);
    fs::create_directory_symlink(at("www"), way);
    for (const std::string& made : {link, way}) {
      ASSERT_EQ(lchown(made.c_str(), c.linkOwner, c.linkOwner), 0);
    }
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    struct stat status {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    const int held = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(linkRefusalOf(status, held, c.user), c.expected);
    close(held);
    if (c.user != 0) continue;
    // A run of root walks by the same rule, in the entry's place and on
    // the way, and its trace names the refusal.
    const bool followed = c.expected == LinkRefusal::none;
    const ReadResult refused{DosError::accessDenied, ""};
    const ReadResult target{DosError::none, "keep"};
    const ReadResult page{DosError::none, "page"};
    EXPECT_EQ(readThrough(platform_, link), followed ? target : refused);
    EXPECT_EQ(readThrough(platform_, way + "/PAGE"), followed ? page : refused);
    const NameTrace trace = platform_.traceName(link);
    EXPECT_EQ(trace.refusedLink.empty(), followed);
    if (followed) continue;
    const LinkLook& look = trace.refusedLinkLook;
    EXPECT_EQ(trace.refusedLink, link);
    EXPECT_TRUE(look.seen);
    EXPECT_EQ(look.refusal, c.expected);
    EXPECT_EQ(look.linkOwner, c.linkOwner);
    EXPECT_EQ(look.folderOwner, c.folderOwner);
    EXPECT_EQ(look.folderMode, c.folderMode);
  }
  // A second name of one of root's links is its maker's, in root's own
  // folder too.
  ASSERT_EQ(link(at("folder1/DOORS.BBS").c_str(), at("folder1/DOORS.RIP").c_str()), 0);
  EXPECT_EQ(platform_.traceName(at("folder1/DOORS.RIP")).refusedLinkLook.refusal,
            LinkRefusal::secondName);
  EXPECT_EQ(readThrough(platform_, at("folder1/DOORS.RIP")).error, DosError::accessDenied);
  EXPECT_TRUE(platform_.traceName(at("precious")).refusedLink.empty());
  EXPECT_EQ(bytesOf(at("precious")), "keep");
}

// ---------------------------------------------------------------------------
// Linux paths, for files that are none of the programs'.

// Where a Linux path led, in the terms a test compares: the directory and
// entry under the test's folder, whether it exists, and where the walk
// stopped short.
struct LinuxPlace {
  DosError error = DosError::none;
  std::string directory{};  // relative to the test's folder; "-" for no handle
  std::string entry{};
  bool exists = false;
  WayStop stop = WayStop::none;
  std::string stoppedAt{};  // relative to the test's folder
  int systemError = 0;
};

std::ostream& operator<<(std::ostream& out, const LinuxPlace& place) {
  return out << "error " << static_cast<int>(place.error) << ", directory \"" << place.directory
             << "\", entry \"" << place.entry << "\", exists " << place.exists << ", stop "
             << static_cast<int>(place.stop) << " at \"" << place.stoppedAt << "\", errno "
             << place.systemError;
}

bool operator==(const LinuxPlace& one, const LinuxPlace& other) {
  return one.error == other.error && one.directory == other.directory && one.entry == other.entry &&
         one.exists == other.exists && one.stop == other.stop && one.stoppedAt == other.stoppedAt &&
         one.systemError == other.systemError;
}

std::string underFolder(const std::string& folder, const std::string& path) {
  if (path == folder) return ".";
  if (path.rfind(folder + "/", 0) == 0) return path.substr(folder.size() + 1);
  return path;
}

LinuxPlace linuxPlaceOf(const std::string& folder, const std::string& path) {
  NameCache cache;
  const PlacedEntry placed = placeLinuxPath(path, cache);
  LinuxPlace place{
      placed.error,      placed.directory < 0 ? "-" : underFolder(folder, placed.directoryPath),
      placed.entry,      placed.exists,
      placed.stop,       underFolder(folder, placed.stoppedAt),
      placed.systemError};
  if (placed.exists && placed.directory >= 0) {
    // What was found is what the handle holds.
    struct stat status {};
    EXPECT_EQ(fstatat(placed.directory, placed.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(status.st_ino, placed.status.st_ino) << path;
  }
  return place;
}

// Every part exactly as spelled: no letter case folded, no 8.3 form
// matched, "\\" a byte of a name; ".." the parent of the directory reached,
// not of the link that led there.
TEST_F(LinuxPlatformTest, ALinuxPathIsWalkedAsSpelled) {
  fs::create_directories(at("www"));
  writeBytes(at("www/STATS.HTML"), "upper");
  writeBytes(at("www/longfilename.html"), "long");
  fs::create_directories(at("a"));
  writeBytes(at("a/b.html"), "in a");
  fs::create_directories(at("deep/inner"));
  fs::create_symlink("../deep/inner", at("www/jump"));
  writeBytes(at("www/real.html"), "real");
  fs::create_symlink("real.html", at("page.html"));
  fs::create_symlink("www/real.html", at("Page.html"));
  fs::create_symlink("www/", at("folder.html"));
  fs::create_symlink("gone/new.html", at("dangling.html"));
  fs::create_symlink("fresh.html", at("www/to-new.html"));
  fs::create_symlink("loop", at("loop"));
  writeBytes(at("file"), "file");
  // A chain of links: "chain1" names the file, "chainN" names chainN-1, so
  // chainN is N links from it. A walk follows 40 links at most.
  fs::create_symlink("file", at("chain1"));
  for (int k = 2; k <= 41; ++k) {
    fs::create_symlink("chain" + std::to_string(k - 1), at("chain" + std::to_string(k)));
  }

  struct Case {
    std::string path;
    LinuxPlace expected;
  };
  const Case cases[] = {
      {at("www/stats.html"), {DosError::none, "www", "stats.html", false}},
      {at("www/STATS.HTML"), {DosError::none, "www", "STATS.HTML", true}},
      {at("www/LONGFI~1.HTM"), {DosError::none, "www", "LONGFI~1.HTM", false}},
      {at("WWW/stats.html"),
       {DosError::pathNotFound, "-", "", false, WayStop::kernelRefusal, "WWW", ENOENT}},
      {at("a\\b.html"), {DosError::none, ".", "a\\b.html", false}},
      {at("www/jump/../b.html"), {DosError::none, "deep", "b.html", false}},
      {at("./www//./stats.html"), {DosError::none, "www", "stats.html", false}},
      // A link in the entry's place leads to what it names, which is given.
      {at("page.html"), {DosError::none, ".", "real.html", false}},
      {at("Page.html"), {DosError::none, "www", "real.html", true}},
      {at("www/to-new.html"), {DosError::none, "www", "fresh.html", false}},
      {at("folder.html"), {DosError::none, "-", "", true}},
      {at("www/"), {DosError::none, "-", "", true}},
      {at("dangling.html"),
       {DosError::none, "-", "", false, WayStop::kernelRefusal, "gone", ENOENT}},
      {at("missing/page.html"),
       {DosError::pathNotFound, "-", "", false, WayStop::kernelRefusal, "missing", ENOENT}},
      {at("file/page.html"),
       {DosError::pathNotFound, "-", "", false, WayStop::notADirectory, "file"}},
      {at("loop"), {DosError::accessDenied, "-", "", false, WayStop::tooManyLinks, "loop"}},
      {at("chain40"), {DosError::none, ".", "file", true}},
      {at("chain41"), {DosError::accessDenied, "-", "", false, WayStop::tooManyLinks, "chain1"}},
      {"www/stats.html", {DosError::pathNotFound, "-", "", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(linuxPlaceOf(root_, c.path), c.expected);
  }
  // Only looked at: nothing was made.
  EXPECT_EQ(entriesOf(at("www")),
            (std::vector<std::string>{"STATS.HTML", "jump", "longfilename.html", "real.html",
                                      "to-new.html"}));
}

// The same rule as for every name of the programs; only root can give a
// link away, so this runs as root alone.
TEST_F(LinuxPlatformTest, ALinuxPathRefusesTheLinksOfOtherUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  fs::create_directories(at("www"));
  writeBytes(at("www/real.html"), "keep");
  fs::create_symlink("www/real.html", at("theirs.html"));
  ASSERT_EQ(lchown(at("theirs.html").c_str(), 4343, 4343), 0);
  fs::create_directory_symlink("www", at("way"));
  ASSERT_EQ(lchown(at("way").c_str(), 4343, 4343), 0);
  // A second name of one of root's links sits where its maker chose.
  fs::create_symlink("www/real.html", at("roots.html"));
  ASSERT_EQ(link(at("roots.html").c_str(), at("second.html").c_str()), 0);

  struct Case {
    std::string path;
    LinuxPlace expected;
  };
  const Case cases[] = {
      {at("theirs.html"),
       {DosError::accessDenied, "-", "", false, WayStop::untrustedLink, "theirs.html"}},
      {at("way/real.html"),
       {DosError::accessDenied, "-", "", false, WayStop::untrustedLink, "way"}},
      {at("second.html"),
       {DosError::accessDenied, "-", "", false, WayStop::untrustedLink, "second.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(linuxPlaceOf(root_, c.path), c.expected);
  }
}

TEST_F(LinuxPlatformTest, TheLockFileIsNeverFollowed) {
  writeBytes(at("passwd"), "root:x:0:0\n");
  fs::create_symlink(at("passwd"), at("ZALTO.LCK"));
  fs::create_symlink(at("created-through-the-link"), at("OTHER.LCK"));

  EXPECT_EQ(platform_.openLockFile(at("ZALTO.LCK")).error, DosError::accessDenied);
  EXPECT_EQ(platform_.openLockFile(at("other.lck")).error, DosError::accessDenied);
  EXPECT_EQ(bytesOf(at("passwd")), "root:x:0:0\n");
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"OTHER.LCK", "ZALTO.LCK", "passwd"}));
}

// The directory forced to the disk is the one of the replacement committed
// through the handle, once; nothing else is known by a handle.
TEST_F(LinuxPlatformTest, SyncingTakesTheDirectoryOfACommittedReplacement) {
  writeBytes(at("zalto.sta"), "1 \r\n");
  const int replaced = replaceThrough(platform_, at("ZALTO.STA"), at("ZALTO.ST$"), "2 \r\n");
  EXPECT_EQ(platform_.syncDirectoryOf(replaced), DosError::none);
  EXPECT_EQ(platform_.syncDirectoryOf(replaced), DosError::invalidHandle);

  const OpenResult pending = platform_.createReplacement(at("ZALTO.STA"), at("ZALTO.ST$"));
  ASSERT_EQ(pending.error, DosError::none);
  EXPECT_EQ(platform_.syncDirectoryOf(pending.handle), DosError::invalidHandle);
  EXPECT_EQ(platform_.closeFile(pending.handle), DosError::none);
  platform_.discardReplacement(pending.handle);
  EXPECT_EQ(bytesOf(at("zalto.sta")), "2 \r\n");
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"zalto.sta"}));
}

// A replacement closed unforced is known by its number until its commit,
// though its handle is gone: a file opened meanwhile, which the kernel
// gives that very number, gets another one, and the commit and the new
// file each keep their own.
TEST_F(LinuxPlatformTest, AClosedReplacementKeepsItsNumberUntilItsCommit) {
  writeBytes(at("doors.bbs"), "old menu\r\n");
  writeBytes(at("zalto.log"), "journal\n");
  const OpenResult menu = platform_.createReplacement(at("DOORS.BBS"), at("DOORS.BB$"));
  ASSERT_EQ(menu.error, DosError::none);
  writeThrough(platform_, menu.handle, "new menu\r\n");
  EXPECT_EQ(platform_.closeFile(menu.handle), DosError::none);
  EXPECT_EQ(platform_.closeFile(menu.handle), DosError::invalidHandle);

  const AppendOpening journal = platform_.openForAppending(at("ZALTO.LOG"), false);
  ASSERT_EQ(journal.error, DosError::none);
  const OpenResult other = platform_.createReplacement(at("ZALTO.LOG"), at("ZALTO.LO$"));
  ASSERT_EQ(other.error, DosError::none);
  EXPECT_NE(journal.handle, menu.handle);
  EXPECT_NE(other.handle, menu.handle);

  EXPECT_EQ(platform_.commitReplacement(menu.handle), DosError::none);
  EXPECT_EQ(bytesOf(at("doors.bbs")), "new menu\r\n");
  writeThrough(platform_, journal.handle, "more\n");
  EXPECT_EQ(platform_.closeFile(journal.handle), DosError::none);
  EXPECT_EQ(bytesOf(at("zalto.log")), "journal\nmore\n");
  EXPECT_EQ(platform_.closeFile(other.handle), DosError::none);
  platform_.discardReplacement(other.handle);
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"doors.bbs", "zalto.log"}));
}

// ---------------------------------------------------------------------------
// The run lock.

TEST_F(LinuxPlatformTest, TheRunLockKeepsASecondOpeningOut) {
  const OpenResult first = platform_.openLockFile(at("ZALTO.LCK"));
  const OpenResult second = platform_.openLockFile(at("zalto.lck"));
  ASSERT_EQ(first.error, DosError::none);
  ASSERT_EQ(second.error, DosError::none);

  EXPECT_EQ(platform_.tryLock(first.handle).attempt, LockAttempt::taken);
  const LockResult refused = platform_.tryLock(second.handle);
  EXPECT_EQ(refused.attempt, LockAttempt::busy);
  EXPECT_EQ(refused.error, DosError::none);

  // Closing another handle of the same file does not drop the lock.
  const OpenResult reader = platform_.openFile(at("ZALTO.LCK"), kOpenReadShared);
  ASSERT_EQ(reader.error, DosError::none);
  EXPECT_EQ(platform_.closeFile(reader.handle), DosError::none);
  EXPECT_EQ(platform_.tryLock(second.handle).attempt, LockAttempt::busy);

  platform_.releaseLock(first.handle);
  EXPECT_EQ(platform_.tryLock(second.handle).attempt, LockAttempt::taken);
  platform_.releaseLock(second.handle);
  EXPECT_EQ(entriesOf(root_), (std::vector<std::string>{"ZALTO.LCK"}));
}

// ---------------------------------------------------------------------------
// Drives and the current directory.

// A platform serves one run and reads the working directory once, so each
// working directory here gets a platform of its own.
TEST_F(LinuxPlatformTest, CurrentDirectoryIsTheWorkingDirectoryInDosForm) {
  fs::create_directories(at("Sub.Directory/node one/door.stats.d"));
  fs::current_path(at("Sub.Directory/node one"));

  LinuxPlatform inNode(0, nullptr);
  EXPECT_EQ(inNode.currentDrive(), 'C');
  EXPECT_EQ(inNode.currentDirectory('C'), "\\TMP\\ZALTO-PL.ATF\\SUB.DIR\\NODE ONE");
  EXPECT_EQ(inNode.currentDirectory('D'), std::nullopt);
  // A directory DOS cannot name is never cut into another one's name.
  fs::current_path("door.stats.d");
  LinuxPlatform inLongName(0, nullptr);
  EXPECT_EQ(inLongName.currentDirectory('C'),
            "\\TMP\\ZALTO-PL.ATF\\SUB.DIR\\NODE ONE\\DOOR.STATS.D");
  fs::current_path("/");
  LinuxPlatform inRoot(0, nullptr);
  EXPECT_EQ(inRoot.currentDirectory('C'), "");
  // Read once: the run's working directory stays what it was.
  EXPECT_EQ(inNode.currentDirectory('C'), "\\TMP\\ZALTO-PL.ATF\\SUB.DIR\\NODE ONE");
}

TEST_F(LinuxPlatformTest, AVanishedWorkingDirectoryCannotBeRead) {
  fs::create_directories(at("gone"));
  fs::current_path(at("gone"));
  fs::remove(at("gone"));

  EXPECT_EQ(platform_.currentDirectory('C'), std::nullopt);
  EXPECT_EQ(platform_.openFile("ZALTOM.CFG", kOpenReadShared).error, DosError::pathNotFound);
}

// ---------------------------------------------------------------------------
// Process services.

TEST(CommandTail, JoinsTheArgumentsWithBlanksUpToTheDosLimit) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"01", "5"}, "01 5"},
      {{" 01", "", "5 "}, " 01  5 "},
      {{std::string(200, 'x')}, std::string(126, 'x')},
      {{std::string(125, 'a'), "b"}, std::string(125, 'a') + " "},
      {{std::string(126, 'a'), "b"}, std::string(126, 'a')},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"ZALTOM"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    LinuxPlatform platform(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(platform.rawCommandTail(), c.expected);
  }
}

void noteInterrupt(int) {}

TEST(Break, IsIgnoredUntilTheSavedSettingIsRestored) {
  struct sigaction original {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &original), 0);
  struct sigaction noting {};
  noting.sa_handler = noteInterrupt;
  ASSERT_EQ(sigaction(SIGINT, &noting, nullptr), 0);
  struct sigaction current {};

  LinuxPlatform platform(0, nullptr);
  platform.disableBreak();
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  std::raise(SIGINT);  // the run goes on

  platform.restoreBreak();
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, noteInterrupt);

  // Nothing is saved any more, so a second restore changes nothing.
  signal(SIGINT, SIG_DFL);
  platform.restoreBreak();
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  sigaction(SIGINT, &original, nullptr);
}

volatile std::sig_atomic_t hangUpsSeen = 0;
void noteHangUp(int) { hangUpsSeen = hangUpsSeen + 1; }

// A hang-up while the ending signals are held waits for their release and
// takes effect there; the mask is then as it was, a second release changes
// nothing.
TEST(EndingSignals, AreHeldBackUntilReleased) {
  struct sigaction original {};
  struct sigaction noting {};
  noting.sa_handler = noteHangUp;
  sigemptyset(&noting.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &noting, &original), 0);
  sigset_t before;
  ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &before), 0);
  hangUpsSeen = 0;

  LinuxPlatform platform(0, nullptr);
  platform.holdEndingSignals();
  sigset_t held;
  sigprocmask(SIG_SETMASK, nullptr, &held);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    EXPECT_EQ(sigismember(&held, signal), 1) << signal;
  }
  std::raise(SIGHUP);
  EXPECT_EQ(hangUpsSeen, 0);
  platform.releaseEndingSignals();
  EXPECT_EQ(hangUpsSeen, 1);
  platform.releaseEndingSignals();
  sigset_t after;
  sigprocmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGHUP), sigismember(&before, SIGHUP));
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
  sigaction(SIGHUP, &original, nullptr);
}

// Standard input or output taken over by a pipe for the length of a test.
class RedirectedHandle {
 public:
  explicit RedirectedHandle(int handle) : handle_(handle) {
    EXPECT_EQ(pipe(ends_), 0);
    saved_ = dup(handle);
    dup2(handle == STDIN_FILENO ? ends_[0] : ends_[1], handle);
  }
  void restore() {
    dup2(saved_, handle_);
    close(saved_);
  }
  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  void closeWriteEnd() { close(ends_[1]); }

 private:
  int handle_;
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

TEST(Console, BytesReachARedirectedOutputUnchanged) {
  const std::string report =
      "\r\nFile not found in module ZALTOM   at address 0001:0002\r\n"s + "\x00\x1A\xC4\xFF"s;
  LinuxPlatform platform(0, nullptr);
  RedirectedHandle output(STDOUT_FILENO);
  const bool console = platform.isConsoleOutput();
  platform.writeConsole(report);
  output.restore();
  output.closeWriteEnd();

  EXPECT_FALSE(console);
  char buffer[256];
  const ssize_t count = read(output.readEnd(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), report);
  close(output.readEnd());
}

TEST(KeyWait, WithoutATerminalTakesOneByteAndEndsAtTheEndOfInput) {
  LinuxPlatform platform(0, nullptr);
  RedirectedHandle input(STDIN_FILENO);
  ASSERT_EQ(write(input.writeEnd(), "xy", 2), 2);
  input.closeWriteEnd();
  const bool console = platform.isConsoleInput();
  platform.waitForKey();
  char rest[4] = {};
  const ssize_t left = read(input.readEnd(), rest, 1);
  platform.waitForKey();  // meets the end of input and returns
  input.restore();
  close(input.readEnd());

  EXPECT_FALSE(console);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(rest[0], 'y');
}

// The key wait in a child whose standard input and output are a fresh
// pseudo-terminal. Once the wait is over the child writes what it saw of the
// terminal: whether both handles count as the console, and whether echo and
// line mode are back.
pid_t startKeyWait(int& terminal) {
  terminal = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  EXPECT_EQ(grantpt(terminal), 0);
  EXPECT_EQ(unlockpt(terminal), 0);
  const std::string device = ptsname(terminal);
  const pid_t child = fork();
  if (child != 0) return child;

  const int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  LinuxPlatform platform(0, nullptr);
  const bool console = platform.isConsoleInput() && platform.isConsoleOutput();
  platform.waitForKey();
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  const bool restored = (after.c_lflag & ECHO) != 0 && (after.c_lflag & ICANON) != 0;
  const std::string seen =
      std::string(console ? "console" : "redirected") + (restored ? " restored" : " changed");
  const bool shown =
      write(STDOUT_FILENO, seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
  _exit(shown ? 0 : 1);
}

bool echoIsOff(int terminal) {
  termios settings{};
  return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
}

// Waits for the child to end, for `rounds` of 10 ms.
bool endedWithin(pid_t child, int& status, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits up to five seconds for the child to end; kills it when it does not.
bool childEnded(pid_t child, int& status) {
  if (endedWithin(child, status, 500)) return true;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

std::string everythingShownOn(int terminal) {
  std::string shown;
  char buffer[256];
  for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  return shown;
}

TEST(KeyWait, OnATerminalIgnoresEarlyKeysAndEndsOnOneKeyWithoutEcho) {
  int terminal = -1;
  const pid_t child = startKeyWait(terminal);
  ASSERT_GT(child, 0);
  for (int round = 0; round < 5000 && !echoIsOff(terminal); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(echoIsOff(terminal));

  // Typed during the pause: thrown away, so the wait goes on.
  ASSERT_EQ(write(terminal, "a", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);

  // One key, without a line end, ends it; typed again in case the machine
  // was so slow that the first came before the pause was over.
  bool ended = false;
  for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
    ASSERT_EQ(write(terminal, "b", 1), 1);
    ended = endedWithin(child, status, 50);
  }
  if (!ended) ended = childEnded(child, status);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(everythingShownOn(terminal), "console restored");
  close(terminal);
}

}  // namespace
