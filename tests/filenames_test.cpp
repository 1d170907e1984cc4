#include "common/filenames.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

TEST(NamePreparation, AbsoluteDosForm) {
  const struct {
    const char* name;
    const char* prepared;
  } cases[] = {
      {"zalto.sta", "C:\\BBS\\NODE1\\ZALTO.STA"},
      {"c:zalto.sta", "C:\\BBS\\NODE1\\ZALTO.STA"},
      {"c:", "C:\\BBS\\NODE1"},
      {"\\host\\disp\\doors.bbs", "C:\\HOST\\DISP\\DOORS.BBS"},
      {"/host/disp/doors.bbs", "C:\\HOST\\DISP\\DOORS.BBS"},
      {"c:/host\\disp/doors.bbs", "C:\\HOST\\DISP\\DOORS.BBS"},
      {"\\HOST\\\\DISP\\DOORS.BBS", "C:\\HOST\\DISP\\DOORS.BBS"},
      {"..\\NODE2\\DOOR.SYS", "C:\\BBS\\NODE2\\DOOR.SYS"},
      {"..\\..\\X", "C:\\X"},
      {".\\A\\.\\B", "C:\\BBS\\NODE1\\A\\B"},
      {"\\A\\..\\B", "C:\\B"},
      {"\\", "C:\\"},
      {"longfilename", "C:\\BBS\\NODE1\\LONGFILE.NAM"},
      {"ABCDEFGHIJ", "C:\\BBS\\NODE1\\ABCDEFGH.IJ"},
      {"ABCDEFGH.TXT", "C:\\BBS\\NODE1\\ABCDEFGH.TXT"},
      {"zalto.stat", "C:\\BBS\\NODE1\\ZALTO.STA"},
      {"X.", "C:\\BBS\\NODE1\\X."},
      {"\x84"
       "ab\x7F!",
       "C:\\BBS\\NODE1\\\x84"
       "AB\x7F!"},
  };
  FakePlatform fake;
  fake.workingDirectory = "\\BBS\\NODE1";
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        for (const auto& c : cases)
                          EXPECT_EQ(prepareName(c.name), c.prepared) << c.name;
                      }),
            0);
}

// The platform gives each directory of the working directory in its 8.3
// form, and one DOS cannot name as it is: neither is refused.
TEST(NamePreparation, WorkingDirectoryIsNotChecked) {
  FakePlatform fake;
  fake.workingDirectory = "\\pytest-of-root\\A+B";
  EXPECT_EQ(runOnFake(fake, [&] { EXPECT_EQ(prepareName("..\\c"), "C:\\PYTEST-O.F-R\\C"); }), 0);
  EXPECT_EQ(runOnFake(fake, [&] { EXPECT_EQ(prepareName("f"), "C:\\PYTEST-O.F-R\\A+B\\F"); }), 0);
}

TEST(NamePreparation, Refusals) {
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
    fake.console.clear();
    EXPECT_EQ(runOnFake(fake, [&, &given = name] { prepareName(given); }), failure);
  }
}

TEST(NamePreparation, LengthLimitCountsTheAbsoluteForm) {
  // "C:\" and thirteen parts of eight characters take 119.
  std::string base;
  for (int part = 0; part < 13; ++part) base += "\\AAAAAAAA";
  const std::string longest = base + "\\ABCDEFG.I";  // 129
  FakePlatform fake;
  EXPECT_EQ(runOnFake(fake, [&] { EXPECT_EQ(prepareName(longest).size(), 129u); }), 0);
  EXPECT_EQ(runOnFake(fake, [&] { prepareName(base + "\\ABCDEFG.IJ"); }), 64);
  // The given name may be longer; the absolute form is what counts.
  std::string winding = "\\";
  for (int part = 0; part < 30; ++part) winding += "XXXXXXXX\\..\\";
  EXPECT_EQ(runOnFake(fake, [&] { EXPECT_EQ(prepareName(winding + "F"), "C:\\F"); }), 0);
  // A relative name counts the working directory too.
  fake.workingDirectory = base;
  EXPECT_EQ(runOnFake(fake, [&] { prepareName("ABCDEFG.I"); }), 0);
  EXPECT_EQ(runOnFake(fake, [&] { prepareName("ABCDEFG.IJ"); }), 64);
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
