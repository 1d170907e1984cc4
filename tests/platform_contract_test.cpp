// One contract for both platforms: the same small tree, the same calls and
// the same answers from the Linux platform on a real directory and from the
// in-memory fake. Every test here runs once on each, so that a test of the
// code above the platform that runs on the fake says what a run on Linux
// does, and the fake can be trusted for the conditions Linux cannot be made
// to produce.
//
// Left out, because the two cannot agree on them:
// - Read-only files. Linux refuses a write by the file's permissions, which
//   root passes by (and CI runs as root); the fake's read-only flag holds
//   for anybody. platform_test and fake_platform_test cover each side.
// - Symbolic links, FIFOs and devices: the fake has none.
// - A full disk, a failing medium and the other scripted errors: the fake
//   makes them on request, Linux only on a broken machine.
// - Calls on a handle that is not open (reading, writing, syncing, closing,
//   locking): Linux hears EBADF and answers accessDenied (lockViolation for
//   a lock), the fake answers invalidHandle, the DOS answer. The programs
//   never use a handle they have not opened.
// - A commit while the temporary is still open: the fake refuses it, as DOS
//   renames no open file, to catch code that forgets the close; Linux
//   renames it.
// - A handle kept open on a file that is then replaced: on Linux it goes on
//   reading the old file, the fake's reads the new one. The programs close
//   what they read before they replace it.
// - Writing through the lock handle: the programs only ever lock it; Linux
//   opens it read-write, the fake refuses the write.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/linux_platform.h"
#include "tests/platform_support.h"

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

enum class PlatformKind { onLinux, inMemory };

const char* nameOf(PlatformKind kind) { return kind == PlatformKind::onLinux ? "Linux" : "Fake"; }

std::string kindName(const testing::TestParamInfo<PlatformKind>& info) {
  return nameOf(info.param);
}

void PrintTo(PlatformKind kind, std::ostream* out) { *out << nameOf(kind); }

// Every file of the tree by its name below the tree's root, with
// backslashes, and its bytes.
using Files = std::map<std::string, std::string>;

