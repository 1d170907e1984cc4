// Texts read from the files as zalto shows them: a journal written by hand
// holds control characters the recorder never writes (ESC, an OSC that
// sets the window's title or the clipboard, a C1 CSI in UTF-8, NUL, CR,
// BS, a right-to-left override), and none of them reaches a terminal, a
// CSV, the JSON or the web page raw.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/jsonvalues.h"
#include "tool/web/htmltext.h"

namespace fs = std::filesystem;

namespace {

// --- What must not be found ---------------------------------------------------

// The raw control characters in an output, each as "1Bh at 40": C0 but
// the line ends the form has, DEL, C1 in UTF-8 (C2 80 to C2 9F), a lone
// 9Bh (CSI to a terminal that takes 8-bit controls) and the bidirectional
// controls. Read byte by byte, apart from the code under test.
std::vector<std::string> rawControlsIn(const std::string& output, bool crLfLineEnds) {
  std::vector<std::string> found;
  const auto byteAt = [&](std::size_t k) {
    return k < output.size() ? static_cast<unsigned char>(output[k]) : 0u;
  };
  const auto note = [&](const std::string& what, std::size_t k) {
    found.push_back(what + " at " + std::to_string(k));
  };
  for (std::size_t k = 0; k < output.size(); ++k) {
    const unsigned char byte = byteAt(k);
    const bool lineEnd = byte == '\n' || (crLfLineEnds && byte == '\r' && byteAt(k + 1) == '\n');
    if ((byte < 0x20 && !lineEnd) || byte == 0x7F) note(std::to_string(byte) + " (C0)", k);
    if (byte == 0xC2 && byteAt(k + 1) >= 0x80 && byteAt(k + 1) <= 0x9F) note("C1", k);
    if (byte == 0x9B && (k == 0 || byteAt(k - 1) < 0x80)) note("lone 9Bh", k);
    if (byte == 0xE2 && byteAt(k + 1) == 0x80 && byteAt(k + 2) >= 0xAA && byteAt(k + 2) <= 0xAE) {
      note("embedding or override", k);
    }
    if (byte == 0xE2 && byteAt(k + 1) == 0x81 && byteAt(k + 2) >= 0xA6 && byteAt(k + 2) <= 0xA9) {
      note("isolate", k);
    }
  }
  return found;
}

// --- The one function -----------------------------------------------------------

struct Shown {
  const char* what;
  std::string text;
  std::string visible;
};

TEST(VisibleText, EveryControlOfUtf8TextIsShownByItsName) {
  const std::vector<Shown> cases = {
      {"ESC", "A\x1B[2JB", "A<ESC>[2JB"},
      {"an OSC setting the title", "\x1B]0;owned\x07", "<ESC>]0;owned<BEL>"},
      {"an OSC setting the clipboard", "\x1B]52;c;cm0gLXJm\x1B\\", "<ESC>]52;c;cm0gLXJm<ESC>\\"},
      {"C1 CSI in UTF-8",
       "X\xC2\x9B"
       "31mY",
       "X<CSI>31mY"},
      {"the first and last C1", "\xC2\x80\xC2\x9F", "<PAD><APC>"},
      {"NUL", std::string("N\0U", 3), "N<NUL>U"},
      {"CR", "ROOT\rEVE", "ROOT<CR>EVE"},
      {"BS", "EVE\b\b\bBOB", "EVE<BS><BS><BS>BOB"},
      {"TAB, LF and DEL", "a\tb\nc\x7F", "a<TAB>b<LF>c<DEL>"},
      {"the embeddings and overrides", "\xE2\x80\xAA\xE2\x80\xAE", "<LRE><RLO>"},
      {"the isolates", "\xE2\x81\xA6\xE2\x81\xA9", "<LRI><PDI>"},
      // The neighbours of each range are text.
      {"NBSP, U+2029, U+202F, U+2065, U+206A",
       "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      {"letters and box drawing", "Zoë │ Ærø", "Zoë │ Ærø"},
      // Bytes that are no UTF-8 are never passed on: a lone 9Bh is CSI to a
      // terminal that takes 8-bit controls, and an overlong ESC is no ESC.
      {"a lone 9Bh",
       "a\x9B"
       "2J",
       "a\xEF\xBF\xBD"
       "2J"},
      {"an overlong ESC", "\xC0\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a cut character", "end\xE2\x80", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visibleText(c.text, TextCode::utf8), c.visible);
    EXPECT_EQ(rawControlsIn(visibleText(c.text, TextCode::utf8), false),
              std::vector<std::string>{});
  }
}

// Code page 437 has no C1: 80h to 9Fh are its letters, 9Bh the cent sign.
TEST(VisibleText, CodePage437ShowsItsControlBytesByNameAndItsLettersAsLetters) {
  EXPECT_EQ(visibleText(std::string("\x1B\x9B\xB3\x7F\x00\x82", 6), TextCode::cp437),
            "<ESC>¢│<DEL><NUL>é");
}

// --- JSON and the page -------------------------------------------------------------

// The dump escapes C0; DEL, C1 and the bidirectional controls go out as
// \u escapes too, and a program reads the same text back.
TEST(JsonText, ControlsInStringsAreEscapedAndReadBackTheSame) {
  const std::string name = "a\x1B\x7F\xC2\x9B\xE2\x80\xAE\xE2\x81\xA6z";
  const nlohmann::ordered_json value = {{"name", name}, {"list", {1, 2}}};
  const std::string json = withControlsEscaped(value.dump(2));
  EXPECT_EQ(rawControlsIn(json, false), std::vector<std::string>{}) << json;
  EXPECT_NE(json.find(R"("a\u001b\u007f\u009b\u202e\u2066z")"), std::string::npos) << json;
  // The dump's own line ends stay.
  EXPECT_NE(json.find("\n  \"list\""), std::string::npos) << json;
  EXPECT_EQ(nlohmann::ordered_json::parse(json), value);
}

TEST(PageText, BidirectionalControlsAreLeftOutOfNames) {
  EXPECT_EQ(htmlOfName("CALLER \xE2\x80\xAE"
                       "EVE\xE2\x80\xAC \xE2\x81\xA7x\xE2\x81\xA9"),
            "CALLER EVE x");
  // The other controls stay marked, as before.
  EXPECT_EQ(htmlOfName("a\x1B\xC2\x9B"
                       "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
}

// --- zalto on a board whose journal was written by hand ---------------------------

// The hostile texts, each in a door's name and a caller's, and what a
// person is shown of them.
const std::vector<Shown> kHostileTexts = {
    {"ESC", "\x1B[2J", "<ESC>[2J"},
    {"an OSC setting the title", "\x1B]0;owned\x07", "<ESC>]0;owned<BEL>"},
    {"C1 CSI in UTF-8",
     "\xC2\x9B"
     "31m",
     "<CSI>31m"},
    {"NUL", std::string("N\0U", 3), "N<NUL>U"},
    {"CR", "ROOT\rEVE", "ROOT<CR>EVE"},
    {"BS", "EVE\b\b\bBOB", "EVE<BS><BS><BS>BOB"},
    {"a right-to-left override",
     "\xE2\x80\xAE"
     "EVE",
     "<RLO>EVE"},
};

// A line of the journal: its fields, each after a tab but the first.
std::string journalLine(const std::vector<std::string>& fields) {
  std::string line = fields.front();
  for (std::size_t k = 1; k < fields.size(); ++k) {
    line += '\t';
    line += fields[k];
  }
  return line + "\n";
}

// A board set up by ZAINITM, its journal then written by hand: a reset,
// and for each hostile text a launch of door 1 to 3 by a caller named
// with it, the door named with it too, and its end.
class HandWrittenJournal : public ::testing::Test {
 public:
  void SetUp() override {
    folders = layOutBoard(
        {.prefix = "tt", .doors = {"Chess", "Word Hunt", "Trivia"}, .callers = {"ALICE SMITH"}});
    root = folders.root;
    // Today, so that the page's window of days holds every launch.
    const std::string day = todayAs("%Y-%m-%d");
    std::string journal = journalLine({"#zalto-journal", "1"}) +
                          journalLine({day + "T08:00:00+00:00", "reset", "", ""});
    for (std::size_t k = 0; k < kHostileTexts.size(); ++k) {
      const std::string time = day + "T09:0" + std::to_string(k) + ":00+00:00";
      const std::string door = std::to_string(k % 3 + 1);
      journal += journalLine({time, "launch", "1", door, "DOOR " + kHostileTexts[k].text,
                              "CALLER " + kHostileTexts[k].text});
      journal += journalLine({time, "end", "1", door, "60", "0"});
    }
    writeFile((root / "ZALTO.LOG").string(), journal);
  }

  void TearDown() override { removeBoard(folders); }

  ProgramRun runOf(const std::string& program, const std::vector<std::string>& arguments) const {
    ProgramRun made = programRun(commandLine(program, arguments), root.string());
    made.removed = {"NO_COLOR"};
    return made;
  }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments) const {
    return runProgram(runOf(program, arguments));
  }

  Outcome zalto(const std::vector<std::string>& arguments) const { return run(kTool, arguments); }

  HostFolders folders;
  fs::path root;
};

// Each hostile text is shown, as its visible form, with what comes before it.
void expectEachShown(const std::string& output, const std::string& before) {
  for (const Shown& hostile : kHostileTexts) {
    EXPECT_NE(output.find(before + hostile.visible), std::string::npos)
        << hostile.what << " as " << before << "...:\n"
        << output;
  }
}

TEST_F(HandWrittenJournal, EveryHumanFormShowsTheControlsByName) {
  struct Form {
    std::vector<std::string> arguments;
    bool crLfLineEnds;
    std::vector<std::string> shownAfter;  // what each visible text follows
  };
  const std::vector<Form> forms = {
      {{"recent", "--color", "never"}, false, {"DOOR ", "CALLER "}},
      {{"recent", "--format", "csv"}, true, {"DOOR ", "CALLER "}},
      {{"report", "--by", "caller", "--color", "never"}, false, {"CALLER "}},
      {{"report", "--by", "caller", "--format", "csv"}, true, {"CALLER "}},
      // The rest show no name of the journal as it is: the doors' names are
      // the statistics', the callers' are taken back to code page 437.
      {{"report", "--days", "1", "--color", "never"}, false, {}},
      {{"report", "--days", "1", "--format", "csv"}, true, {}},
      {{"report", "--by", "day", "--days", "1"}, false, {}},
  };
  for (const Form& form : forms) {
    const Outcome shown = zalto(form.arguments);
    SCOPED_TRACE(shown.out + shown.err);
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(rawControlsIn(shown.out, form.crLfLineEnds), std::vector<std::string>{});
    EXPECT_EQ(rawControlsIn(shown.err, false), std::vector<std::string>{});
    for (const std::string& before : form.shownAfter) expectEachShown(shown.out, before);
  }
}

// At the operator's terminal, where the bytes would act: the terminal
// ends its lines with CR LF, and nothing else of a control reaches it.
TEST_F(HandWrittenJournal, TheTerminalIsShownNoControl) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"recent", "--color", "never", "--no-pager"},
        std::vector<std::string>{"report", "--by", "caller", "--color", "never", "--no-pager"}}) {
    ProgramRun onTerminal = runOf(kTool, arguments);
    onTerminal.terminalRows = 50;
    onTerminal.terminalColumns = 200;
    const Outcome shown = runOnTerminal(onTerminal);
    SCOPED_TRACE(shown.out);
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(rawControlsIn(shown.out, true), std::vector<std::string>{});
    expectEachShown(shown.out, "CALLER ");
  }
}

