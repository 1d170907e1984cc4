// zalto report on boards the real programs made: the stored statistics as
// JSON, CSV and the terminal's table, sorted and cut, and the journal's
// launches by caller, by door and by day, counted in windows of days by
// the tool's own parts on a platform whose date is fixed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux_platform.h"
#include "tests/tool/tool_board.h"
#include "tool/commandline.h"
#include "tool/report/textbar.h"
#include "tool/subcommands.h"

namespace fs = std::filesystem;

namespace {

// --- zalto report ---------------------------------------------------------------

// Journal lines written by hand, at the times a test chooses.
std::string journalLaunch(const std::string& time, int node, int door, const std::string& name,
                          const std::string& caller) {
  return time + "\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" + name +
         "\t" + caller + "\n";
}

std::string journalEnd(int node, int door, long long seconds) {
  return "2026-12-24T23:00:00+01:00\tend\t" + std::to_string(node) + "\t" + std::to_string(door) +
         "\t" + std::to_string(seconds) + "\t0\n";
}

void appendJournal(const fs::path& root, const std::string& lines) {
  std::ofstream out(root / "ZALTO.LOG", std::ios::binary | std::ios::app);
  out << lines;
}

nlohmann::json reportJson(const ToolTree& tree, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"report", "--format", "json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const Outcome reported = tree.zalto(arguments);
  EXPECT_EQ(reported.status, 0) << testing::PrintToString(options) << reported.err;
  EXPECT_EQ(reported.err, "") << testing::PrintToString(options);
  return nlohmann::json::parse(reported.out);
}

// Each door's launches, in the order of the report.
std::vector<std::pair<int, int>> doorLaunches(const nlohmann::json& report) {
  std::vector<std::pair<int, int>> launches;
  for (const auto& door : report["doors"]) launches.emplace_back(door["door"], door["launches"]);
  return launches;
}

class Report : public ToolTree {
 protected:
  void SetUp() override {
    ToolTree::SetUp();
    writeFile(root / "ZALTO.STA",
              statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                  statisticsRecord("Word, \"Hunt\"", "BOB", "12-31-1994", " 12 ") +
                  statisticsRecord("Caf\x82 \xB3 Bar", "CY \x81", "not a date", "0000") +
                  statisticsRecord(" Big", "DI", "01-02-1996", " 1.677722E+07 "));
  }
};

TEST_F(Report, JsonParsesBackToTheStoredStatistics) {
  const Outcome reported = zalto({"report", "--format", "json"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const nlohmann::json report = nlohmann::json::parse(reported.out);
  // The journal ZAINITM began holds its reset and no launch yet: callers
  // are known to be none, time in the doors is unknown. A door never
  // launched has no caller and no date, whatever its record holds.
  const nlohmann::json expected = nlohmann::json::parse(R"({"doors": [
    {"door": 1, "name": "Chess", "launches": 5, "last_caller": "ANN LEE",
     "last_date": "03-30-1995", "last_date_iso": "1995-03-30",
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 2, "name": "Word, \"Hunt\"", "launches": 12, "last_caller": "BOB",
     "last_date": "12-31-1994", "last_date_iso": "1994-12-31",
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 3, "name": "Café │ Bar", "launches": 0, "last_caller": null,
     "last_date": null, "last_date_iso": null,
     "seconds_total": null, "seconds_longest": null, "callers": 0},
    {"door": 4, "name": " Big", "launches": 16777220, "last_caller": "DI",
     "last_date": "01-02-1996", "last_date_iso": "1996-01-02",
     "seconds_total": null, "seconds_longest": null, "callers": 0}]})");
  EXPECT_EQ(report["doors"], expected["doors"]);
  // Counts are integers, not numbers with a fraction.
  EXPECT_TRUE(report["doors"][3]["launches"].is_number_integer());
  EXPECT_EQ(report["source"], "statistics");
  EXPECT_EQ(report["total_launches"], 16777237);
  EXPECT_TRUE(report["first_day"].is_null());
  EXPECT_TRUE(report["last_day"].is_null());
  const std::vector<std::string> journal = outputLines(bytesOf(root / "ZALTO.LOG"));
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(report["since"], journal[1].substr(0, journal[1].find('\t')));

  // Without a journal, nothing of it is known.
  fs::remove(root / "ZALTO.LOG");
  const nlohmann::json without = nlohmann::json::parse(zalto({"report", "--format", "json"}).out);
  EXPECT_TRUE(without["since"].is_null());
  for (const auto& door : without["doors"]) {
    EXPECT_TRUE(door["seconds_total"].is_null());
    EXPECT_TRUE(door["callers"].is_null());
  }
}

TEST_F(Report, CsvParsesBackToTheSameRows) {
  const Outcome reported = zalto({"report", "--format", "csv"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::vector<std::string>> expected = {
      {"door", "name", "launches", "last_caller", "last_date", "last_date_iso"},
      {"1", "Chess", "5", "ANN LEE", "03-30-1995", "1995-03-30"},
      {"2", "Word, \"Hunt\"", "12", "BOB", "12-31-1994", "1994-12-31"},
      {"3", "Café │ Bar", "0", "CY ü", "not a date", ""},
      {"4", " Big", "16777220", "DI", "01-02-1996", "1996-01-02"},
  };
  EXPECT_EQ(csvRecords(reported.out), expected) << reported.out;
}

// Names and callers that a spreadsheet would run as formulas are texts in
// the CSV, marked by a leading quote; the JSON and the table keep them as
// they are, and a count stays a number, a negative one too.
TEST_F(Report, CsvCellsThatLookLikeFormulasAreTexts) {
  writeFile(root / "ZALTO.STA", statisticsRecord("=HYPERLINK(\"http://x/\",\"Chess\")",
                                                 "+1+CMD|' /C CALC'!A0", "=1+1", " -3 ") +
                                    statisticsRecord("-2+3", "@SUM(A1)", "03-30-1995", " 2 ") +
                                    statisticsRecord("\tTabbed", "ANN", "03-30-1995", " 1 ") +
                                    statisticsRecord("A=B", " =C", "03-30-1995", " 1 "));
  const Outcome reported = zalto({"report", "--format", "csv"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::vector<std::string>> expected = {
      {"door", "name", "launches", "last_caller", "last_date", "last_date_iso"},
      {"1", "'=HYPERLINK(\"http://x/\",\"Chess\")", "-3", "'+1+CMD|' /C CALC'!A0", "'=1+1", ""},
      {"2", "'-2+3", "2", "'@SUM(A1)", "03-30-1995", "1995-03-30"},
      // Control bytes are code page 437 glyphs in UTF-8: a TAB never starts a cell.
      {"3", "○Tabbed", "1", "ANN", "03-30-1995", "1995-03-30"},
      {"4", "A=B", "1", " =C", "03-30-1995", "1995-03-30"},
  };
  EXPECT_EQ(csvRecords(reported.out), expected) << reported.out;
  const nlohmann::json json = nlohmann::json::parse(zalto({"report", "--format", "json"}).out);
  EXPECT_EQ(json["doors"][0]["name"], "=HYPERLINK(\"http://x/\",\"Chess\")");
  EXPECT_EQ(json["doors"][0]["last_caller"], "+1+CMD|' /C CALC'!A0");
  EXPECT_EQ(json["doors"][0]["launches"], -3);
  EXPECT_NE(zalto({"report"}).out.find("   1  =HYPERLINK("), std::string::npos);
}

TEST_F(Report, TableForTheTerminal) {
  fs::remove(root / "ZALTO.LOG");
  const Outcome reported = zalto({"report"}, {"LC_ALL=C"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  // A door never launched shows no caller and no date; the bars are of
  // "#" where the locale is no UTF-8, the longest for the most launches.
  EXPECT_EQ(
      reported.out,
      "Launches counted in ZALTO.STA\n"
      "Door  Name          Launches  Last caller  Date         Share\n"
      "   1  Chess                5  ANN LEE      03-30-1995    0.0%  #\n"
      "   2  Word, \"Hunt\"        12  BOB          12-31-1994    0.0%  #\n"
      "   3  Café │ Bar           0                             0.0%\n"
      "   4   Big          16777220  DI           01-02-1996  100.0%  ####################\n");
  // Bold headings only when colours are asked for; --color always beats NO_COLOR.
  const std::string heading = "Launches counted in ZALTO.STA\n\x1B[1mDoor";
  EXPECT_TRUE(zalto({"report", "--color", "always"}, {"LC_ALL=C"}).out.starts_with(heading));
  EXPECT_EQ(zalto({"report"}, {"NO_COLOR=1", "LC_ALL=C"}).out, reported.out);
  EXPECT_TRUE(
      zalto({"report", "--color", "always"}, {"NO_COLOR=1", "LC_ALL=C"}).out.starts_with(heading));
  // An empty NO_COLOR asks for nothing: the colours stay.
  EXPECT_TRUE(
      zalto({"report", "--color", "always"}, {"NO_COLOR=", "LC_ALL=C"}).out.starts_with(heading));
}

// The doors' Date column as stored unless ISO is asked for; a text that is
// no date stays as it is in either form, and CSV keeps both columns.
TEST_F(Report, TheDoorsDatesInEitherForm) {
  fs::remove(root / "ZALTO.LOG");
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN", "03-30-1995", " 5 ") +
                                    statisticsRecord("Odd", "BOB", "13-45-1995", " 2 ") +
                                    statisticsRecord("Never", "DI", "01-02-1996", " 0 "));
  const std::string head =
      "Launches counted in ZALTO.STA\n"
      "Door  Name   Launches  Last caller  Date        Share\n";
  const std::string stored = head +
                             "   1  Chess         5  ANN          03-30-1995  71.4%  "
                             "####################\n"
                             "   2  Odd           2  BOB          13-45-1995  28.6%  ########\n"
                             "   3  Never         0                            0.0%\n";
  const std::string iso = head +
                          "   1  Chess         5  ANN          1995-03-30  71.4%  "
                          "####################\n"
                          "   2  Odd           2  BOB          13-45-1995  28.6%  ########\n"
                          "   3  Never         0                            0.0%\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"report"}, stored},
      {{"report", "--date-format", "us"}, stored},
      {{"report", "--date-format", "ISO"}, iso},
  };
  for (const auto& [arguments, table] : cases) {
    const Outcome reported = zalto(arguments, {"LC_ALL=C"});
    EXPECT_EQ(reported.status, 0) << reported.err;
    EXPECT_EQ(reported.out, table) << testing::PrintToString(arguments);
  }
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out,
            "door,name,launches,last_caller,last_date,last_date_iso\r\n"
            "1,Chess,5,ANN,03-30-1995,1995-03-30\r\n"
            "2,Odd,2,BOB,13-45-1995,\r\n"
            "3,Never,0,DI,01-02-1996,1996-01-02\r\n");
}

TEST_F(Report, SortedAndCut) {
  struct Case {
    std::vector<std::string> options;
    std::vector<int> doors;
  };
  const std::vector<Case> cases = {
      {{}, {1, 2, 3, 4}},
      {{"--sort", "door", "--top", "2"}, {1, 2}},
      {{"--sort", "launches"}, {4, 2, 1, 3}},
      {{"--sort", "LAUNCHES", "--top", "1"}, {4}},
      {{"--sort", "name"}, {4, 3, 1, 2}},  // the leading blank sorts first
      {{"--sort", "date"}, {4, 1, 2, 3}},  // latest first, no date last
      {{"--top", "9"}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"report", "--format", "json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome reported = zalto(arguments);
    ASSERT_EQ(reported.status, 0) << reported.err;
    const nlohmann::json report = nlohmann::json::parse(reported.out);
    std::vector<int> doors;
    for (const auto& door : report["doors"]) {
      doors.push_back(door["door"]);
    }
    EXPECT_EQ(doors, c.doors) << testing::PrintToString(c.options);
  }
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"report", "--sort", "caller"},
        {"report", "--top", "0"},
        {"report", "--format", "xml"}}) {
    const Outcome refused = zalto(wrong);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(wrong);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
  }
}

// The CSV of the statistics has the columns it always had, whatever the
// journal holds: a report read by a script yesterday reads the same today.
TEST_F(Report, CsvOfTheStatisticsKeepsItsShape) {
  const std::string golden =
      "door,name,launches,last_caller,last_date,last_date_iso\r\n"
      "1,Chess,5,ANN LEE,03-30-1995,1995-03-30\r\n"
      "2,\"Word, \"\"Hunt\"\"\",12,BOB,12-31-1994,1994-12-31\r\n"
      "3,Café │ Bar,0,CY ü,not a date,\r\n"
      "4,\" Big\",16777220,DI,01-02-1996,1996-01-02\r\n";
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
  appendJournal(root, journalLaunch("2026-12-24T16:07:35+01:00", 1, 1, "Chess", "ANN LEE") +
                          journalEnd(1, 1, 754));
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
  fs::remove(root / "ZALTO.LOG");
  EXPECT_EQ(zalto({"report", "--format", "csv"}).out, golden);
}

// Doors left out take their launches out of the total and the shares.
TEST_F(Report, ExcludedDoorsLeaveTheSharesOfTheRest) {
  const Outcome reported = zalto({"report", "--exclude", "4"}, {"LC_ALL=C"});
  ASSERT_EQ(reported.status, 0) << reported.err;
  const std::vector<std::string> table = outputLines(reported.out);
  ASSERT_EQ(table.size(), 5u) << reported.out;
  EXPECT_TRUE(table[2].ends_with("  29.4%  ########")) << table[2];
  EXPECT_TRUE(table[3].ends_with("  70.6%  ####################")) << table[3];
  EXPECT_TRUE(table[4].ends_with("   0.0%")) << table[4];
  const nlohmann::json json = reportJson(*this, {"--exclude", "4,1", "--sort", "launches"});
  EXPECT_EQ(json["total_launches"], 12);
  EXPECT_EQ(doorLaunches(json), (std::vector<std::pair<int, int>>{{2, 12}, {3, 0}}));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--door", "2"})),
            (std::vector<std::pair<int, int>>{{2, 12}}));
}

// A door never launched keeps whatever its record holds from before, but
// that is no caller and no date of a launch: blank, null, and last by date.
TEST_F(Report, DoorsNeverLaunchedAreToldApart) {
  writeFile(root / "ZALTO.STA", statisticsRecord("Chess", "ANN LEE", "03-30-1995", " 5 ") +
                                    statisticsRecord("Word Hunt", "SYSOP", "12-31-1999", " 0 ") +
                                    statisticsRecord("Trivia", "BOB", "01-02-1996", " 1 "));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--sort", "date"})),
            (std::vector<std::pair<int, int>>{{3, 1}, {1, 5}, {2, 0}}));
  EXPECT_EQ(doorLaunches(reportJson(*this, {"--hide-unplayed"})),
            (std::vector<std::pair<int, int>>{{1, 5}, {3, 1}}));
  const nlohmann::json unplayed = reportJson(*this, {})["doors"][1];
  EXPECT_TRUE(unplayed["last_caller"].is_null());
  EXPECT_TRUE(unplayed["last_date"].is_null());
  EXPECT_TRUE(unplayed["last_date_iso"].is_null());
  const std::vector<std::string> table = outputLines(zalto({"report"}, {"LC_ALL=C"}).out);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[3].find("   2  Word Hunt         0   "), 0u) << table[3];
  EXPECT_EQ(table[3].find("SYSOP"), std::string::npos) << table[3];
  EXPECT_EQ(table[3].find("12-31-1999"), std::string::npos) << table[3];
}

