// Which launch lines count: small journals beside the statistics read after
// them, each a run killed, a cut-back that failed, a count that restarted
// or a line nothing can check; and the views' scan that passes over what
// is left out.
#include "common/journalaccounting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Small builders make single journal lines, and a table of cases joins them under a header and
// adds the statistics to judge them by. Each journal goes twice through the code under test:
// accountJournal names what is left out or unprovable, then scanCountedJournal hands on what the
// views count, and both must agree with the case. Since every line carries this same time, a
// verdict can rest only on the order of the lines and their fields.
constexpr const char* kTime = "2026-12-24T10:00:00+01:00";

// A launch line; an empty count makes the line of an earlier build.
std::string launch(int node, int door, const std::string& name, const std::string& count) {
  // The count is passed as text so that a case can give forms such as 1E+07 or -.5 just as they
  // stand in a journal. For an empty count the tab goes too, because a launch line ending in an
  // empty count field is unreadable rather than an earlier build's line.
  std::string line = std::string(kTime) + "\tlaunch\t" + std::to_string(node) + "\t" +
                     std::to_string(door) + "\t" + name + "\tANN LEE";
  if (!count.empty()) line += "\t" + count;
  return line + "\n";
}

// The node and door fields stay empty but keep their tabs, so that the 3 lands in the field for
// the number of doors reset.
std::string reset() { return std::string(kTime) + "\treset\t\t\t3\n"; }

// The location needs four digits on each side of the colon, or the reader takes the line as
// unreadable and the case no longer tests a failed launch.
std::string failed(int node, int door) {
  return std::string(kTime) + "\tfailed\t" + std::to_string(node) + "\t" + std::to_string(door) +
         "\t5\t0001:0006\n";
}

std::string endOf(int node, int door) {
  return std::string(kTime) + "\tend\t" + std::to_string(node) + "\t" + std::to_string(door) +
         "\t60\t0\n";
}

// Records of ZALTO.STA by door number, from door 1.
StoredStatistics statisticsOf(const std::vector<std::pair<std::string, float>>& records) {
  // One blank element goes in first so that a record's place is its door number: of A, B and
  // Chess, Chess lands at 3, the door its launch lines name.
  StoredStatistics stored(1);
  for (const auto& [name, count] : records) stored.push_back(StoredRecord{name, "ANN", "", count});
  return stored;
}

