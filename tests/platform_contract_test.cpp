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
#include <signal.h>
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
using TreeFiles = std::map<std::string, std::string>;

std::string withBackslashes(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The tree every test starts from: a statistics folder as the programs
// find it, a host tree copied from DOS, a directory with a long Linux name,
// and entries that differ in letter case only, so that a name ignoring case
// finds two of them.
const TreeFiles& standardFiles() {
  static const TreeFiles files = {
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

  // Each face reached on its own, as the code above the platform is given
  // it.
  Platform& platform() {
    if (onLinux()) return linuxPlatform_;
    return fake_;
  }
  Console& console() { return platform(); }
  Clock& clock() { return platform(); }
  Files& files() { return platform(); }
  Locks& locks() { return platform(); }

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

  TreeFiles tree() const { return onLinux() ? filesOnLinux() : filesInMemory(); }

  std::string root_;

 private:
  static std::string linuxForm(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }

  TreeFiles filesOnLinux() const {
    TreeFiles found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string name = fs::relative(entry.path(), root_).string();
      found[withBackslashes(name)] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
  }

  TreeFiles filesInMemory() const {
    const std::string prefix = withBackslashes(root_) + "\\";
    TreeFiles found;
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

TransferResult writeText(Files& files, int handle, const std::string& bytes) {
  return files.writeFile(handle, bytes.data(), bytes.size());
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
    const OpenResult opened = files().openFile("mode.txt", c.mode);
    EXPECT_EQ(opened.error, c.opening);
    if (opened.error == DosError::none) {
      char buffer[4];
      const TransferResult read = files().readFile(opened.handle, buffer, sizeof buffer);
      EXPECT_EQ(read.error, c.reads ? DosError::none : DosError::accessDenied);
      EXPECT_EQ(std::string(buffer, read.count), c.reads ? "0123" : "");
      const TransferResult written = writeText(files(), opened.handle, "ab");
      EXPECT_EQ(written.error, c.writes ? DosError::none : DosError::accessDenied);
      EXPECT_EQ(written.count, c.writes ? 2u : 0u);
      EXPECT_EQ(files().closeFile(opened.handle), DosError::none);
    }
    EXPECT_EQ(tree()["MODE.TXT"], c.after);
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
    EXPECT_EQ(readThrough(files(), c.name, c.mode), c.expected);
  }
  // Opening never creates.
  EXPECT_EQ(tree(), standardFiles());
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
  const std::size_t working = files().traceName(".").parts.size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NameTrace trace = files().traceName(c.name);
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
  const NameTrace root = files().traceName("\\");
  EXPECT_FALSE(root.fromWorkingDirectory);
  EXPECT_TRUE(root.parts.empty());
  EXPECT_TRUE(root.exists && root.isDirectory);
}

TEST_P(PlatformContract, ReadingAndWritingThroughHandles) {
  // Bytes that a text conversion would change.
  const std::string bytes = "\x00\x1A\r\n\xFF"s + "tail";
  addFile("BYTES.DAT", bytes);
  const OpenResult reader = files().openFile("bytes.dat", kOpenReadShared);
  ASSERT_EQ(reader.error, DosError::none);
  char buffer[64];
  const TransferResult head = files().readFile(reader.handle, buffer, 3);
  EXPECT_EQ(head.error, DosError::none);
  EXPECT_EQ(std::string(buffer, head.count), bytes.substr(0, 3));
  const TransferResult rest = files().readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(rest.error, DosError::none);
  EXPECT_EQ(std::string(buffer, rest.count), bytes.substr(3));
  // At the end of the file a read gives nothing and no error, every time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TransferResult atEnd = files().readFile(reader.handle, buffer, sizeof buffer);
    EXPECT_EQ(atEnd.error, DosError::none);
    EXPECT_EQ(atEnd.count, 0u);
  }
  // A place chosen reads on from there; one past the end reads nothing.
  EXPECT_EQ(files().seekFile(reader.handle, 4), DosError::none);
  const TransferResult fromFour = files().readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, fromFour.count), bytes.substr(4));
  EXPECT_EQ(files().seekFile(reader.handle, 0), DosError::none);
  EXPECT_EQ(files().readFile(reader.handle, buffer, 2).count, 2u);
  EXPECT_EQ(std::string(buffer, 2), bytes.substr(0, 2));
  EXPECT_EQ(files().seekFile(reader.handle, bytes.size() + 10), DosError::none);
  const TransferResult beyond = files().readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(beyond.error, DosError::none);
  EXPECT_EQ(beyond.count, 0u);
  EXPECT_EQ(files().closeFile(reader.handle), DosError::none);

  // Writing overwrites from the start and goes on past the old end.
  const OpenResult writer = files().openFile("BYTES.DAT", kOpenWriteShared);
  ASSERT_EQ(writer.error, DosError::none);
  const std::string longer = "\xC4\xC4\r\n"s + "longer than before";
  const TransferResult written = writeText(files(), writer.handle, longer);
  EXPECT_EQ(written.error, DosError::none);
  EXPECT_EQ(written.count, longer.size());
  EXPECT_EQ(files().syncFile(writer.handle), DosError::none);
  EXPECT_EQ(files().closeFile(writer.handle), DosError::none);

  TreeFiles expected = standardFiles();
  expected["BYTES.DAT"] = longer;
  EXPECT_EQ(tree(), expected);
}

