// The DOS-name rules, and the one table of name matching that the shared
// matcher, the Linux platform (on real directories) and the fake platform
// must all answer alike.
#include "platform/dosname.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/linux_platform.h"

namespace {

namespace fs = std::filesystem;

TEST(ShortForm, AsNamePreparationMakesIt) {
  const struct {
    const char* part;
    std::optional<std::string> form;
  } cases[] = {
      {"zalto.sta", "ZALTO.STA"},
      {"LongHostDirectory", "LONGHOST.DIR"},
      {"ABCDEFGHI", "ABCDEFGH.I"},
      {"12345678", "12345678"},
      {"zalto.stat", "ZALTO.STA"},
      {"Sub.Directory", "SUB.DIR"},
      {"node one", "NODE ONE"},
      {"X.", "X."},
      {"\x84hnlich.\x94l", "\x84HNLICH.\x94L"},
      // Names DOS cannot have.
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {".profile", std::nullopt},
      {"ZALTO.STA.bak", std::nullopt},
      {"ABCDEFGHI.TXT", std::nullopt},
      {"a+b", std::nullopt},
      {"A*", std::nullopt},
      {"A\tB", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.part)));
    EXPECT_EQ(shortFormOf(c.part), c.form);
    // What a platform shows is never a cut of a name.
    EXPECT_EQ(shownFormOf(c.part), c.form.value_or(upperCasedLetters(c.part)));
  }
}

TEST(NameRules, OnlyAsciiLettersHaveCase) {
  EXPECT_EQ(upperCasedLetters("az AZ 09 \x84\xE4-_.~"), "AZ AZ 09 \x84\xE4-_.~");
  EXPECT_TRUE(equalIgnoringLetterCase("Zalto.Sta", "zALTO.sTA"));
  EXPECT_FALSE(equalIgnoringLetterCase("\x84", "\x8E"));
  EXPECT_FALSE(equalIgnoringLetterCase("ZALTO.STA", "ZALTO.STA.BAK"));
  EXPECT_TRUE(hasDrivePrefix("c:x"));
  EXPECT_FALSE(hasDrivePrefix("1:x"));
  EXPECT_TRUE(isNameSeparator('/') && isNameSeparator('\\') && !isNameSeparator(':'));
}

// --- One table, three answers ---------------------------------------------

struct MatchCase {
  std::vector<std::string> entries;
  std::string asked;
  std::optional<std::string> found;  // none: not found
};

const std::vector<MatchCase>& matchCases() {
  static const std::vector<MatchCase> cases = {
      {{"ZALTO.STA"}, "ZALTO.STA", "ZALTO.STA"},
      {{"zalto.sta"}, "ZALTO.STA", "zalto.sta"},
      {{"ZALTO.STA"}, "zalto.sta", "ZALTO.STA"},
      {{}, "ZALTO.STA", std::nullopt},
      // A backup never stands in for the file, nor hides it.
      {{"ZALTO.STA.bak"}, "ZALTO.STA", std::nullopt},
      {{"zalto.sta.old", "ZALTO.STA"}, "zalto.sta", "ZALTO.STA"},
      {{"DOORS.BBS.orig"}, "DOORS.BBS", std::nullopt},
      {{"door.sys.yesterday"}, "DOOR.SYS", std::nullopt},
      // A long part finds the entry named by its 8.3 form, in any case.
      {{"LONGHOST.DIR"}, "LongHostDirectory", "LONGHOST.DIR"},
      {{"longhost.dir"}, "LongHostDirectory", "longhost.dir"},
      {{"ZALTO.STA"}, "zalto.stat", "ZALTO.STA"},
      // The full spelling in any case decides before the 8.3 form.
      {{"longhostdirectory", "LONGHOST.DIR"}, "LongHostDirectory", "longhostdirectory"},
      // A Linux name is never cut or reshaped to match.
      {{"hostdirectory"}, "HOSTDIRE", std::nullopt},
      {{"hostdirectory"}, "HOSTDIRE.CTO", std::nullopt},
      {{"hostdirectory"}, "HostDirectory", "hostdirectory"},
      {{"bulletin-board"}, "BULLETIN", std::nullopt},
      {{"bulletin-board"}, "Bulletin-Board", "bulletin-board"},
      {{"ZALTO.STAT"}, "zalto.sta", std::nullopt},
      // A part DOS cannot name is found by its letters alone.
      {{"a+b"}, "A+B", "a+b"},
      {{"bbs.stats.d"}, "BBS.Stats.D", "bbs.stats.d"},
      // Two at the step that decides: nothing is guessed.
      {{"Twin.txt", "twin.TXT"}, "TWIN.TXT", std::nullopt},
      {{"Twin.txt", "twin.TXT"}, "twin.TXT", "twin.TXT"},
      {{"LongHost.Dir", "longhost.dir"}, "LongHostDirectory", std::nullopt},
  };
  return cases;
}