// Block characters where the locale's characters are UTF-8, by the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty; "#" elsewhere.
TEST_F(Report, BarsFollowTheLocale) {
  fs::remove(root / "ZALTO.LOG");
  const std::string blocks = "  100.0%  ████████████████████\n";
  const std::string hashes = "  100.0%  ####################\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"LC_ALL=C.UTF-8"}, blocks},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=en_US.utf8"}, blocks},
      {{"LC_ALL=", "LC_CTYPE=de_DE.UTF-8", "LANG=C"}, blocks},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, hashes},
      {{"LC_ALL=", "LC_CTYPE=", "LANG="}, hashes},
      {{"LC_ALL=en_US.ISO-8859-1"}, hashes},
  };
  for (const auto& [environment, bar] : cases) {
    const Outcome reported = zalto({"report"}, environment);
    EXPECT_TRUE(reported.out.ends_with(bar)) << testing::PrintToString(environment) << reported.out;
  }
}

TEST(TextBars, InEighthsOfACellOrWholeCells) {
  struct Case {
    double share;
    bool blocks;
    std::string bar;
  };
  const std::vector<Case> cases = {
      {0.5, false, "#####"},    {0.5, true, "█████"},       {0.025, true, "▎"}, {0.001, true, "▏"},
      {0.001, false, "#"},      {0.96, true, "█████████▋"}, {0, true, ""},      {-1, false, ""},
      {2, false, "##########"}, {std::nan(""), true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(barText(c.share, 10, c.blocks), c.bar) << c.share << " " << c.blocks;
  }
}

TEST_F(Report, WithoutStatisticsSaysWhatToDo) {
  fs::remove(root / "ZALTO.STA");
  const Outcome reported = zalto({"report"});
  EXPECT_EQ(reported.status, 1);
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err,
            "zalto: ZALTO.STA: not found (failure 53, File not found): run ZAINITM first\n");
}

