// zalto's front on a board the real programs made: help, the version and
// the command line's mistakes, and zalto show printing a menu as the
// caller's terminal shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tool/tool_board.h"

namespace fs = std::filesystem;

namespace {

// --- zalto show -----------------------------------------------------------------

class Show : public ToolTree {
 protected:
  void SetUp() override {
    ToolTree::SetUp();
    // The bytes are code page 437: DA C4 BF draw the box's top and 1B is the left arrow. 1A ends a
    // DOS text, so "trailer" must never be shown. @4f@ tries lower-case digits, while @X@ and
    // @user@ are no codes and stay as text. A letter a to f or a digit put right after \x1A would
    // be taken into the escape.
    writeFile(root / "menu.bbs",
              "@CLS@@0F@\xDA\xC4\xBF\r\n@1E@Hi @X@ @4f@@user@\x1B\r\n@07@end\r\n\x1Atrailer");
  }
};

// What is left once the codes go: UTF-8 for the code page's characters, \n for each \r\n, and the
// two words between at signs that are no codes.
const std::string kPlainMenu = "┌─┐\nHi @X@ @user@←\nend\n";

TEST_F(Show, WithoutATerminalTheCodesAreDropped) {
  // The last form gives both flags, and --plain wins over --color always. The first element names
  // its type because the braced list has nothing else to deduce one from.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"show", "menu.bbs"},
        {"show", "--plain", "menu.bbs"},
        {"show", "--color", "always", "--plain", "menu.bbs"}}) {
    const Outcome shown = zalto(arguments);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, kPlainMenu) << testing::PrintToString(arguments);
  }
  // The flag on the command line beats NO_COLOR.
  EXPECT_NE(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR=1"}).out, kPlainMenu);
  // An empty NO_COLOR asks for nothing: the colours stay.
  EXPECT_EQ(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR="}).out,
            zalto({"show", "--color", "always", "menu.bbs"}).out);
  // The equality before this would also hold if both runs came out plain; this rules that out.
  EXPECT_NE(zalto({"show", "--color", "always", "menu.bbs"}, {"NO_COLOR="}).out, kPlainMenu);
}