// Holds just the parts of a LeftOutLaunch that the cases state, so that whole lists can be
// compared at once, order included.
struct Left {
  std::size_t line;
  LeftOutCause cause;
  // True with either cause, when a failed line for the same node and door follows the launch with
  // no end between them. A failed line for door 2 after a launch of door 3 leaves it false.
  bool failedCutBack;
  bool operator==(const Left&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Left& left) {
  return out << "line " << left.line
             << (left.cause == LeftOutCause::sameCountNext ? " same" : " above")
             << (left.failedCutBack ? " cut-back" : " kill");
}

using Unprovable = std::vector<std::pair<UnprovableCause, std::size_t>>;

struct Case {
  const char* what;
  std::vector<std::string> lines;  // after the header, line 1: the first is line 2
  // Left empty, the journal is judged without statistics, and a door's latest line then has
  // nothing to be held against.
  std::optional<StoredStatistics> statistics;
  std::vector<Left> leftOut;
  // Journal line numbers, as in leftOut. A reset followed by another before any launch is not
  // listed, even where the count goes on from 5 to 6 across both.
  std::vector<std::size_t> resetsWithoutEffect;
  Unprovable unprovable;  // every cause not named has none
  long long counted;      // launch lines the views take, since the last reset
};

constexpr auto same = LeftOutCause::sameCountNext;
constexpr auto above = LeftOutCause::aboveStatistics;

TEST(JournalAccounting, EachLaunchLineCountedOrLeftOutByTheOneRule) {
  // For a reset, the door's next launch decides: after a 5, a 1 shows that it took effect, while a
  // 6 or another 5 shows that it did not. With no such launch the statistics decide: Chess at 0
  // means it took effect; Chess at 4 after lines with 4 and 5 means it did not, and the line with
  // 5 is left out as above them.
  const std::vector<Case> cases = {
      {"counts that follow on: every line counts",
       {launch(1, 3, "Chess", "5"), launch(2, 3, "Chess", "6"), endOf(1, 3)},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 6}}),
       {},
       {},
       {},
       2},
      {"the same count twice: the first run was killed",
       {launch(1, 3, "Chess", "5"), launch(1, 3, "Chess", "5")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 5}}),
       {{2, same, false}},
       {},
       {},
       1},
      {"above the statistics' count: the latest run was killed",
       {launch(1, 3, "Chess", "5"), launch(1, 3, "Chess", "6")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 5}}),
       {{3, above, false}},
       {},
       {},
       1},
      {"below the statistics' count: a launch counted after the journal was read stays",
       {launch(1, 3, "Chess", "5")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 6}}),
       {},
       {},
       {},
       1},
      {"a failed cut-back: the failed line of zalto launch follows on the node",
       {launch(1, 3, "Chess", "5"), launch(2, 1, "A", "1"), failed(1, 3),
        launch(2, 3, "Chess", "5")},
       statisticsOf({{"A", 1}, {"B", 0}, {"Chess", 5}}),
       {{2, same, true}},
       {},
       {},
       2},
      {"a failed cut-back that is the door's latest line",
       {launch(1, 3, "Chess", "5"), failed(1, 3)},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 4}}),
       {{2, above, true}},
       {},
       {},
       0},
      {"a failed line of another door, or after an end, tells of no cut-back",
       {launch(1, 3, "Chess", "5"), failed(1, 2), launch(1, 3, "Chess", "5"), endOf(1, 3),
        failed(1, 3)},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 4}}),
       {{2, same, false}, {4, above, false}},
       {},
       {},
       0},
      {"a rename restarts the count: the old name's latest line is counted, unprovable",
       {launch(1, 3, "Chess", "5"), launch(1, 3, "Checkers", "1"), launch(1, 3, "Checkers", "1")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Checkers", 1}}),
       {{3, same, false}},
       {},
       {{UnprovableCause::nameNotHeld, 1}},
       2},
      {"a name given back restarts from 1: its earlier line is not taken for a kill",
       {launch(1, 3, "Chess", "1"), launch(1, 3, "Checkers", "1"), launch(1, 3, "Chess", "1")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 1}}),
       {},
       {},
       {{UnprovableCause::nameNotHeld, 2}},
       3},
      {"an insertion: the door moved on restarts, the new one at its place starts afresh",
       {launch(1, 3, "Chess", "7"), launch(1, 3, "Trivia", "1"), launch(1, 4, "Chess", "1")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Trivia", 1}, {"Chess", 1}}),
       {},
       {},
       {{UnprovableCause::nameNotHeld, 1}},
       3},
      {"a restored ZALTO.STA: a lower count in the next line restarted, lost nothing",
       {launch(1, 3, "Chess", "5"), launch(1, 3, "Chess", "6"), launch(1, 3, "Chess", "3")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 3}}),
       {},
       {},
       {},
       3},
      {"one name at two numbers is two doors",
       {launch(1, 3, "Chess", "5"), launch(1, 2, "Chess", "5")},
       statisticsOf({{"A", 0}, {"Chess", 5}, {"Chess", 5}}),
       {},
       {},
       {},
       2},
      {"counts with an exponent prove nothing, even the same twice",
       {launch(1, 3, "Chess", "1E+07"), launch(1, 3, "Chess", "1E+07"), launch(1, 2, "B", "-.5")},
       statisticsOf({{"A", 0}, {"B", -2}, {"Chess", 1e7F}}),
       {},
       {},
       {{UnprovableCause::exponentCount, 3}},
       3},
      {"a whole count that grew into an exponent counted",
       {launch(1, 3, "Chess", "9999999"), launch(1, 3, "Chess", "1E+07")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 1e7F}}),
       {},
       {},
       {{UnprovableCause::exponentCount, 1}},
       2},
      {"lines of an earlier build, and the line before one",
       {launch(1, 3, "Chess", ""), launch(1, 3, "Chess", ""), launch(1, 2, "B", "4"),
        launch(1, 2, "B", "")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 0}}),
       {},
       {},
       {{UnprovableCause::noCount, 4}},
       4},
      {"a reset that took effect: the latest line before it is unprovable",
       {launch(1, 3, "Chess", "5"), launch(1, 2, "B", "2"), reset(), launch(1, 3, "Chess", "1"),
        launch(1, 3, "Chess", "2")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 2}}),
       {},
       {},
       {{UnprovableCause::beforeReset, 2}},
       2},
      {"a reset that did not take effect: the counts go on",
       {launch(1, 3, "Chess", "5"), launch(1, 1, "A", "1"), reset(), launch(1, 2, "B", "1"),
        launch(1, 3, "Chess", "6"), launch(1, 1, "A", "2")},
       statisticsOf({{"A", 2}, {"B", 1}, {"Chess", 6}}),
       {},
       {4},
       {},
       5},
      {"a reset that did not take effect after a killed run's line",
       {launch(1, 3, "Chess", "5"), reset(), launch(1, 3, "Chess", "5")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 5}}),
       {{2, same, false}},
       {3},
       {},
       1},
      {"the same count after a reset that took effect is no kill",
       {launch(1, 3, "Chess", "1"), reset(), launch(1, 3, "Chess", "1")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 1}}),
       {},
       {},
       {{UnprovableCause::beforeReset, 1}},
       1},
      {"a reset no launch after it decides, which the statistics show took effect",
       {launch(1, 3, "Chess", "5"), reset(), launch(1, 2, "B", "1")},
       statisticsOf({{"A", 0}, {"B", 1}, {"Chess", 0}}),
       {},
       {},
       {{UnprovableCause::beforeReset, 1}},
       1},
      {"a reset no launch after it decides, which the statistics show did not take effect",
       {launch(1, 3, "Chess", "4"), launch(1, 3, "Chess", "5"), reset(), launch(1, 2, "B", "1")},
       statisticsOf({{"A", 0}, {"B", 1}, {"Chess", 4}}),
       {{3, above, false}},
       {4},
       {},
       2},
      {"a reset followed by another before any launch",
       {launch(1, 3, "Chess", "5"), reset(), reset(), launch(1, 3, "Chess", "6")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 6}}),
       {},
       {},
       {{UnprovableCause::beforeReset, 1}},
       1},
      {"without the statistics no latest line is left out",
       {launch(1, 3, "Chess", "5"), launch(1, 3, "Chess", "5"), launch(1, 3, "Chess", "6")},
       std::nullopt,
       {{2, same, false}},
       {},
       {{UnprovableCause::noStatistics, 1}},
       2},
      {"a torn fragment before the torn note is no launch",
       {launch(1, 3, "Chess", "5"),
        std::string(kTime) +
            "\tlaunch\t2\t3\tChess\tJOHN Q CAL\n#torn\tthe line above was cut short\n",
        launch(1, 3, "Chess", "6")},
       statisticsOf({{"A", 0}, {"B", 0}, {"Chess", 6}}),
       {},
       {},
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string journal = "#zalto-journal\t2\n";
    for (const std::string& line : c.lines) journal += line;
    const StoredStatistics* statistics = c.statistics ? &*c.statistics : nullptr;
    const JournalAccounting accounting = accountJournal(journal, statistics);
    std::vector<Left> leftOut;
    for (const LeftOutLaunch& left : accounting.leftOut) {
      leftOut.push_back(Left{left.line, left.cause, left.failedCutBack});
    }
    EXPECT_EQ(leftOut, c.leftOut);
    EXPECT_EQ(accounting.resetsWithoutEffect, c.resetsWithoutEffect);
    // Every cause is checked, not just those the case names, so a line put under an unexpected
    // cause fails the test. The enum's value is the index into the array.
    for (std::size_t cause = 0; cause < kUnprovableCauses; ++cause) {
      std::size_t expected = 0;
      for (const auto& [named, count] : c.unprovable) {
        if (static_cast<std::size_t>(named) == cause) expected = count;
      }
      EXPECT_EQ(accounting.unprovable[cause].count, expected) << "cause " << cause;
    }
    // An unreadable line would drop out of the accounting, and a mistyped case could then pass for
    // the wrong reason.
    EXPECT_TRUE(accounting.scan.unreadLines.empty());
    long long counted = 0;
    // This second pass gets the same statistics, as the verdict on a door's latest line depends on
    // them.
    scanCountedJournal(journal, statistics, [&counted](const JournalEventView& event, std::size_t) {
      // Starting again at a reset works only because resets without effect are not handed on. In
      // the case with counts 5, 1, reset, 1, 6, 2 the total must be 5; a reset handed on there
      // would leave 3.
      if (event.event == JournalEvent::reset) counted = 0;
      if (event.event == JournalEvent::launch) ++counted;
    });
    EXPECT_EQ(counted, c.counted);
  }
}

// Thousands of lines of an earlier build: counted, the first few named.
TEST(JournalAccounting, UnprovableLinesAreCountedAndTheFirstNamed) {
  std::string journal = "#zalto-journal\t1\n";
  // Nodes run from 1 to 4 and doors from 1 to 7 under one name, so each door gets hundreds of
  // lines that differ at most in their node.
  for (int k = 0; k < 3000; ++k) journal += launch(1 + k % 4, 1 + k % 7, "Door", "");
  const JournalAccounting accounting = accountJournal(journal, nullptr);
  const UnprovableLines& lines =
      accounting.unprovable[static_cast<std::size_t>(UnprovableCause::noCount)];
  // All 3000 fall under the missing count, the latest line of each door too, although there are no
  // statistics either: the missing count goes first.
  EXPECT_EQ(lines.count, 3000u);
  EXPECT_EQ(lines.firstLines, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
  // Two empty counts in a row are not the same count twice, so none of these lines is taken for a
  // killed run.
  EXPECT_TRUE(accounting.leftOut.empty());
}

}  // namespace