// --- zalto report from the journal ------------------------------------------------

// Launches through ZALTOM and through zalto launch, on both nodes: ALICE
// SMITH on node 1 plays doors 1, 1 and 3, BOB JONES on node 2 doors 2 and
// 1; the two launches by zalto launch end after a second in the door.
TEST_F(Journal, ReportByCallerAndByDoorFromRealLaunches) {
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("02", "2").status, 0);
  ASSERT_EQ(launchDoor("1", "3", "sleep 1").status, 0);
  ASSERT_EQ(launchDoor("2", "1", "sleep 1").status, 0);

  const nlohmann::json byCaller = reportJson(*this, {"--by", "caller"});
  EXPECT_EQ(byCaller["source"], "journal");
  EXPECT_EQ(byCaller["total_launches"], 5);
  const nlohmann::json& callers = byCaller["callers"];
  ASSERT_EQ(callers.size(), 2u) << callers.dump();
  EXPECT_EQ(callers[0]["caller"], "ALICE SMITH");
  EXPECT_EQ(callers[0]["launches"], 3);
  EXPECT_EQ(callers[0]["doors"], 2);
  EXPECT_EQ(callers[1]["caller"], "BOB JONES");
  EXPECT_EQ(callers[1]["launches"], 2);
  EXPECT_EQ(callers[1]["doors"], 2);
  for (const auto& caller : callers) {
    EXPECT_GE(caller["seconds_total"].get<long long>(), 1) << caller.dump();
    EXPECT_TRUE(isJournalTime(caller["last_time"])) << caller.dump();
    EXPECT_EQ(caller["last_time"].get<std::string>().substr(0, 10), todayIso());
  }

  // Door 1's callers: two launches of ALICE's by ZALTOM, no time known.
  const nlohmann::json doorOne = reportJson(*this, {"--by", "caller", "--door", "1"});
  ASSERT_EQ(doorOne["callers"].size(), 2u) << doorOne.dump();
  EXPECT_EQ(doorOne["total_launches"], 3);
  EXPECT_EQ(doorOne["callers"][0]["caller"], "ALICE SMITH");
  EXPECT_EQ(doorOne["callers"][0]["launches"], 2);
  EXPECT_EQ(doorOne["callers"][0]["doors"], 1);
  EXPECT_TRUE(doorOne["callers"][0]["seconds_total"].is_null());
  EXPECT_EQ(doorOne["callers"][1]["caller"], "BOB JONES");
  EXPECT_EQ(doorOne["callers"][1]["launches"], 1);
  EXPECT_EQ(reportJson(*this, {"--by", "caller", "--top", "1"})["callers"].size(), 1u);

  // The doors: the statistics' counts, the journal's time and callers.
  const nlohmann::json doors = reportJson(*this, {});
  EXPECT_EQ(doors["source"], "statistics");
  EXPECT_EQ(doorLaunches(doors), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {3, 1}}));
  EXPECT_EQ(doors["total_launches"], 5);
  EXPECT_EQ(doors["doors"][0]["callers"], 2);
  EXPECT_GE(doors["doors"][0]["seconds_total"].get<long long>(), 1);
  EXPECT_EQ(doors["doors"][0]["seconds_longest"], doors["doors"][0]["seconds_total"]);
  EXPECT_EQ(doors["doors"][1]["callers"], 1);
  EXPECT_TRUE(doors["doors"][1]["seconds_total"].is_null());
  EXPECT_GE(doors["doors"][2]["seconds_total"].get<long long>(), 1);

  const std::vector<std::string> table = outputLines(zalto({"report", "--by", "caller"}).out);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].find("Launches in the journal ZALTO.LOG, since the reset at " + todayIso()),
            0u)
      << table[0];
  EXPECT_EQ(table[1], "Caller       Launches  Doors  In doors  Last launch");
  EXPECT_EQ(table[2].find("ALICE SMITH         3      2     0 min  " + todayIso() + " "), 0u)
      << table[2];
}

