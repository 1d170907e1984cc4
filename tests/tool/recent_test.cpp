// zalto recent on boards the real programs made: the journal's launches,
// newest first, in each form, read past what it cannot read, and an
// oversized journal refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tool/tool_board.h"

namespace fs = std::filesystem;

namespace {

// --- zalto recent ---------------------------------------------------------------

TEST_F(Journal, RecentShowsTheLaunchesOfBothNewestFirst) {
  ASSERT_EQ(launch("01", "1").status, 0);
  ASSERT_EQ(launch("02", "2").status, 0);
  // The node as a host writes it, with a leading zero, which is no octal.
  addDropFile(8, dropFile("CAROL KING"));
  const Outcome door = launchDoor("08", "3", "sleep 1; exit 7");
  EXPECT_EQ(door.status, 7) << door.err;
  EXPECT_EQ(door.out, "");
  EXPECT_EQ(door.err, "");

  const nlohmann::json launches = recent();
  ASSERT_EQ(launches.size(), 3u) << launches.dump();
  struct Expected {
    int node;
    int door;
    std::string name;
    std::string caller;
  };
  const std::vector<Expected> expected = {{8, 3, "Trivia", "CAROL KING"},
                                          {2, 2, "Word Hunt", "BOB JONES"},
                                          {1, 1, "Chess", "ALICE SMITH"}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    const nlohmann::json& shown = launches[k];
    EXPECT_EQ(shown["node"], expected[k].node);
    EXPECT_EQ(shown["door"], expected[k].door);
    EXPECT_EQ(shown["name"], expected[k].name);
    EXPECT_EQ(shown["caller"], expected[k].caller);
    const std::string time = shown["time"];
    EXPECT_TRUE(isJournalTime(time)) << time;
    EXPECT_EQ(time.substr(0, 10), todayIso());
  }
  EXPECT_GE(launches[0]["seconds"].get<long long>(), 1);
  EXPECT_EQ(launches[0]["exit"], 7);
  for (const std::size_t k : {1u, 2u}) {
    EXPECT_TRUE(launches[k]["seconds"].is_null());
    EXPECT_TRUE(launches[k]["exit"].is_null());
  }
  EXPECT_EQ(recent({"--limit", "2"}).size(), 2u);

  const std::vector<std::vector<std::string>> records =
      csvRecords(zalto({"recent", "--format", "csv"}).out);
  ASSERT_EQ(records.size(), 4u);
  // The columns of earlier versions first, in their places; the event and
  // a failed launch's failure after them.
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"time", "node", "door", "name", "caller", "seconds", "exit",
                                      "event", "failure", "location"}));
  EXPECT_EQ(std::vector<std::string>(records[1].begin() + 1, records[1].begin() + 5),
            (std::vector<std::string>{"8", "3", "Trivia", "CAROL KING"}));
  EXPECT_EQ(records[1][7], "launch");
  EXPECT_EQ(records[1][6], "7");
  EXPECT_EQ(records[2][5], "");

  const std::vector<std::string> table = outputLines(zalto({"recent"}).out);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "Time              Node  Door  Name       Caller       In door  Exit");
  EXPECT_EQ(table[1].substr(0, 17),
            todayIso() + " " + launches[0]["time"].get<std::string>().substr(11, 5) + " ");
  EXPECT_NE(table[1].find("  Trivia     CAROL KING     0 min     7"), std::string::npos)
      << table[1];
  EXPECT_NE(table[2].find("  Word Hunt  BOB JONES          -     -"), std::string::npos)
      << table[2];
}

// A journal edited by hand or cut short by a killed run: recent shows what
// it can read and never stops at what it cannot.
TEST_F(Journal, RecentReadsPastWhatItCannotRead) {
  writeFile(
      root / "ZALTO.LOG",
      std::string("#zalto-journal\t1\n"
                  "2026-12-24T16:00:00+01:00\tend\t1\t1\t60\t0\n"  // no launch before it
                  "garbage\n"
                  "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tTrade Wars\tCALLER \xff\n"
                  "2026-12-24T16:08:00+01:00\tlaunch\t2\t1\tCheckers\tANN LEE\t4\tlater field\n"
                  "2026-12-24T16:08:01+01:00\tfuture\t2\t1\n"
                  "2026-12-24T16:20:09+01:00\tend\t1\t3\t754\t129\n"
                  "2026-12-24T16:21:00+01:00\tlaunch\t2\t2\tTorn") +
          std::string(1, '\0'));
  const nlohmann::json launches = recent();
  ASSERT_EQ(launches.size(), 2u) << launches.dump();
  EXPECT_EQ(launches[0]["caller"], "ANN LEE");
  EXPECT_TRUE(launches[0]["exit"].is_null());
  EXPECT_EQ(launches[1]["name"], "Trade Wars");
  EXPECT_EQ(launches[1]["caller"], "CALLER \xEF\xBF\xBD");
  EXPECT_EQ(launches[1]["seconds"], 754);
  EXPECT_EQ(launches[1]["exit"], 129);
  const std::vector<std::string> table = outputLines(zalto({"recent"}).out);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NE(table[2].find("2026-12-24 16:07     1     3  Trade Wars"), std::string::npos)
      << table[2];
  EXPECT_NE(table[2].find("12 min   129"), std::string::npos) << table[2];
}

// A journal larger than years of launches make it is not read.
TEST_F(Journal, RecentRefusesAnOversizedJournal) {
  fs::resize_file(root / "ZALTO.LOG", (std::uintmax_t{4} << 30) + 1);
  const Outcome refused = zalto({"recent"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.find("zalto: ZALTO.LOG: 4294967297 bytes, more than the tool reads of a "
                             "launch journal"),
            0u)
      << refused.err;
  EXPECT_NE(refused.err.find("; not read\n"), std::string::npos) << refused.err;
}

}  // namespace