// ---------------------------------------------------------------------------
// Replacing.

TEST_P(PlatformContract, AReplacementTakesTheTargetsPlaceWhenCommitted) {
  const OpenResult created =
      files().createReplacement("host\\disp\\DOORS.BBS", "host\\disp\\DOORS.BB$");
  ASSERT_EQ(created.error, DosError::none);
  const TransferResult written = writeText(files(), created.handle, "new menu\r\n");
  EXPECT_EQ(written.error, DosError::none);
  EXPECT_EQ(written.count, 10u);
  char buffer[4];
  EXPECT_EQ(files().readFile(created.handle, buffer, sizeof buffer).error, DosError::accessDenied);
  EXPECT_EQ(files().syncFile(created.handle), DosError::none);

  // Until the commit a reader finds the old file.
  TreeFiles expected = standardFiles();
  expected["Host\\Disp\\DOORS.BB$"] = "new menu\r\n";
  EXPECT_EQ(tree(), expected);

  EXPECT_EQ(files().closeFile(created.handle), DosError::none);
  EXPECT_EQ(files().commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(files().syncDirectoryOf(created.handle), DosError::none);
  // The replaced file keeps its own spelling.
  expected.erase("Host\\Disp\\DOORS.BB$");
  expected["Host\\Disp\\doors.bbs"] = "new menu\r\n";
  EXPECT_EQ(tree(), expected);
  EXPECT_EQ(files().commitReplacement(created.handle), DosError::invalidHandle);
}

// A replacement closed but not yet committed keeps its handle's number, so
// that a second one, made meanwhile, is never taken for it.
TEST_P(PlatformContract, ReplacementsClosedBeforeTheirCommitsEachKeepTheirOwn) {
  const OpenResult first = files().createReplacement("zalto.sta", "ZALTO.ST$");
  ASSERT_EQ(first.error, DosError::none);
  EXPECT_EQ(writeText(files(), first.handle, "counts").error, DosError::none);
  EXPECT_EQ(files().closeFile(first.handle), DosError::none);
  // In the same directory, so that no directory opened on the way takes
  // the number first.
  const OpenResult second = files().createReplacement("zaltom.cfg", "ZALTOM.CF$");
  ASSERT_EQ(second.error, DosError::none);
  EXPECT_NE(second.handle, first.handle);
  EXPECT_EQ(writeText(files(), second.handle, "menu").error, DosError::none);
  EXPECT_EQ(files().closeFile(second.handle), DosError::none);
  EXPECT_EQ(files().commitReplacement(second.handle), DosError::none);
  EXPECT_EQ(files().commitReplacement(first.handle), DosError::none);
  TreeFiles expected = standardFiles();
  expected["zalto.sta"] = "counts";
  expected["ZALTOM.CFG"] = "menu";
  EXPECT_EQ(tree(), expected);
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
  TreeFiles expected = standardFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const OpenResult created = files().createReplacement(c.target, c.temporary);
    ASSERT_EQ(created.error, DosError::none);
    EXPECT_EQ(writeText(files(), created.handle, c.target).error, DosError::none);
    EXPECT_EQ(files().closeFile(created.handle), DosError::none);
    EXPECT_EQ(files().commitReplacement(created.handle), DosError::none);
    expected[c.stored] = c.target;
  }
  EXPECT_EQ(tree(), expected);
}

TEST_P(PlatformContract, ALeftoverTemporaryIsClearedFirst) {
  addFile("Host\\Disp\\DOORS.BB$", "left by a killed run");
  const OpenResult created =
      files().createReplacement("host\\disp\\doors.bbs", "host\\disp\\DOORS.BB$");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_EQ(tree()["Host\\Disp\\DOORS.BB$"], "");
  EXPECT_EQ(writeText(files(), created.handle, "new").error, DosError::none);
  EXPECT_EQ(files().closeFile(created.handle), DosError::none);
  EXPECT_EQ(files().commitReplacement(created.handle), DosError::none);

  TreeFiles expected = standardFiles();
  expected["Host\\Disp\\doors.bbs"] = "new";
  EXPECT_EQ(tree(), expected);
}