// The figures count from the last reset, as the statistics do: the
// launch before ZAINITM's second run, and its end, are history.
TEST_F(Journal, TimeInTheDoorsSinceTheLastReset) {
  ASSERT_EQ(launch("01", "1").status, 0);
  appendJournal(root, journalEnd(1, 1, 999));
  ASSERT_EQ(runProgram(kInitializer, {}, root).status, 0);
  ASSERT_EQ(launch("01", "1").status, 0);
  appendJournal(root, journalEnd(1, 1, 300));
  ASSERT_EQ(launch("02", "1").status, 0);
  ASSERT_EQ(launch("01", "2").status, 0);
  // Each end belongs to the latest launch of its node and door.
  appendJournal(root, journalEnd(2, 1, 120) + journalEnd(1, 2, 60));
  ASSERT_EQ(launch("01", "1").status, 0);

  const nlohmann::json report = reportJson(*this, {});
  const std::vector<std::string> journal = outputLines(bytesOf(root / "ZALTO.LOG"));
  std::vector<std::string> resets;
  for (const std::string& line : journal) {
    if (line.find("\treset\t") != std::string::npos) resets.push_back(line.substr(0, 25));
  }
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(report["since"], resets[1]);
  // The launches the journal counts are those the statistics count.
  EXPECT_EQ(report["total_launches"], 4);
  EXPECT_EQ(doorLaunches(report), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {3, 0}}));
  struct Expected {
    nlohmann::json total;
    nlohmann::json longest;
    int callers;
  };
  const std::vector<Expected> expected = {{420, 300, 2}, {60, 60, 1}, {nullptr, nullptr, 0}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(report["doors"][k]["seconds_total"], expected[k].total);
    EXPECT_EQ(report["doors"][k]["seconds_longest"], expected[k].longest);
    EXPECT_EQ(report["doors"][k]["callers"], expected[k].callers);
  }
  // The table says it in minutes.
  const std::vector<std::string> table = outputLines(zalto({"report"}, {"LC_ALL=C"}).out);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[1],
            "Door  Name       Launches  Last caller  Date        In door  Longest  Callers  Share");
  EXPECT_NE(table[2].find("    7 min    5 min        2  75.0%  ####################"),
            std::string::npos)
      << table[2];
  EXPECT_NE(table[4].find("Trivia            0                                 -        -        0"
                          "   0.0%"),
            std::string::npos)
      << table[4];
}

