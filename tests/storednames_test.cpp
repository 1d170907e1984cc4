// Last callers stored in ZALTO.STA that hold display codes or control
// bytes: no launch writes one, the launches keep one as it stands, and
// zalto check names each that the next launch's menus show, in the table
// and the JSON alike, without a raw control byte of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/statistics.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/findings.h"
#include "tool/check/menus.h"

namespace fs = std::filesystem;

namespace {

// What every finding on a stored caller begins with.
const std::string kStoredCallerMark = "the last caller stored in ZALTO.STA";

// The raw control bytes in an output, each as "1Bh at 40": C0 but LF, and
// DEL. Read byte by byte, apart from the code under test.
std::vector<std::string> rawControlsIn(const std::string& output) {
  std::vector<std::string> found;
  for (std::size_t k = 0; k < output.size(); ++k) {
    const auto byte = static_cast<unsigned char>(output[k]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      found.push_back(std::to_string(byte) + " at " + std::to_string(k));
    }
  }
  return found;
}

// --- What check says of each stored caller ---------------------------------------

struct StoredCallerCase {
  const char* what;
  std::string caller;
  // Pieces the one finding holds, in order; none when no finding is due.
  std::vector<std::string> said;
};

// The findings on stored callers that checkMenuRows makes of one record
// of door 1, kept under its configured name.
std::vector<Finding> storedCallerFindings(const std::string& caller) {
  const Settings settings = settingsOfDoors({"Chess"});
  const StoredStatistics stored = {StoredRecord{}, StoredRecord{"Chess", caller, "01-01-2027", 3}};
  std::vector<Finding> findings;
  checkMenuRows(settings, stored, findings);
  std::vector<Finding> onCallers;
  for (const Finding& finding : findings) {
    if (finding.text.find(kStoredCallerMark) != std::string::npos) onCallers.push_back(finding);
  }
  return onCallers;
}

TEST(StoredCaller, EachCodeAndControlIsNamedWithWhatTheCallerSees) {
  const std::vector<StoredCallerCase> cases = {
      {"the clear",
       "@CLS@",
       {"\"@CLS@\"", "display code @CLS@", "@CLS@ clears the caller's screen", "cell shows \"\"",
        "5 columns left"}},
      {"a colour code in lower case",
       "@1e@ANN",
       {"display code @1e@", "foreground e on background 1", "cell shows \"ANN\"",
        "4 columns left"}},
      {"codes in a caller longer than the column, which they bring back to it",
       "@0C@ALEXANDRA PETROVA",
       {"display code @0C@", "cell shows \"ALEXANDRA PETROVA\""}},
      {"ESC [2J", "\x1B[2J", {"\"<ESC>[2J\"", "ESC (1Bh)", "<ESC>[2J clears the caller's screen"}},
      {"a colour command", "\x1B[31mRED", {"<ESC>[31m changes the colours"}},
      // A CR stays in a line only after a LF.
      {"LF, CR and BEL",
       "A\n\rB\x07",
       {"\"A<LF><CR>B<BEL>\"", "LF (0Ah), CR (0Dh) and BEL (07h)", "a terminal acts on"}},
      {"an OSC and DEL", "\x1B]0;owned\x07\x7F", {"<ESC>]0;owned<BEL><DEL>", "DEL (7Fh)"}},
      {"an @ that begins no code", "ANN@HOME @0G@ @CLS", {}},
      {"a plain caller", "ALICE SMITH", {}},
  };
  for (const StoredCallerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Finding> findings = storedCallerFindings(c.caller);
    if (c.said.empty()) {
      EXPECT_EQ(findings.size(), 0u) << findings.front().text;
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    const Finding& finding = findings.front();
    EXPECT_EQ(finding.severity, Severity::warning);
    EXPECT_EQ(finding.subject, "door 1");
    EXPECT_EQ(finding.failure, 0);
    EXPECT_NE(finding.advice.find("Launch door 1 once"), std::string::npos) << finding.advice;
    EXPECT_EQ(rawControlsIn(finding.text), std::vector<std::string>{}) << finding.text;
    std::size_t at = 0;
    for (const std::string& piece : c.said) {
      at = finding.text.find(piece, at);
      ASSERT_NE(at, std::string::npos) << piece << " in: " << finding.text;
    }
  }
  // Codes that bring a long caller back to the column's width move no bar.
  EXPECT_EQ(storedCallerFindings("@0C@ALEXANDRA PETROVA").front().text.find("stand"),
            std::string::npos);
}

// A caller with both is named for each, apart.
TEST(StoredCaller, CodesAndControlsAreTwoFindings) {
  const std::vector<Finding> findings = storedCallerFindings("@CLS@\x1B[2J");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_NE(findings[0].text.find("display code @CLS@"), std::string::npos) << findings[0].text;
  EXPECT_NE(findings[1].text.find("control byte ESC"), std::string::npos) << findings[1].text;
}

// --- On a board ZAINITM made -----------------------------------------------------

// A stored record's four lines in ZALTO.STA.
constexpr std::size_t kRecordLines = 4;

// Doors 1 to 3 with a stored caller the host acts on, door 4 with a plain
// one, door 5 stored under a name it no longer has, so that the next
// launch starts it afresh and its caller reaches no menu.
const std::vector<std::string> kDoors = {"Chess", "Word Hunt", "Trivia", "Poker", "Dungeon"};
const std::vector<std::string> kStoredCallers = {"@CLS@", "\x1B[2J", "@0C@EVE", "ANN@HOME",
                                                 "\x1B[2JOLD"};
const std::vector<std::string> kNamedDoors = {"door 1", "door 2", "door 3"};

class StoredCallers : public ::testing::Test {
 public:
  void SetUp() override {
    folders = layOutBoard({.prefix = "sn", .doors = kDoors, .callers = {"ALICE SMITH"}});
    root = folders.root;
    std::vector<std::string> lines = linesOf(fileBytes(statisticsPath()).value_or(""));
    ASSERT_EQ(lines.size(), kDoors.size() * kRecordLines);
    for (std::size_t k = 0; k < kStoredCallers.size(); ++k) {
      lines[k * kRecordLines + 1] = kStoredCallers[k];
      // Counted as a launch writes counts, so that a kept record goes
      // back as it was read.
      lines[k * kRecordLines + 3] = " 3 ";
    }
    lines[(kDoors.size() - 1) * kRecordLines] = "Old Dungeon";
    writeFile(statisticsPath(), crLfLines(lines));
  }

  void TearDown() override { removeBoard(folders); }

  std::string statisticsPath() const { return (root / "ZALTO.STA").string(); }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments) const {
    ProgramRun made = programRun(commandLine(program, arguments), root.string());
    made.removed = {"NO_COLOR"};
    return runProgram(made);
  }

  // The doors of the findings on stored callers in the table, each line
  // checked to be a warning.
  std::vector<std::string> doorsNamedInTable() const {
    const Outcome checked = run(kTool, {"check", "--color", "never"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(rawControlsIn(checked.out + checked.err), std::vector<std::string>{}) << checked.out;
    std::vector<std::string> doors;
    std::size_t start = 0;
    for (std::size_t end = checked.out.find('\n'); end != std::string::npos;
         start = end + 1, end = checked.out.find('\n', start)) {
      const std::string line = checked.out.substr(start, end - start);
      const std::size_t mark = line.find(kStoredCallerMark);
      if (mark == std::string::npos) continue;
      EXPECT_EQ(line.rfind("warning door ", 0), 0u) << line;
      doors.push_back(line.substr(std::string("warning ").size(),
                                  line.find(':') - std::string("warning ").size()));
    }
    return doors;
  }

  HostFolders folders;
  fs::path root;
};

// The three that reach the menus, and not the plain caller or the one of
// the door about to start afresh.
TEST_F(StoredCallers, CheckNamesEachCallerTheMenusWillShowAndNoOther) {
  EXPECT_EQ(doorsNamedInTable(), kNamedDoors);
  const Outcome table = run(kTool, {"check", "--color", "never"});
  for (const char* absent : {"ANN@HOME", "<ESC>[2JOLD"}) {
    EXPECT_EQ(table.out.find(absent), std::string::npos) << absent << " in:\n" << table.out;
  }
  EXPECT_NE(table.out.find("0 problems"), std::string::npos) << table.out;

  const Outcome json = run(kTool, {"check", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(rawControlsIn(json.out), std::vector<std::string>{}) << json.out;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["problems"], 0);
  std::vector<std::string> doors;
  for (const nlohmann::json& finding : parsed["findings"]) {
    const std::string text = finding["text"];
    if (text.find(kStoredCallerMark) == std::string::npos) continue;
    doors.push_back(finding["subject"]);
    EXPECT_EQ(finding["severity"], "warning");
    EXPECT_TRUE(finding["failure"].is_null());
    // The same finding as the table's line.
    const std::string line = finding["subject"].get<std::string>() + ": " + text + ". " +
                             finding["advice"].get<std::string>();
    EXPECT_NE(table.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(doors, kNamedDoors);
}

// The user cell of a menu row as the recorder writes it: after the name's
// closing colour code, filled with blanks to the column, then its bar.
std::string userCell(const std::string& caller) {
  return "@0B@" + caller + std::string(17 - caller.size(), ' ') + " @0F@\xB3";
}

// A launch keeps the stored callers of the other doors byte for byte, in
// the statistics and in both menus; a launch of one of them puts its own
// caller there, and check names that door no more.
TEST_F(StoredCallers, ALaunchKeepsTheOtherDoorsCallersAndReplacesItsOwn) {
  const std::vector<std::string> before = linesOf(fileBytes(statisticsPath()).value_or(""));
  const std::string firstThree = crLfLines({before.begin(), before.begin() + 3 * kRecordLines});
  ASSERT_EQ(run(kRecorder, {"01", "4"}).status, 0);
  EXPECT_EQ(fileBytes(statisticsPath()).value_or("").substr(0, firstThree.size()), firstThree);
  for (const char* menu : {"DOORS.BBS", "DOORS.RIP"}) {
    SCOPED_TRACE(menu);
    const std::string bytes = fileBytes(folders.display + "/" + menu).value_or("");
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NE(bytes.find(userCell(kStoredCallers[k])), std::string::npos) << kStoredCallers[k];
    }
    EXPECT_NE(bytes.find(userCell("ALICE SMITH")), std::string::npos);
    EXPECT_EQ(bytes.find("\x1B[2JOLD"), std::string::npos);
  }
  EXPECT_EQ(doorsNamedInTable(), kNamedDoors);

  ASSERT_EQ(run(kRecorder, {"01", "1"}).status, 0);
  EXPECT_EQ(linesOf(fileBytes(statisticsPath()).value_or(""))[1], "ALICE SMITH");
  EXPECT_EQ(doorsNamedInTable(), (std::vector<std::string>{"door 2", "door 3"}));
}

}  // namespace