TEST_F(Show, ColourCodesBecomeTerminalColours) {
  // A code is background digit, then foreground digit. 1E is background 1, blue, which terminals
  // number 4, hence 44, and foreground 14, bright yellow, hence 93. Likewise 4f gives 41 and 97.
  const Outcome shown = zalto({"show", "--color", "always", "menu.bbs"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Background, then foreground, in the DOS order of colours; each run of
  // one colour pair ends the colours, and no line carries them past its end.
  EXPECT_EQ(shown.out,
            "\x1B[97m\x1B[40m┌─┐\x1B[0m\n"
            "\x1B[93m\x1B[44mHi @X@ \x1B[0m\x1B[97m\x1B[41m@user@←\x1B[0m\n"
            "\x1B[37m\x1B[40mend\x1B[0m\n");
}

// A colour code after a line's last character sets nothing, and the
// colours shown before it still end with the line.
TEST_F(Show, ColoursChangedAfterTheLastCharacterStillEndWithTheLine) {
  // The 0F after "5" writes nothing on its own line but colours the next one, so the bar comes out
  // as 97 on 40. The second line ends in a bare \n, and the final @0C@, with no character after
  // it, adds no third line.
  writeFile(root / "late.bbs", "@0A@ 5@0F@\r\n\xB3@1E@\n@0C@");
  const Outcome shown = zalto({"show", "--color", "always", "late.bbs"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "\x1B[92m\x1B[40m 5\x1B[0m\n\x1B[97m\x1B[40m│\x1B[0m\n");
}

TEST_F(Show, OnATerminal) {
  const Outcome shown = runOnTerminal(kTool, {"show", "menu.bbs"}, root, {});
  EXPECT_EQ(shown.status, 0) << shown.out;
  // @CLS@ becomes cursor home and erase on a terminal alone: the piped runs with --color always
  // show no such sequence.
  EXPECT_TRUE(shown.out.starts_with("\x1B[H\x1B[2J\x1B[97m\x1B[40m┌─┐")) << shown.out;
  EXPECT_NE(shown.out.find("\x1B[93m\x1B[44mHi @X@ "), std::string::npos);
  // NO_COLOR leaves the clear, which is no colour.
  const Outcome uncoloured = runOnTerminal(kTool, {"show", "menu.bbs"}, root, {"NO_COLOR=1"});
  // The terminal turns each \n into \r\n, which is why these lines end otherwise than in
  // kPlainMenu.
  EXPECT_EQ(uncoloured.out, "\x1B[H\x1B[2J┌─┐\r\nHi @X@ @user@←\r\nend\r\n");
  const Outcome plain = runOnTerminal(kTool, {"show", "--plain", "menu.bbs"}, root, {});
  // Unlike NO_COLOR, --plain drops the clear too.
  EXPECT_EQ(plain.out, "┌─┐\r\nHi @X@ @user@←\r\nend\r\n");
}

TEST_F(Show, TheHostsMenuByDefault) {
  const Outcome shown = zalto({"show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(outputLines(shown.out)[1], "                        │ Zalto v3.1 Pelvarin Software │");
  EXPECT_NE(shown.out.find("│   1 - Chess"), std::string::npos) << shown.out;
  // No at sign may be left, so a code of this menu passed through as text would fail here.
  EXPECT_EQ(shown.out.find('@'), std::string::npos);
  fs::remove(display / "DOORS.BBS");
  // The same command now fails, which shows that DOORS.BBS in the display folder is what it reads
  // when no file is named.
  const Outcome missing = zalto({"show"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("DOORS.BBS: not found (failure 53"), std::string::npos) << missing.err;
}

// --- The command line ----------------------------------------------------------

TEST_F(ToolTree, HelpVersionAndMistakes) {
  const Outcome help = zalto({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("First step after writing ZALTOM.CFG: zalto check"), std::string::npos);
  for (const char* subcommand : {"check", "report", "show", "lock"}) {
    // The blanks around the name look for its entry in the list of subcommands, not for a mention
    // within a sentence.
    EXPECT_NE(help.out.find(std::string("  ") + subcommand + " "), std::string::npos);
    EXPECT_EQ(zalto({subcommand, "--help"}).status, 0) << subcommand;
  }
  EXPECT_NE(zalto({"report", "--help"}).out.find("door,name,launches,last_caller"),
            std::string::npos);
  const Outcome version = zalto({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zalto " ZALTO_VERSION "\n");

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"frobnicate"}, {"check", "--no-such-option"}}) {
    // No subcommand, an unknown one and an unknown option all end with status 2, the message on
    // the error stream alone.
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
  // The command line is well formed here and only the folder is absent, so the status is 1, not 2.
  const Outcome nowhere = zalto({"check", "--dir", (root / "missing").string()});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "zalto: cannot enter " + (root / "missing").string() +
                ": No such file or directory; give --dir the statistics folder, the one that "
                "holds ZALTOM.CFG\n");
}

TEST_F(Journal, CommandLineMistakes) {
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"launch", "1", "1"},
           {"launch", "1", "1", "--"},
           {"launch", "0", "1", "--", "true"},
           {"launch", "100", "1", "--", "true"},
           {"launch", "1", "x", "--", "true"},
           {"launch", "1", "--", "true"},
           {"recent", "--limit", "0"},
           {"recent", "--format", "xml"},
           {"recent", "--", "true"},
           {"journal"},
       }) {
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
  // Checked after the loop: a refused launch must leave no line in the journal.
  EXPECT_EQ(recent().size(), 0u);
  for (const char* subcommand : {"launch", "journal", "recent"}) {
    EXPECT_EQ(zalto({subcommand, "--help"}).status, 0) << subcommand;
  }
}

}  // namespace