// A platform whose clock says noon of 24 December 2026, an hour ahead of UTC.
class ChristmasEvePlatform : public LinuxPlatform {
 public:
  ChristmasEvePlatform() : LinuxPlatform(0, nullptr) {}
  CalendarDate today() override { return CalendarDate{2026, 12, 24}; }
  LocalTime localTime() override {
    LocalTime time;
    time.date = today();
    time.utcOffsetMinutes = 60;
    return time;
  }
};

// Windows of days, counted by the tool's own parts on that platform.
class ReportWindow : public Journal {
 protected:
  void SetUp() override {
    Journal::SetUp();
    // A week and a day before, a week before (the day before the window
    // of --days 7 opens), its first moment, and today.
    writeFile(root / "ZALTO.LOG",
              std::string("#zalto-journal\t1\n") + "2026-12-01T08:00:00+01:00\treset\t\t\n" +
                  journalLaunch("2026-12-16T10:00:00+01:00", 1, 1, "Chess", "ANN") +
                  journalLaunch("2026-12-17T23:59:59+01:00", 1, 2, "Word Hunt", "ANN") +
                  journalLaunch("2026-12-18T00:00:00+01:00", 2, 2, "Word Hunt", "BOB") +
                  journalLaunch("2026-12-24T09:00:00+01:00", 2, 1, "Chess", "BOB") +
                  journalLaunch("2026-12-24T10:00:00+01:00", 1, 1, "Chess", "CAROL"));
  }