std::string withBackslashes(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The tree every test starts from: a statistics folder as the programs
// find it, a host tree copied from DOS, a directory with a long Linux name,
// and entries that differ in letter case only, so that a name ignoring case
// finds two of them.
const Files& standardFiles() {
  static const Files files = {
      {"ZALTOM.CFG", "cfg\r\n"},
      {"zalto.sta", "0123456789"},
      {"Host\\Disp\\doors.bbs", "menu\r\n"},
      {"LONGHOST.DIR\\NODE1\\DOOR.SYS", "drop"},
      {"bulletin-board\\x.txt", "long"},
      {"Twin.TXT", "one"},
      {"TWIN.TXT", "two"},
      {"Pair\\x.txt", "Pair"},
      {"PAIR\\x.txt", "PAIR"},
  };
  return files;
}

// The same tree on either platform. On Linux it is a fresh directory under
// /tmp, made the working directory for the test; on the fake it is the
// same name in the fake's tree, made the fake's working directory. Names
// in the tests are relative, so that both platforms are asked the same.
class PlatformContract : public testing::TestWithParam<PlatformKind> {
 protected:
  void SetUp() override {
    if (onLinux()) {
      previous_ = fs::current_path();
      char pattern[] = "/tmp/zalto-contract-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      root_ = pattern;
      fs::current_path(root_);
    } else {
      root_ = "/tmp/zalto-contract-inmemory";
      fake_.workingDirectory = root_;
    }
    for (const auto& [name, bytes] : standardFiles()) addFile(name, bytes);
  }

  void TearDown() override {
    if (!onLinux()) return;
    fs::current_path(previous_);
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  bool onLinux() const { return GetParam() == PlatformKind::onLinux; }

  Platform& platform() {
    if (onLinux()) return linuxPlatform_;
    return fake_;
  }

  void addDirectory(const std::string& name) {
    if (onLinux()) {
      fs::create_directories(root_ + "/" + linuxForm(name));
    } else {
      fake_.addDirectory(root_ + "/" + name);
    }
  }

  // Creates or overwrites the file, and the directories it lies in.
  void addFile(const std::string& name, const std::string& bytes) {
    if (onLinux()) {
      const fs::path path = root_ + "/" + linuxForm(name);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    } else {
      fake_.addFile(root_ + "/" + name, bytes);
    }
  }

  Files files() const { return onLinux() ? filesOnLinux() : filesInMemory(); }

  std::string root_;

 private:
  static std::string linuxForm(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }

  Files filesOnLinux() const {
    Files found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string name = fs::relative(entry.path(), root_).string();
      found[withBackslashes(name)] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
  }

  Files filesInMemory() const {
    const std::string prefix = withBackslashes(root_) + "\\";
    Files found;
    for (const std::string& stored : fake_.fileNames()) {
      if (stored.rfind(prefix, 0) != 0) continue;
      found[stored.substr(prefix.size())] = fake_.fileBytes(stored);
    }
    return found;
  }

  fs::path previous_;
  LinuxPlatform linuxPlatform_{0, nullptr};
  FakePlatform fake_;
};

INSTANTIATE_TEST_SUITE_P(BothPlatforms, PlatformContract,
                         testing::Values(PlatformKind::onLinux, PlatformKind::inMemory), kindName);

TransferResult writeText(Platform& platform, int handle, const std::string& bytes) {
  return platform.writeFile(handle, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------
// Opening.

// The access code is the low three bits; the sharing bits above it change
// nothing on either platform. Each case reads four bytes and then writes
// two, so that a read-write handle shows one position for both.
TEST_P(PlatformContract, OpenModes) {
  const struct {
    std::uint8_t mode;
    DosError opening;
    bool reads;
    bool writes;
    const char* after;
  } cases[] = {
      {0x00, DosError::none, true, false, "0123456789"},
      {0x40, DosError::none, true, false, "0123456789"},
      {0x01, DosError::none, false, true, "ab23456789"},
      {0x41, DosError::none, false, true, "ab23456789"},
      {0x02, DosError::none, true, true, "0123ab6789"},
      {0x42, DosError::none, true, true, "0123ab6789"},
      {0x03, DosError::accessDenied, false, false, "0123456789"},
      {0x04, DosError::accessDenied, false, false, "0123456789"},
      {0x05, DosError::accessDenied, false, false, "0123456789"},
      {0x06, DosError::accessDenied, false, false, "0123456789"},
      {0x07, DosError::accessDenied, false, false, "0123456789"},
      {0x43, DosError::accessDenied, false, false, "0123456789"},
      {0x47, DosError::accessDenied, false, false, "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "open mode 0x" << std::hex << int{c.mode});
    addFile("MODE.TXT", "0123456789");
    const OpenResult opened = platform().openFile("mode.txt", c.mode);
    EXPECT_EQ(opened.error, c.opening);
    if (opened.error == DosError::none) {
      char buffer[4];
      const TransferResult read = platform().readFile(opened.handle, buffer, sizeof buffer);
      EXPECT_EQ(read.error, c.reads ? DosError::none : DosError::accessDenied);
      EXPECT_EQ(std::string(buffer, read.count), c.reads ? "0123" : "");
      const TransferResult written = writeText(platform(), opened.handle, "ab");
      EXPECT_EQ(written.error, c.writes ? DosError::none : DosError::accessDenied);
      EXPECT_EQ(written.count, c.writes ? 2u : 0u);
      EXPECT_EQ(platform().closeFile(opened.handle), DosError::none);
    }
    EXPECT_EQ(files()["MODE.TXT"], c.after);
  }
}

// Names as the programs write them: relative to the working directory,
// either separator, any case, a drive prefix, a long directory name that
// finds the 8.3 entry copied from DOS. What finds nothing, or two entries,
// is not guessed at.
TEST_P(PlatformContract, NamesAreFoundOrRefused) {
  const struct {
    const char* name;
    std::uint8_t mode;
    ReadResult expected;
  } cases[] = {
      {"zalto.sta", kOpenReadShared, {DosError::none, "0123456789"}},
      {"ZALTO.STA", kOpenReadShared, {DosError::none, "0123456789"}},
      {"C:Zalto.Sta", kOpenReadCompatibility, {DosError::none, "0123456789"}},
      {"host\\disp\\DOORS.BBS", kOpenReadShared, {DosError::none, "menu\r\n"}},
      {"HOST/Disp//./doors.bbs", kOpenReadShared, {DosError::none, "menu\r\n"}},
      {"host\\..\\zaltom.cfg", kOpenReadShared, {DosError::none, "cfg\r\n"}},
      {"LongHostDirectory\\node1\\door.sys", kOpenReadShared, {DosError::none, "drop"}},
      {"Bulletin-Board\\X.TXT", kOpenReadShared, {DosError::none, "long"}},
      // A Linux name is never cut to find it.
      {"BULLETIN\\x.txt", kOpenReadShared, {DosError::pathNotFound, ""}},
      // The spelling as written wins; ignoring case, the twins are two.
      {"Twin.TXT", kOpenReadShared, {DosError::none, "one"}},
      {"twin.txt", kOpenReadShared, {DosError::fileNotFound, ""}},
      {"pair\\x.txt", kOpenReadShared, {DosError::pathNotFound, ""}},
      {"missing.txt", kOpenReadShared, {DosError::fileNotFound, ""}},
      {"missing.txt", kOpenWriteShared, {DosError::fileNotFound, ""}},
      {"MISSING.TXT", kOpenWriteCompatibility, {DosError::fileNotFound, ""}},
      {"nowhere\\zalto.sta", kOpenReadShared, {DosError::pathNotFound, ""}},
      {"zalto.sta\\x", kOpenReadShared, {DosError::pathNotFound, ""}},
      // Linux lets a directory be opened for reading; DOS does not.
      {"host\\disp", kOpenReadShared, {DosError::accessDenied, ""}},
      {"host\\disp", kOpenWriteShared, {DosError::accessDenied, ""}},
      {".", kOpenReadShared, {DosError::accessDenied, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " mode 0x" << std::hex << int{c.mode});
    EXPECT_EQ(readThrough(platform(), c.name, c.mode), c.expected);
  }
  // Opening never creates.
  EXPECT_EQ(files(), standardFiles());
}

// The trace of a name gives, part by part, the entry each found and the
// rule that found it, as the file services find them. The parts of the
// working directory come first and differ between the two trees; the
// written ones follow.
TEST_P(PlatformContract, NamesAreTracedPartByPart) {
  struct Part {
    std::string entry;
    EntryRule rule;
  };
  const struct {
    const char* name;
    std::vector<Part> written;
    DosError error;
    bool exists;
    bool isDirectory;
  } cases[] = {
      {"LongHostDirectory\\node1\\door.sys",
       {{"LONGHOST.DIR", EntryRule::byShortForm},
        {"NODE1", EntryRule::ignoringCase},
        {"DOOR.SYS", EntryRule::ignoringCase}},
       DosError::none,
       true,
       false},
      {"Host\\Disp",
       {{"Host", EntryRule::asSpelled}, {"Disp", EntryRule::asSpelled}},
       DosError::none,
       true,
       true},
      {"zalto.sta", {{"zalto.sta", EntryRule::asSpelled}}, DosError::none, true, false},
      {"missing.txt", {{"", EntryRule::notFound}}, DosError::none, false, false},
      {"pair\\x.txt", {{"", EntryRule::ambiguous}}, DosError::pathNotFound, false, false},
      {"nowhere\\x.txt", {{"", EntryRule::notFound}}, DosError::pathNotFound, false, false},
  };
  const std::size_t working = platform().traceName(".").parts.size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NameTrace trace = platform().traceName(c.name);
    EXPECT_TRUE(trace.fromWorkingDirectory);
    EXPECT_EQ(trace.error, c.error);
    EXPECT_EQ(trace.exists, c.exists);
    EXPECT_EQ(trace.isDirectory, c.isDirectory);
    ASSERT_EQ(trace.parts.size(), working + c.written.size());
    for (std::size_t k = 0; k < c.written.size(); ++k) {
      EXPECT_EQ(trace.parts[working + k].entry, c.written[k].entry) << k;
      EXPECT_EQ(trace.parts[working + k].rule, c.written[k].rule) << k;
    }
  }
  const NameTrace root = platform().traceName("\\");
  EXPECT_FALSE(root.fromWorkingDirectory);
  EXPECT_TRUE(root.parts.empty());
  EXPECT_TRUE(root.exists && root.isDirectory);
}

TEST_P(PlatformContract, ReadingAndWritingThroughHandles) {
  // Bytes that a text conversion would change.
  const std::string bytes = "\x00\x1A\r\n\xFF"s + "tail";
  addFile("BYTES.DAT", bytes);
  const OpenResult reader = platform().openFile("bytes.dat", kOpenReadShared);
  ASSERT_EQ(reader.error, DosError::none);
  char buffer[64];
  const TransferResult head = platform().readFile(reader.handle, buffer, 3);
  EXPECT_EQ(head.error, DosError::none);
  EXPECT_EQ(std::string(buffer, head.count), bytes.substr(0, 3));
  const TransferResult rest = platform().readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(rest.error, DosError::none);
  EXPECT_EQ(std::string(buffer, rest.count), bytes.substr(3));
  // At the end of the file a read gives nothing and no error, every time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TransferResult atEnd = platform().readFile(reader.handle, buffer, sizeof buffer);
    EXPECT_EQ(atEnd.error, DosError::none);
    EXPECT_EQ(atEnd.count, 0u);
  }
  EXPECT_EQ(platform().closeFile(reader.handle), DosError::none);

  // Writing overwrites from the start and goes on past the old end.
  const OpenResult writer = platform().openFile("BYTES.DAT", kOpenWriteShared);
  ASSERT_EQ(writer.error, DosError::none);
  const std::string longer = "\xC4\xC4\r\n"s + "longer than before";
  const TransferResult written = writeText(platform(), writer.handle, longer);
  EXPECT_EQ(written.error, DosError::none);
  EXPECT_EQ(written.count, longer.size());
  EXPECT_EQ(platform().syncFile(writer.handle), DosError::none);
  EXPECT_EQ(platform().closeFile(writer.handle), DosError::none);

  Files expected = standardFiles();
  expected["BYTES.DAT"] = longer;
  EXPECT_EQ(files(), expected);
}

// ---------------------------------------------------------------------------
// Replacing.

TEST_P(PlatformContract, AReplacementTakesTheTargetsPlaceWhenCommitted) {
  const OpenResult created =
      platform().createReplacement("host\\disp\\DOORS.BBS", "host\\disp\\DOORS.BB$");
  ASSERT_EQ(created.error, DosError::none);
  const TransferResult written = writeText(platform(), created.handle, "new menu\r\n");
  EXPECT_EQ(written.error, DosError::none);
  EXPECT_EQ(written.count, 10u);
  char buffer[4];
  EXPECT_EQ(platform().readFile(created.handle, buffer, sizeof buffer).error,
            DosError::accessDenied);
  EXPECT_EQ(platform().syncFile(created.handle), DosError::none);

  // Until the commit a reader finds the old file.
  Files expected = standardFiles();
  expected["Host\\Disp\\DOORS.BB$"] = "new menu\r\n";
  EXPECT_EQ(files(), expected);

  EXPECT_EQ(platform().closeFile(created.handle), DosError::none);
  EXPECT_EQ(platform().commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(platform().syncDirectoryOf(created.handle), DosError::none);
  // The replaced file keeps its own spelling.
  expected.erase("Host\\Disp\\DOORS.BB$");
  expected["Host\\Disp\\doors.bbs"] = "new menu\r\n";
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(platform().commitReplacement(created.handle), DosError::invalidHandle);
}

// A replacement closed but not yet committed keeps its handle's number, so
// that a second one, made meanwhile, is never taken for it.
TEST_P(PlatformContract, ReplacementsClosedBeforeTheirCommitsEachKeepTheirOwn) {
  const OpenResult first = platform().createReplacement("zalto.sta", "ZALTO.ST$");
  ASSERT_EQ(first.error, DosError::none);
  EXPECT_EQ(writeText(platform(), first.handle, "counts").error, DosError::none);
  EXPECT_EQ(platform().closeFile(first.handle), DosError::none);
  // In the same directory, so that no directory opened on the way takes
  // the number first.
  const OpenResult second = platform().createReplacement("zaltom.cfg", "ZALTOM.CF$");
  ASSERT_EQ(second.error, DosError::none);
  EXPECT_NE(second.handle, first.handle);
  EXPECT_EQ(writeText(platform(), second.handle, "menu").error, DosError::none);
  EXPECT_EQ(platform().closeFile(second.handle), DosError::none);
  EXPECT_EQ(platform().commitReplacement(second.handle), DosError::none);
  EXPECT_EQ(platform().commitReplacement(first.handle), DosError::none);
  Files expected = standardFiles();
  expected["zalto.sta"] = "counts";
  expected["ZALTOM.CFG"] = "menu";
  EXPECT_EQ(files(), expected);
}

TEST_P(PlatformContract, ANewTargetGetsItsUpperCaseDosName) {
  const struct {
    const char* target;
    const char* temporary;
    const char* stored;
  } cases[] = {
      {"zalto.new", "ZALTO.NE$", "ZALTO.NEW"},
      {"host\\disp\\doors.rip", "host\\disp\\DOORS.RI$", "Host\\Disp\\DOORS.RIP"},
      {"newstatistics", "NEWSTATI.ST$", "NEWSTATI.STI"},
      // A name DOS cannot have keeps its letters, upper-cased, never cut.
      {"new.stats.data", "NEW.STATS.DA$", "NEW.STATS.DATA"},
  };
  Files expected = standardFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const OpenResult created = platform().createReplacement(c.target, c.temporary);
    ASSERT_EQ(created.error, DosError::none);
    EXPECT_EQ(writeText(platform(), created.handle, c.target).error, DosError::none);
    EXPECT_EQ(platform().closeFile(created.handle), DosError::none);
    EXPECT_EQ(platform().commitReplacement(created.handle), DosError::none);
    expected[c.stored] = c.target;
  }
  EXPECT_EQ(files(), expected);
}

TEST_P(PlatformContract, ALeftoverTemporaryIsClearedFirst) {
  addFile("Host\\Disp\\DOORS.BB$", "left by a killed run");
  const OpenResult created =
      platform().createReplacement("host\\disp\\doors.bbs", "host\\disp\\DOORS.BB$");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_EQ(files()["Host\\Disp\\DOORS.BB$"], "");
  EXPECT_EQ(writeText(platform(), created.handle, "new").error, DosError::none);
  EXPECT_EQ(platform().closeFile(created.handle), DosError::none);
  EXPECT_EQ(platform().commitReplacement(created.handle), DosError::none);

  Files expected = standardFiles();
  expected["Host\\Disp\\doors.bbs"] = "new";
  EXPECT_EQ(files(), expected);
}

TEST_P(PlatformContract, ADiscardedReplacementLeavesTheTargetAsItWas) {
  for (const char* target : {"host\\disp\\doors.bbs", "host\\disp\\doors.rip"}) {
    SCOPED_TRACE(target);
    const std::string temporary = std::string(target, std::strlen(target) - 1) + "$";
    const OpenResult created = platform().createReplacement(target, temporary);
    ASSERT_EQ(created.error, DosError::none);
    EXPECT_EQ(writeText(platform(), created.handle, "given up").error, DosError::none);
    EXPECT_EQ(platform().closeFile(created.handle), DosError::none);
    platform().discardReplacement(created.handle);
    EXPECT_EQ(platform().commitReplacement(created.handle), DosError::invalidHandle);
  }
  // The existing target is untouched and the new one never made.
  EXPECT_EQ(files(), standardFiles());
}

TEST_P(PlatformContract, ReplacementRefusals) {
  addDirectory("Host\\Disp\\DOORS.RI$");
  const struct {
    const char* target;
    const char* temporary;
    DosError error;
  } cases[] = {
      {"nowhere\\new.txt", "nowhere\\NEW.TX$", DosError::pathNotFound},
      {"zalto.sta\\new.txt", "zalto.sta\\NEW.TX$", DosError::pathNotFound},
      {"pair\\new.txt", "pair\\NEW.TX$", DosError::pathNotFound},
      {"host\\disp", "host\\DISP.$", DosError::accessDenied},
      // A directory where the temporary is to be made.
      {"host\\disp\\doors.rip", "host\\disp\\DOORS.RI$", DosError::accessDenied},
      // The name finds neither twin, and the new file it would make must not
      // replace the one that happens to have that name.
      {"twin.txt", "TWIN.TX$", DosError::accessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(platform().createReplacement(c.target, c.temporary).error, c.error);
    // Asked beforehand, the refusal is the same, but for the temporary's
    // own place, which only its creation meets.
    const bool temporaryOnly = std::string(c.temporary) == "host\\disp\\DOORS.RI$";
    EXPECT_EQ(platform().checkReplacement(c.target).error,
              temporaryOnly ? DosError::none : c.error);
  }
  EXPECT_EQ(files(), standardFiles());
  const ReplacementCheck existing = platform().checkReplacement("ZALTO.STA");
  EXPECT_EQ(existing.error, DosError::none);
  EXPECT_TRUE(existing.targetExisted);
  const ReplacementCheck fresh = platform().checkReplacement("host\\disp\\new.txt");
  EXPECT_EQ(fresh.error, DosError::none);
  EXPECT_FALSE(fresh.targetExisted);
  EXPECT_EQ(files(), standardFiles());
}

TEST_P(PlatformContract, OnlyAReplacementsHandleCanBeCommitted) {
  const OpenResult opened = platform().openFile("zalto.sta", kOpenWriteShared);
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(platform().commitReplacement(opened.handle), DosError::invalidHandle);
  platform().discardReplacement(opened.handle);
  EXPECT_EQ(platform().closeFile(opened.handle), DosError::none);
  EXPECT_EQ(platform().commitReplacement(opened.handle), DosError::invalidHandle);
  EXPECT_EQ(platform().commitReplacement(-1), DosError::invalidHandle);
  EXPECT_EQ(files(), standardFiles());
}

TEST_P(PlatformContract, TheDirectorySyncGoesByTheCommittedReplacement) {
  const OpenResult created = platform().createReplacement("zalto.sta", "ZALTO.ST$");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_EQ(platform().closeFile(created.handle), DosError::none);
  // Only a committed replacement has a directory entry to make durable,
  // and it is made durable once.
  EXPECT_EQ(platform().syncDirectoryOf(created.handle), DosError::invalidHandle);
  EXPECT_EQ(platform().commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(platform().syncDirectoryOf(created.handle), DosError::none);
  EXPECT_EQ(platform().syncDirectoryOf(created.handle), DosError::invalidHandle);
  EXPECT_EQ(platform().syncDirectoryOf(-1), DosError::invalidHandle);
}

// ---------------------------------------------------------------------------
// The run lock.

TEST_P(PlatformContract, TheLockFileIsCreatedEmptyAndTakenByOneHandle) {
  const OpenResult first = platform().openLockFile("zalto.lck");
  ASSERT_EQ(first.error, DosError::none);
  EXPECT_EQ(files()["ZALTO.LCK"], "");
  const LockResult taken = platform().tryLock(first.handle);
  EXPECT_EQ(taken.attempt, LockAttempt::taken);
  EXPECT_EQ(taken.error, DosError::none);

  // A second opening stands for a second run: it finds the lock taken.
  const OpenResult second = platform().openLockFile("ZALTO.LCK");
  ASSERT_EQ(second.error, DosError::none);
  const LockResult busy = platform().tryLock(second.handle);
  EXPECT_EQ(busy.attempt, LockAttempt::busy);
  EXPECT_EQ(busy.error, DosError::none);
  platform().releaseLock(first.handle);
  EXPECT_EQ(platform().tryLock(second.handle).attempt, LockAttempt::taken);
  platform().releaseLock(second.handle);

  Files expected = standardFiles();
  expected["ZALTO.LCK"] = "";
  EXPECT_EQ(files(), expected);
}

TEST_P(PlatformContract, AnExistingLockFileIsNeverCut) {
  addFile("OLD.LCK", "kept");
  const OpenResult opened = platform().openLockFile("old.lck");
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(platform().tryLock(opened.handle).attempt, LockAttempt::taken);
  platform().releaseLock(opened.handle);
  EXPECT_EQ(files()["OLD.LCK"], "kept");
}

TEST_P(PlatformContract, LockFileRefusals) {
  EXPECT_EQ(platform().openLockFile("nowhere\\zalto.lck").error, DosError::pathNotFound);
  EXPECT_EQ(platform().openLockFile("zalto.sta\\zalto.lck").error, DosError::pathNotFound);
  EXPECT_EQ(platform().openLockFile("host\\disp").error, DosError::accessDenied);
  EXPECT_EQ(files(), standardFiles());
}

// ---------------------------------------------------------------------------
// The current directory.

TEST_P(PlatformContract, TheCurrentDirectoryInDosForm) {
  EXPECT_EQ(platform().currentDrive(), 'C');
  // The directory under /tmp has a long name: DOS shows its 8.3 form.
  EXPECT_EQ(platform().currentDirectory('C'), "\\TMP\\ZALTO-CO.NTR");
  EXPECT_EQ(platform().currentDirectory('c'), "\\TMP\\ZALTO-CO.NTR");
  EXPECT_EQ(platform().currentDirectory('D'), std::nullopt);
}

// ---------------------------------------------------------------------------
// The clock.

// A wait measures itself on the clock: each pause moves it on by at least
// the pause, in milliseconds, and it never goes back.
TEST_P(PlatformContract, TheClockMovesOnByEachPause) {
  const std::int64_t start = platform().monotonicMilliseconds();
  platform().sleepMilliseconds(20);
  const std::int64_t later = platform().monotonicMilliseconds();
  EXPECT_GE(later - start, 20);
  EXPECT_GE(platform().monotonicMilliseconds(), later);
}

}  // namespace