TEST_P(PlatformContract, ADiscardedReplacementLeavesTheTargetAsItWas) {
  for (const char* target : {"host\\disp\\doors.bbs", "host\\disp\\doors.rip"}) {
    SCOPED_TRACE(target);
    const std::string temporary = std::string(target, std::strlen(target) - 1) + "$";
    const OpenResult created = files().createReplacement(target, temporary);
    ASSERT_EQ(created.error, DosError::none);
    EXPECT_EQ(writeText(files(), created.handle, "given up").error, DosError::none);
    EXPECT_EQ(files().closeFile(created.handle), DosError::none);
    files().discardReplacement(created.handle);
    EXPECT_EQ(files().commitReplacement(created.handle), DosError::invalidHandle);
  }
  // The existing target is untouched and the new one never made.
  EXPECT_EQ(tree(), standardFiles());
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
    EXPECT_EQ(files().createReplacement(c.target, c.temporary).error, c.error);
    // Asked beforehand, the refusal is the same, but for the temporary's
    // own place, which only its creation meets.
    const bool temporaryOnly = std::string(c.temporary) == "host\\disp\\DOORS.RI$";
    EXPECT_EQ(files().checkReplacement(c.target).error, temporaryOnly ? DosError::none : c.error);
  }
  EXPECT_EQ(tree(), standardFiles());
  const ReplacementCheck existing = files().checkReplacement("ZALTO.STA");
  EXPECT_EQ(existing.error, DosError::none);
  EXPECT_TRUE(existing.targetExisted);
  const ReplacementCheck fresh = files().checkReplacement("host\\disp\\new.txt");
  EXPECT_EQ(fresh.error, DosError::none);
  EXPECT_FALSE(fresh.targetExisted);
  EXPECT_EQ(tree(), standardFiles());
}

TEST_P(PlatformContract, OnlyAReplacementsHandleCanBeCommitted) {
  const OpenResult opened = files().openFile("zalto.sta", kOpenWriteShared);
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(files().commitReplacement(opened.handle), DosError::invalidHandle);
  files().discardReplacement(opened.handle);
  EXPECT_EQ(files().closeFile(opened.handle), DosError::none);
  EXPECT_EQ(files().commitReplacement(opened.handle), DosError::invalidHandle);
  EXPECT_EQ(files().commitReplacement(-1), DosError::invalidHandle);
  EXPECT_EQ(tree(), standardFiles());
}

TEST_P(PlatformContract, TheDirectorySyncGoesByTheCommittedReplacement) {
  const OpenResult created = files().createReplacement("zalto.sta", "ZALTO.ST$");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_EQ(files().closeFile(created.handle), DosError::none);
  // Only a committed replacement has a directory entry to make durable,
  // and it is made durable once.
  EXPECT_EQ(files().syncDirectoryOf(created.handle), DosError::invalidHandle);
  EXPECT_EQ(files().commitReplacement(created.handle), DosError::none);
  EXPECT_EQ(files().syncDirectoryOf(created.handle), DosError::none);
  EXPECT_EQ(files().syncDirectoryOf(created.handle), DosError::invalidHandle);
  EXPECT_EQ(files().syncDirectoryOf(-1), DosError::invalidHandle);
}

// ---------------------------------------------------------------------------
// The run lock.

TEST_P(PlatformContract, TheLockFileIsCreatedEmptyAndTakenByOneHandle) {
  const OpenResult first = locks().openLockFile("zalto.lck");
  ASSERT_EQ(first.error, DosError::none);
  EXPECT_EQ(tree()["ZALTO.LCK"], "");
  const LockResult taken = locks().tryLock(first.handle);
  EXPECT_EQ(taken.attempt, LockAttempt::taken);
  EXPECT_EQ(taken.error, DosError::none);

  // A second opening stands for a second run: it finds the lock taken.
  const OpenResult second = locks().openLockFile("ZALTO.LCK");
  ASSERT_EQ(second.error, DosError::none);
  const LockResult busy = locks().tryLock(second.handle);
  EXPECT_EQ(busy.attempt, LockAttempt::busy);
  EXPECT_EQ(busy.error, DosError::none);
  locks().releaseLock(first.handle);
  EXPECT_EQ(locks().tryLock(second.handle).attempt, LockAttempt::taken);
  locks().releaseLock(second.handle);

  TreeFiles expected = standardFiles();
  expected["ZALTO.LCK"] = "";
  EXPECT_EQ(tree(), expected);
}