  Outcome report(const std::vector<std::string>& options) {
    std::vector<std::string> words = {"zalto", "--dir", root.string(), "report"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words) argv.push_back(word.data());
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ParsedCommandLine parsed = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    const fs::path before = fs::current_path();
    if (parsed.options) {
      ChristmasEvePlatform platform;
      outcome.status = runSubcommand(*parsed.options, platform, "");
    } else {
      outcome.status = parsed.exitStatus;
    }
    std::fflush(stdout);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    fs::current_path(before);
    return outcome;
  }

  nlohmann::json json(std::vector<std::string> options) {
    options.insert(options.end(), {"--format", "json"});
    const Outcome reported = report(options);
    EXPECT_EQ(reported.status, 0) << reported.err;
    return nlohmann::json::parse(reported.out);
  }
};

TEST_F(ReportWindow, DaysCountOnlyTheirWindow) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> launches;
    std::string firstDay;
    std::string lastDay;
  };
  const std::vector<Case> cases = {
      {{"--days", "7"}, {{1, 2}, {2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "8"}, {{1, 2}, {2, 2}, {3, 0}}, "2026-12-17", "2026-12-24"},
      {{"--days", "9"}, {{1, 3}, {2, 2}, {3, 0}}, "2026-12-16", "2026-12-24"},
      {{"--days", "1"}, {{1, 2}, {2, 0}, {3, 0}}, "2026-12-24", "2026-12-24"},
      {{"--since", "2026-12-17", "--until", "2026-12-18"},
       {{1, 0}, {2, 2}, {3, 0}},
       "2026-12-17",
       "2026-12-18"},
      {{"--days", "7", "--sort", "launches"}, {{1, 2}, {2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "7", "--exclude", "1"}, {{2, 1}, {3, 0}}, "2026-12-18", "2026-12-24"},
      {{"--days", "7", "--hide-unplayed"}, {{1, 2}, {2, 1}}, "2026-12-18", "2026-12-24"},
      // A window that holds no launch is an empty view, not a mistake.
      {{"--since", "2027-01-01"}, {{1, 0}, {2, 0}, {3, 0}}, "2027-01-01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    EXPECT_EQ(shown["source"], "journal");
    EXPECT_EQ(shown["since"], "2026-12-01T08:00:00+01:00");
    EXPECT_EQ(doorLaunches(shown), c.launches);
    int total = 0;
    for (const auto& door : c.launches) total += door.second;
    EXPECT_EQ(shown["total_launches"], total);
    EXPECT_EQ(shown["first_day"], c.firstDay);
    EXPECT_EQ(shown["last_day"], c.lastDay.empty() ? nlohmann::json() : nlohmann::json(c.lastDay));
  }

  const nlohmann::json week = json({"--days", "7"});
  EXPECT_EQ(week["doors"][0]["last_caller"], "CAROL");
  EXPECT_EQ(week["doors"][0]["last_date"], "12-24-2026");
  EXPECT_EQ(week["doors"][0]["last_date_iso"], "2026-12-24");
  EXPECT_EQ(week["doors"][0]["callers"], 2);
  EXPECT_EQ(week["doors"][0]["name"], "Chess");
  EXPECT_TRUE(week["doors"][2]["last_caller"].is_null());

  // Every day of the window, for a chart.
  const nlohmann::json days = json({"--by", "day", "--days", "7"})["days"];
  ASSERT_EQ(days.size(), 7u) << days.dump();
  EXPECT_EQ(days[0],
            nlohmann::json::parse(R"({"day": "2026-12-18", "launches": 1, "callers": 1})"));
  EXPECT_EQ(days[3]["launches"], 0);
  EXPECT_EQ(days[6],
            nlohmann::json::parse(R"({"day": "2026-12-24", "launches": 2, "callers": 2})"));
  EXPECT_TRUE(json({"--by", "day", "--since", "2027-01-01"})["days"].empty());

  const nlohmann::json callers = json({"--by", "caller", "--days", "7"})["callers"];
  ASSERT_EQ(callers.size(), 2u);
  EXPECT_EQ(callers[0]["caller"], "BOB");
  EXPECT_EQ(callers[0]["launches"], 2);
  EXPECT_EQ(callers[1]["caller"], "CAROL");
  EXPECT_TRUE(callers[1]["seconds_total"].is_null());
  EXPECT_TRUE(json({"--by", "caller", "--since", "2027-01-01"})["callers"].empty());

  // The table names its source and window; the CSV has the journal's columns.
  const Outcome table = report({"--days", "7"});
  EXPECT_TRUE(
      table.out.starts_with("Launches in the journal ZALTO.LOG, 2026-12-18 to 2026-12-24\n"))
      << table.out;
  const std::vector<std::vector<std::string>> csv =
      csvRecords(report({"--days", "7", "--format", "csv"}).out);
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0], (std::vector<std::string>{"door", "name", "launches", "last_caller",
                                              "last_date", "last_date_iso", "seconds_total",
                                              "seconds_longest", "callers"}));
  EXPECT_EQ(csv[1], (std::vector<std::string>{"1", "Chess", "2", "CAROL", "12-24-2026",
                                              "2026-12-24", "", "", "2"}));
}