// JSON is for programs: each text comes back as the journal holds it, and
// not one control goes out raw.
TEST_F(HandWrittenJournal, JsonHoldsTheTextsAsWrittenAndEscaped) {
  const Outcome recent = zalto({"recent", "--format", "json"});
  ASSERT_EQ(recent.status, 0) << recent.err;
  EXPECT_EQ(rawControlsIn(recent.out, false), std::vector<std::string>{}) << recent.out;
  const nlohmann::json parsed = nlohmann::json::parse(recent.out);
  std::vector<std::string> callers;
  for (const auto& launch : parsed["launches"]) {
    callers.push_back(launch["caller"]);
  }
  std::vector<std::string> written;
  for (auto hostile = kHostileTexts.rbegin(); hostile != kHostileTexts.rend(); ++hostile) {
    written.push_back("CALLER " + hostile->text);
  }
  EXPECT_EQ(callers, written);

  const Outcome report = zalto({"report", "--by", "caller", "--format", "json"});
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(rawControlsIn(report.out, false), std::vector<std::string>{}) << report.out;
  EXPECT_EQ(nlohmann::json::parse(report.out)["callers"].size(), kHostileTexts.size());
}

// The page marks the C0 and C1 controls and leaves the bidirectional ones
// out, so no name reorders its cell.
TEST_F(HandWrittenJournal, ThePageHoldsNoControl) {
  const fs::path page = root / "stats.html";
  const Outcome made = zalto({"web", page.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string html = fileBytes(page.string()).value_or("");
  EXPECT_EQ(rawControlsIn(html, false), std::vector<std::string>{});
  EXPECT_NE(html.find("CALLER EVE<"), std::string::npos) << html;
  EXPECT_NE(html.find("DOOR EVE<"), std::string::npos) << html;
  EXPECT_NE(html.find("CALLER \xEF\xBF\xBD]0;owned\xEF\xBF\xBD"), std::string::npos) << html;
}

// A message quotes what a file holds: here the host root of ZALTOM.CFG,
// where the menu is looked for, and the findings of check; and a refusal
// quotes the words it did not take, which a shell may have made of file
// names.
TEST_F(HandWrittenJournal, MessagesShowTheControlsByName) {
  writeSettingsFile(folders, folders.host + "\x1B]0;owned\x07", "3",
                    {"Chess", "Word Hunt", "Trivia"});
  const Outcome shown = zalto({"show"});
  EXPECT_EQ(shown.status, 1) << shown.err;
  EXPECT_EQ(rawControlsIn(shown.err, false), std::vector<std::string>{}) << shown.err;
  EXPECT_NE(shown.err.find("<ESC>]0;owned<BEL>"), std::string::npos) << shown.err;

  // check's findings quote the host root too, in the form the menus use.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"check", "--color", "never"},
        std::vector<std::string>{"check", "--format", "json"}}) {
    const Outcome checked = zalto(arguments);
    EXPECT_EQ(rawControlsIn(checked.out, false), std::vector<std::string>{}) << checked.out;
    EXPECT_NE(checked.out.find("HOST\xE2\x86\x90]0;owned\xE2\x80\xA2"), std::string::npos)
        << checked.out;
  }

  const Outcome refused = zalto({"report", "--sort", "\x1B]0;owned\x07"});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(rawControlsIn(refused.err, false), std::vector<std::string>{}) << refused.err;
  EXPECT_NE(refused.err.find("<ESC>]0;owned<BEL>"), std::string::npos) << refused.err;
}

}  // namespace