TEST_P(PlatformContract, AnExistingLockFileIsNeverCut) {
  addFile("OLD.LCK", "kept");
  const OpenResult opened = locks().openLockFile("old.lck");
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(locks().tryLock(opened.handle).attempt, LockAttempt::taken);
  locks().releaseLock(opened.handle);
  EXPECT_EQ(tree()["OLD.LCK"], "kept");
}

TEST_P(PlatformContract, LockFileRefusals) {
  EXPECT_EQ(locks().openLockFile("nowhere\\zalto.lck").error, DosError::pathNotFound);
  EXPECT_EQ(locks().openLockFile("zalto.sta\\zalto.lck").error, DosError::pathNotFound);
  EXPECT_EQ(locks().openLockFile("host\\disp").error, DosError::accessDenied);
  EXPECT_EQ(tree(), standardFiles());
}

// ---------------------------------------------------------------------------
// The current directory.

TEST_P(PlatformContract, TheCurrentDirectoryInDosForm) {
  EXPECT_EQ(files().currentDrive(), 'C');
  // The directory under /tmp has a long name: DOS shows its 8.3 form.
  EXPECT_EQ(files().currentDirectory('C'), "\\TMP\\ZALTO-CO.NTR");
  EXPECT_EQ(files().currentDirectory('c'), "\\TMP\\ZALTO-CO.NTR");
  EXPECT_EQ(files().currentDirectory('D'), std::nullopt);
}

// ---------------------------------------------------------------------------
// The console.

// Whether SIGINT is ignored and which signals are blocked: what break
// checking and the holding of the ending signals change for a while.
struct SignalState {
  bool interruptIgnored = false;
  std::vector<int> blocked;
  bool operator==(const SignalState&) const = default;
};

SignalState signalState() {
  SignalState state;
  struct sigaction interrupt {};
  sigaction(SIGINT, nullptr, &interrupt);
  state.interruptIgnored = interrupt.sa_handler == SIG_IGN;
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    if (sigismember(&mask, signal) == 1) state.blocked.push_back(signal);
  }
  return state;
}

// A platform started with no arguments reports DOS 6.22 and an empty
// command tail; switching break off and back, and holding the ending
// signals and letting them go, twice over, leaves the process as it was.
TEST_P(PlatformContract, TheConsoleGivesItsVersionAndPutsBackWhatItTook) {
  const DosVersion version = console().dosVersion();
  EXPECT_EQ(version.major, 6);
  EXPECT_EQ(version.minor, 22);
  EXPECT_EQ(console().rawCommandTail(), "");

  const SignalState before = signalState();
  for (int round = 0; round < 2; ++round) {
    console().disableBreak();
    console().holdEndingSignals();
    console().releaseEndingSignals();
    console().restoreBreak();
    EXPECT_EQ(signalState(), before) << "round " << round;
  }
  EXPECT_EQ(tree(), standardFiles());
}

// ---------------------------------------------------------------------------
// The clock.

// Today is the date of the local time, which is a moment of a day, with an
// offset from UTC that some place on earth keeps.
TEST_P(PlatformContract, TodayIsTheDateOfTheLocalTime) {
  LocalTime now = clock().localTime();
  CalendarDate today = clock().today();
  // Asked again should midnight fall between the two questions.
  if (today.day != now.date.day) {
    now = clock().localTime();
    today = clock().today();
  }
  EXPECT_EQ(today.year, now.date.year);
  EXPECT_EQ(today.month, now.date.month);
  EXPECT_EQ(today.day, now.date.day);
  EXPECT_GE(now.date.month, 1);
  EXPECT_LE(now.date.month, 12);
  EXPECT_GE(now.date.day, 1);
  EXPECT_LE(now.date.day, 31);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 60);
  EXPECT_GE(now.utcOffsetMinutes, -12 * 60);
  EXPECT_LE(now.utcOffsetMinutes, 14 * 60);
}

// A wait measures itself on the clock: each pause moves it on by at least
// the pause, in milliseconds, and it never goes back.
TEST_P(PlatformContract, TheClockMovesOnByEachPause) {
  const std::int64_t start = clock().monotonicMilliseconds();
  clock().sleepMilliseconds(20);
  const std::int64_t later = clock().monotonicMilliseconds();
  EXPECT_GE(later - start, 20);
  EXPECT_GE(clock().monotonicMilliseconds(), later);
}

}  // namespace
