#include "common/filenames.h"

#include <gtest/gtest.h>

#include <string>

#include "common/linefile.h"
#include "tests/test_support.h"

namespace {

// The status of the check from the working directory, 0 when it passes.
int checkStatus(FakePlatform& fake, const std::string& name) {
  fake.console.clear();
  return runOnFake(fake, [&] { checkName(fake, name); });
}

}  // namespace

// Names as the programs may write them: either separator, either letter
// case, "." and "..", a doubled separator, a part longer than DOS holds,
// which DOS cuts to its 8.3 form, and bytes above 7Eh.
TEST(NameCheck, NamesDosCanHold) {
  const char* const names[] = {
      "zalto.sta",
      "c:zalto.sta",
      "c:",
      "\\host\\disp\\doors.bbs",
      "/host/disp/doors.bbs",
      "c:/host\\disp/doors.bbs",
      "\\HOST\\\\DISP\\DOORS.BBS",
      "..\\NODE2\\DOOR.SYS",
      "..\\..\\X",
      ".\\A\\.\\B",
      "\\A\\..\\B",
      "\\",
      "longfilename",
      "ABCDEFGHIJ",
      "ABCDEFGH.TXT",
      "zalto.stat",
      "X.",
      "\x84\x61\x62\x7F!",  // 84h, "ab", 7Fh, "!"
  };
  FakePlatform fake;
  fake.workingDirectory = "\\BBS\\NODE1";
  for (const char* name : names) EXPECT_EQ(checkStatus(fake, name), 0) << name;
  EXPECT_TRUE(fake.calls().empty());
}

// The platform gives each directory of the working directory in its 8.3
// form, and one DOS cannot name as it is: neither is refused.
TEST(NameCheck, WorkingDirectoryIsNotChecked) {
  FakePlatform fake;
  fake.workingDirectory = "\\pytest-of-root\\A+B";
  EXPECT_EQ(checkStatus(fake, "..\\c"), 0);
  EXPECT_EQ(checkStatus(fake, "f"), 0);
}

TEST(NameCheck, Refusals) {
  std::vector<std::pair<std::string, int>> cases = {
      {"", 52},
      {"D:X", 68},
      {"d:\\X", 68},
      {"D:A*B", 68},
      {"D:", 68},
      {"1:X", 64},
      {"C:A:B", 64},
      {"A.B.C", 64},
      {"ABCDEFGHI.TXT", 64},
      {"ABCDEFGHIJ.T", 64},
      {"...", 64},
      {".X", 64},
      {"..X", 64},
      {"\\..", 64},
      {"\\A\\..\\..", 64},
      {"..\\..\\..", 64},
      {"\\DIR.A.B\\X", 64},
      {"\x01", 64},
      {"A\x1F", 64},
      {"A\tB", 64},
  };
  for (char byte : std::string("\"+,:;<=>[]|*?"))
    cases.push_back({std::string("AB") + byte + "C", 64});

  FakePlatform fake;
  fake.workingDirectory = "\\BBS\\NODE1";
  for (const auto& [name, failure] : cases) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(checkStatus(fake, name), failure);
    EXPECT_EQ(fake.console, reportBytes(failureMessageOf(failure), "TESTRUN ", "0000:0000") +
                                "\r\nHit any key to return to system\r\n");
  }
  EXPECT_TRUE(fake.calls().empty());
}

// The limit is on the absolute DOS form: "C:\", the parts in their 8.3
// form and a backslash between each two, at most 129 characters.
TEST(NameCheck, LengthLimitCountsTheAbsoluteForm) {
  // "C:\" and thirteen parts of eight characters take 119.
  std::string base;
  for (int part = 0; part < 13; ++part) base += "\\AAAAAAAA";
  FakePlatform fake;
  EXPECT_EQ(checkStatus(fake, base + "\\ABCDEFG.I"), 0);  // 129
  EXPECT_EQ(checkStatus(fake, base + "\\ABCDEFG.IJ"), 64);
  EXPECT_EQ(checkStatus(fake, "c:" + base + "\\ABCDEFG.I"), 0);
  // A doubled separator counts once; a part counts in its 8.3 form, which
  // may be shorter or longer than the part as written.
  EXPECT_EQ(checkStatus(fake, base + "\\\\ABCDEFG.I"), 0);
  EXPECT_EQ(checkStatus(fake, base + "\\ABCDE.FGHI"), 0);
  EXPECT_EQ(checkStatus(fake, base + "\\ABCDEFXY"), 0);
  EXPECT_EQ(checkStatus(fake, base + "\\ABCDEFXYZ"), 64);
  // The given name may be longer; the absolute form is what counts.
  std::string winding = "\\";
  for (int part = 0; part < 30; ++part) winding += "XXXXXXXX\\..\\";
  EXPECT_EQ(checkStatus(fake, winding + "F"), 0);
  // A relative name counts the working directory too.
  fake.workingDirectory = base;
  EXPECT_EQ(checkStatus(fake, "ABCDEFG.I"), 0);
  EXPECT_EQ(checkStatus(fake, "ABCDEFG.IJ"), 64);
  EXPECT_EQ(checkStatus(fake, "..\\AAAAAAAA\\ABCDEFG.IJ"), 64);
  EXPECT_EQ(checkStatus(fake, "..\\ABCDEFG.IJ"), 0);
}

// A name is checked before the platform is asked for anything, whether the
// file is read or written.
TEST(NameCheck, OpeningChecksTheNameFirst) {
  FakePlatform fake;
  fake.addFile("\\A+B", "1\r\n");
  for (const Access access : {Access::read, Access::write}) {
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(fake, file, "\\A+B", access, Sharing::shared);
                        }),
              64);
  }
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\A+B"});
}

TEST(TemporaryNames, BesideTheFileInItsDosForm) {
  const struct {
    const char* name;
    const char* temporary;
  } cases[] = {
      {"ZALTO.STA", "ZALTO.ST$"},
      {"C:\\HOST\\DISP\\DOORS.BBS", "C:\\HOST\\DISP\\DOORS.BB$"},
      {"/srv/bbs/disp/doors.rip", "/srv/bbs/disp/DOORS.RI$"},
      {"c:zalto.lck", "c:ZALTO.LC$"},
      {"X.AB", "X.AB$"},
      {"X.A", "X.A$"},
      {"X.", "X.$"},
      {"ZALTO", "ZALTO.$"},
      // The extension as DOS sees it, so the temporary name never matches
      // the target itself.
      {"zalto.stat", "ZALTO.ST$"},
      {"longfilename", "LONGFILE.NA$"},
      // A name that ends in the mark already is never its own temporary.
      {"REPORT.OL$", "REPORT.OL~"},
      {"REPORT.$", "REPORT.$$"},
  };
  FakePlatform fake;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        for (const auto& c : cases)
                          EXPECT_EQ(temporaryNameFor(c.name), c.temporary) << c.name;
                      }),
            0);
}