// Each key a view has orders it; one it has not is refused (exit 2, with
// the keys it has, as the command line's own test shows).
TEST_F(ReportWindow, EachViewSortsByItsOwnKeys) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> order;  // the callers, or the days with a launch
  };
  const std::vector<Case> cases = {
      {{"--by", "caller"}, {"ANN", "BOB", "CAROL"}},
      {{"--by", "caller", "--sort", "launches"}, {"ANN", "BOB", "CAROL"}},
      {{"--by", "caller", "--sort", "date"}, {"CAROL", "BOB", "ANN"}},
      {{"--by", "caller", "--sort", "name", "--top", "2"}, {"ANN", "BOB"}},
      {{"--by", "day"}, {"2026-12-16", "2026-12-17", "2026-12-18", "2026-12-24"}},
      {{"--by", "day", "--sort", "date"}, {"2026-12-24", "2026-12-18", "2026-12-17", "2026-12-16"}},
      {{"--by", "day", "--sort", "launches", "--top", "1"}, {"2026-12-24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    std::vector<std::string> order;
    for (const auto& row : shown.contains("callers") ? shown["callers"] : shown["days"]) {
      if (row.contains("caller")) order.push_back(row["caller"]);
      if (row.contains("day") && row["launches"] != 0) order.push_back(row["day"]);
    }
    EXPECT_EQ(order, c.order);
  }
  for (const auto& [view, key] : std::vector<std::pair<std::string, std::string>>{
           {"caller", "door"}, {"day", "door"}, {"day", "name"}}) {
    const Outcome refused = report({"--by", view, "--sort", key});
    EXPECT_EQ(refused.status, 2) << view << " " << key;
    EXPECT_EQ(refused.out, "");
  }
}

// The callers' and the days' tables in ISO unless the stored form is
// asked for.
TEST_F(ReportWindow, TheJournalsDatesInEitherForm) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"--by", "day", "--days", "2"}, {"2026-12-23", "2026-12-24"}},
      {{"--by", "day", "--days", "2", "--date-format", "iso"}, {"2026-12-23", "2026-12-24"}},
      {{"--by", "day", "--days", "2", "--date-format", "us"}, {"12-23-2026", "12-24-2026"}},
      {{"--by", "caller", "--top", "1", "--sort", "date"}, {"2026-12-24 10:00"}},
      {{"--by", "caller", "--top", "1", "--sort", "date", "--date-format", "us"},
       {"12-24-2026 10:00"}},
  };
  for (const auto& [options, dates] : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    const Outcome reported = report(options);
    EXPECT_EQ(reported.status, 0) << reported.err;
    // The line that says what is counted stays in ISO.
    EXPECT_TRUE(reported.out.starts_with("Launches in the journal ZALTO.LOG")) << reported.out;
    const std::vector<std::string> lines = outputLines(reported.out);
    ASSERT_EQ(lines.size(), dates.size() + 2) << reported.out;
    for (std::size_t k = 0; k < dates.size(); ++k) {
      EXPECT_NE(lines[k + 2].find(dates[k]), std::string::npos) << lines[k + 2];
    }
  }
}