std::string traceOf(const MatchCase& c) {
  std::string trace = c.asked + " among {";
  for (const std::string& entry : c.entries) trace += " " + entry;
  return trace + " }";
}

std::optional<std::string> entryFound(const EntryMatch& match) {
  if (!foundEntry(match.rule)) return std::nullopt;
  return match.entry;
}

TEST(NameMatching, TheSharedMatcher) {
  for (const MatchCase& c : matchCases()) {
    SCOPED_TRACE(traceOf(c));
    EXPECT_EQ(entryFound(entryNamedBy(c.entries, c.asked)), c.found);
  }
}

// The rule that found an entry, or why none was found, is what the
// operator's tool names; the platforms' traces must give the matcher's.
TEST(NameMatching, TheRuleThatDecided) {
  const struct {
    std::vector<std::string> entries;
    std::string asked;
    EntryRule rule;
  } cases[] = {
      {{"ZALTO.STA"}, "ZALTO.STA", EntryRule::asSpelled},
      {{"zalto.sta"}, "ZALTO.STA", EntryRule::ignoringCase},
      {{"LONGHOST.DIR"}, "LongHostDirectory", EntryRule::byShortForm},
      {{"ZALTO.STA.bak"}, "ZALTO.STA", EntryRule::notFound},
      {{"Twin.txt", "twin.TXT"}, "TWIN.TXT", EntryRule::ambiguous},
      {{"LongHost.Dir", "longhost.dir"}, "LongHostDirectory", EntryRule::ambiguous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(entryNamedBy(c.entries, c.asked).rule, c.rule);
  }
}

// What a platform's trace says of the last part of a name.
std::optional<EntryRule> tracedRule(Platform& platform, const std::string& name) {
  const NameTrace trace = platform.traceName(name);
  if (trace.parts.empty()) return std::nullopt;
  return trace.parts.back().rule;
}

// Each entry holds its own name, so that reading the name asked for shows
// which entry it found. As a directory, the entry holds a file X that does.
enum class EntryKind { file, directory };

// What opening the name asked for finds: the entry's name, or the error.
struct Found {
  DosError error = DosError::none;
  std::string entry;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << "error " << static_cast<int>(found.error) << " entry \"" << found.entry << "\"";
}

Found expectedFor(const MatchCase& c, EntryKind kind) {
  if (c.found) return {DosError::none, *c.found};
  return {kind == EntryKind::file ? DosError::fileNotFound : DosError::pathNotFound, ""};
}

std::string askedName(const std::string& directory, const MatchCase& c, EntryKind kind) {
  return directory + "\\" + c.asked + (kind == EntryKind::directory ? "\\X" : "");
}

Found readFound(Platform& platform, const std::string& name) {
  const OpenResult opened = platform.openFile(name, kOpenReadShared);
  if (opened.error != DosError::none) return {opened.error, ""};
  char buffer[64];
  const TransferResult read = platform.readFile(opened.handle, buffer, sizeof buffer);
  EXPECT_EQ(platform.closeFile(opened.handle), DosError::none);
  return {read.error, std::string(buffer, read.count)};
}

TEST(NameMatching, TheLinuxPlatformOnRealDirectories) {
  LinuxPlatform platform(0, nullptr);
  for (const EntryKind kind : {EntryKind::file, EntryKind::directory}) {
    for (const MatchCase& c : matchCases()) {
      SCOPED_TRACE(traceOf(c) + (kind == EntryKind::file ? " as files" : " as directories"));
      char pattern[] = "/tmp/zalto-names-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const fs::path directory = pattern;
      for (const std::string& entry : c.entries) {
        fs::path file = directory / entry;
        if (kind == EntryKind::directory) {
          fs::create_directory(file);
          file /= "X";
        }
        std::ofstream(file, std::ios::binary) << entry;
      }
      EXPECT_EQ(readFound(platform, askedName(directory.string(), c, kind)), expectedFor(c, kind));
      EXPECT_EQ(tracedRule(platform, directory.string() + "\\" + c.asked),
                entryNamedBy(c.entries, c.asked).rule);
      fs::remove_all(directory);
    }
  }
}

TEST(NameMatching, TheFakePlatform) {
  for (const EntryKind kind : {EntryKind::file, EntryKind::directory}) {
    for (const MatchCase& c : matchCases()) {
      SCOPED_TRACE(traceOf(c) + (kind == EntryKind::file ? " as files" : " as directories"));
      FakePlatform fake;
      fake.addDirectory("\\T");
      for (const std::string& entry : c.entries) {
        fake.addFile("\\T\\" + entry + (kind == EntryKind::directory ? "\\X" : ""), entry);
      }
      EXPECT_EQ(readFound(fake, askedName("\\T", c, kind)), expectedFor(c, kind));
      EXPECT_EQ(tracedRule(fake, "\\T\\" + c.asked), entryNamedBy(c.entries, c.asked).rule);
    }
  }
}

}  // namespace