// Days counted back from the clock's 24 December, alone and beside days of
// the calendar.
TEST_F(ReportWindow, DaysCountedBackFromToday) {
  struct Case {
    std::vector<std::string> options;
    std::string firstDay;  // "" for an open end
    std::string lastDay;
    long long launches;
  };
  const std::vector<Case> cases = {
      {{"--since", "today"}, "2026-12-24", "", 2},
      {{"--since", "yesterday"}, "2026-12-23", "", 2},
      {{"--since", "1 day ago"}, "2026-12-23", "", 2},
      {{"--since", "7 days ago"}, "2026-12-17", "", 4},
      {{"--since", "1 week ago", "--until", "yesterday"}, "2026-12-17", "2026-12-23", 2},
      {{"--since", " 2  Weeks AGO "}, "2026-12-10", "", 5},
      {{"--since", "2026-12-16", "--until", "0 days ago"}, "2026-12-16", "2026-12-24", 5},
      {{"--until", "8 days ago"}, "", "2026-12-16", 1},
      {{"--since", "yesterday", "--until", "yesterday"}, "2026-12-23", "2026-12-23", 0},
      // The farthest back: ten years of 365 days, two leap days and eight more.
      {{"--since", "3660 days ago"}, "2016-12-16", "", 5},
  };
  const auto dayOrNull = [](const std::string& day) {
    return day.empty() ? nlohmann::json() : nlohmann::json(day);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const nlohmann::json shown = json(c.options);
    EXPECT_EQ(shown["first_day"], dayOrNull(c.firstDay));
    EXPECT_EQ(shown["last_day"], dayOrNull(c.lastDay));
    EXPECT_EQ(shown["total_launches"], c.launches);
  }
  // Known to be backwards only once today is: refused before any file is
  // read, in one line.
  for (const auto& [options, message] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--since", "yesterday", "--until", "2 days ago"},
            "zalto: --since yesterday (2026-12-23) must be no later than --until 2 days ago "
            "(2026-12-22)\n"},
           {{"--since", "2026-12-24", "--until", "1 week ago"},
            "zalto: --since 2026-12-24 must be no later than --until 1 week ago (2026-12-17)\n"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    fs::rename(root / "ZALTO.STA", root / "stats.bak");
    const Outcome refused = report(options);
    fs::rename(root / "stats.bak", root / "ZALTO.STA");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, message);
  }
}

TEST_F(ReportWindow, MistakesAreRefused) {
  struct Case {
    std::vector<std::string> options;
    std::string words;  // of the message
  };
  const std::vector<Case> cases = {
      {{"--days", "0"}, "--days"},
      {{"--days", "-1"}, "--days"},
      {{"--days", "seven"}, "--days"},
      {{"--since", "2026-02-30"}, "2026-02-30"},
      {{"--until", "24.12.2026"}, "24.12.2026"},
      {{"--since", "2026-12-24", "--until", "2026-12-01"},
       "no later than --until 2026-12-01, not '2026-12-24'"},
      {{"--days", "7", "--since", "2026-12-01"}, "--since"},
      {{"--by", "week"}, "week"},
      {{"--door", "0"}, "--door must be a number from 1 to 16383"},
      {{"--exclude", "1,x"}, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const Outcome refused = report(c.options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(c.words), std::string::npos) << refused.err;
  }
  // Doors the board does not have, found once the statistics are read.
  for (const auto& [options, message] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--door", "4", "--by", "caller"}, "zalto: --door 4: no such door, ZALTO.STA has 3\n"},
           {{"--exclude", "2,9"}, "zalto: --exclude 9: no such door, ZALTO.STA has 3\n"}}) {
    const Outcome refused = report(options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, message);
  }
}

// A journal of garbage is an empty view and a line that says so; no
// journal at all, when the view needs one, is a failure that says what
// to do.
TEST_F(ReportWindow, WithoutAJournalToRead) {
  writeFile(root / "ZALTO.LOG", "#zalto-journal\t1\nnothing\there\n\x01\x02\nlaunch 1 2\n");
  const Outcome garbage = report({"--by", "caller", "--format", "json"});
  EXPECT_EQ(garbage.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(garbage.out)["callers"].empty());
  EXPECT_EQ(garbage.err,
            "zalto: ZALTO.LOG: 3 lines cannot be read and are left out; zalto check tells more\n");

  fs::remove(root / "ZALTO.LOG");
  const Outcome missing = report({"--days", "7"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.find("zalto: ZALTO.LOG: not found (failure 53"), 0u) << missing.err;
  EXPECT_NE(missing.err.find("zalto journal start"), std::string::npos) << missing.err;
  // The statistics alone need none.
  EXPECT_EQ(report({}).status, 0);

  // A journal larger than the tool reads: the statistics go on without
  // it, a view of the journal cannot.
  writeFile(root / "ZALTO.LOG", "");
  fs::resize_file(root / "ZALTO.LOG", (std::uintmax_t{4} << 30) + 1);
  const Outcome statistics = report({"--format", "json"});
  EXPECT_EQ(statistics.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(statistics.out)["doors"][0]["callers"].is_null());
  EXPECT_EQ(statistics.err.find("zalto: ZALTO.LOG: 4294967297 bytes"), 0u) << statistics.err;
  EXPECT_TRUE(statistics.err.ends_with("; the report goes on without it\n")) << statistics.err;
  const Outcome callers = report({"--by", "caller"});
  EXPECT_EQ(callers.status, 1);
  EXPECT_EQ(callers.out, "");
  EXPECT_TRUE(callers.err.ends_with("; not read\n")) << callers.err;
}

}  // namespace
