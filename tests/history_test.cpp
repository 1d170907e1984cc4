// The history the journal tells, counted from journals written here line
// by line: what counts as a launch, which end belongs to which launch,
// windows of days and doors left out.
#include "tool/history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/journal.h"
#include "tests/test_support.h"
#include "tool/history/calendardays.h"
#include "tool/history/recentlaunches.h"

namespace {

std::string launchLine(const std::string& time, int node, int door, const std::string& name,
                       const std::string& caller) {
  return time + "\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" + name +
         "\t" + caller + "\n";
}

std::string endLine(const std::string& time, int node, int door, long long seconds) {
  return time + "\tend\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" +
         std::to_string(seconds) + "\t0\n";
}

std::string resetLine(const std::string& time) { return time + "\treset\t\t\n"; }

// Two days of a board: a reset in the morning of the second, launches
// before and after it, ends that find their launch and ends that do not.
const std::string kJournal =
    std::string(kJournalHeader) +
    launchLine("2026-12-22T23:50:00+01:00", 1, 1, "Chess", "ANN LEE") +
    endLine("2026-12-22T23:59:00+01:00", 1, 1, 540) + resetLine("2026-12-23T08:00:00+01:00") +
    launchLine("2026-12-23T09:00:00+01:00", 1, 1, "Chess", "ANN LEE") +
    launchLine("2026-12-23T09:01:00+01:00", 2, 2, "Word Hunt", "BOB") +
    // Node 1 plays door 3 while its door 1 runs on: each end finds its own.
    launchLine("2026-12-23T09:02:00+01:00", 1, 3, "Trivia", "ANN LEE") +
    endLine("2026-12-23T09:10:00+01:00", 1, 3, 480) +
    endLine("2026-12-23T09:20:00+01:00", 1, 1, 1200) +
    // A second end of the same launch, and an end of no launch: neither counts.
    endLine("2026-12-23T09:21:00+01:00", 1, 1, 9999) +
    endLine("2026-12-23T09:22:00+01:00", 5, 2, 9999) +
    launchLine("2026-12-25T10:00:00+01:00", 2, 1, "Chess II", "BOB") +
    endLine("2026-12-25T10:00:30+01:00", 2, 1, 30) +
    launchLine("2026-12-25T11:00:00+01:00", 1, 1, "Chess II", "ANN LEE");

std::map<int, long long> launchesByDoor(const History& history) {
  std::map<int, long long> launches;
  for (const DoorHistory& door : history.doors) launches[door.door] = door.launches;
  return launches;
}

TEST(History, SinceTheLastResetPerDoorCallerAndDay) {
  const History history = historyOf(kJournal, {}, nullptr);
  EXPECT_EQ(history.since, "2026-12-23T08:00:00+01:00");
  EXPECT_EQ(history.totalLaunches, 5);
  EXPECT_EQ(history.unreadLines, 0u);

  ASSERT_EQ(history.doors.size(), 3u);
  const DoorHistory& chess = history.doors[0];
  EXPECT_EQ(chess.door, 1);
  EXPECT_EQ(chess.name, "Chess II");
  EXPECT_EQ(chess.launches, 3);
  EXPECT_EQ(chess.secondsTotal, 1230);
  EXPECT_EQ(chess.secondsLongest, 1200);
  EXPECT_EQ(chess.callers, 2);
  EXPECT_EQ(chess.lastCaller, "ANN LEE");
  EXPECT_EQ(chess.lastTime, "2026-12-25T11:00:00+01:00");
  const DoorHistory& words = history.doors[1];
  EXPECT_EQ(words.door, 2);
  EXPECT_EQ(words.launches, 1);
  EXPECT_EQ(words.secondsTotal, std::nullopt);
  EXPECT_EQ(words.secondsLongest, std::nullopt);
  EXPECT_EQ(words.callers, 1);
  EXPECT_EQ(history.doors[2].secondsTotal, 480);
  EXPECT_EQ(doorHistoryOf(history, 3), &history.doors[2]);
  EXPECT_EQ(doorHistoryOf(history, 4), nullptr);

  ASSERT_EQ(history.callers.size(), 2u);
  EXPECT_EQ(history.callers[0].caller, "ANN LEE");
  EXPECT_EQ(history.callers[0].launches, 3);
  EXPECT_EQ(history.callers[0].doors, 2);
  EXPECT_EQ(history.callers[0].secondsTotal, 1680);
  EXPECT_EQ(history.callers[0].lastTime, "2026-12-25T11:00:00+01:00");
  EXPECT_EQ(history.callers[1].caller, "BOB");
  EXPECT_EQ(history.callers[1].launches, 2);
  EXPECT_EQ(history.callers[1].doors, 2);
  EXPECT_EQ(history.callers[1].secondsTotal, 30);

  // The day between, with no launch, is a day of the chart too.
  ASSERT_EQ(history.days.size(), 3u);
  EXPECT_EQ(history.days[0].day, "2026-12-23");
  EXPECT_EQ(history.days[0].launches, 3);
  EXPECT_EQ(history.days[0].callers, 2);
  EXPECT_EQ(history.days[1].day, "2026-12-24");
  EXPECT_EQ(history.days[1].launches, 0);
  EXPECT_EQ(history.days[1].callers, 0);
  EXPECT_EQ(history.days[2].launches, 2);
}

TEST(History, WindowsAndDoorsAndCallersLeftOut) {
  struct Case {
    const char* what;
    HistoryQuery query;
    std::map<int, long long> launches;
    std::vector<std::string> days;
  };
  const std::vector<Case> cases = {
      {"a window reaches back past the reset",
       {DayWindow{"2026-12-22", "2026-12-23"}, {}, {}, {}},
       {{1, 2}, {2, 1}, {3, 1}},
       {"2026-12-22", "2026-12-23"}},
      {"open at its start",
       {DayWindow{std::nullopt, "2026-12-22"}, {}, {}, {}},
       {{1, 1}},
       {"2026-12-22"}},
      {"every day of the window, launched or not",
       {DayWindow{"2026-12-24", "2026-12-26"}, {}, {}, {}},
       {{1, 2}},
       {"2026-12-24", "2026-12-25", "2026-12-26"}},
      {"a window of no launch", {DayWindow{"2027-01-01", std::nullopt}, {}, {}, {}}, {}, {}},
      {"one door", {std::nullopt, 1, {}, {}}, {{1, 3}}, {"2026-12-23", "2026-12-24", "2026-12-25"}},
      {"doors left out", {std::nullopt, {}, {1, 3}, {}}, {{2, 1}}, {"2026-12-23"}},
      {"a caller left out, letter case and blanks at its ends aside",
       {std::nullopt, {}, {}, {" ann lee "}},
       {{1, 1}, {2, 1}},
       {"2026-12-23", "2026-12-24", "2026-12-25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const History history = historyOf(kJournal, c.query, nullptr);
    EXPECT_EQ(launchesByDoor(history), c.launches);
    long long total = 0;
    for (const auto& door : c.launches) total += door.second;
    EXPECT_EQ(history.totalLaunches, total);
    std::vector<std::string> days;
    for (const DayHistory& day : history.days) days.push_back(day.day);
    EXPECT_EQ(days, c.days);
  }
}

// An end belongs to the latest launch of its node and door, never to one of
// the node's other doors nor of the door's other nodes, however large the
// numbers; each caller here launches once.
TEST(History, EndsFindTheirLaunchByNodeAndDoor) {
  const std::string t = "2026-12-23T09:0";
  const struct {
    const char* what;
    std::string lines;
    std::map<std::string, std::optional<long long>> seconds;  // by caller
  } cases[] = {
      {"one door on two nodes",
       launchLine(t + "0:00+01:00", 1, 2, "Word Hunt", "ANN") +
           launchLine(t + "1:00+01:00", 2, 2, "Word Hunt", "BOB") +
           endLine(t + "2:00+01:00", 1, 2, 60),
       {{"ANN", 60}, {"BOB", std::nullopt}}},
      {"node and door the other way round",
       launchLine(t + "0:00+01:00", 1, 2, "Word Hunt", "ANN") +
           launchLine(t + "1:00+01:00", 2, 1, "Chess", "BOB") + endLine(t + "2:00+01:00", 1, 2, 60),
       {{"ANN", 60}, {"BOB", std::nullopt}}},
      {"an end of a door the node did not launch",
       launchLine(t + "0:00+01:00", 1, 1, "Chess", "ANN") + endLine(t + "1:00+01:00", 1, 3, 60),
       {{"ANN", std::nullopt}}},
      {"numbers past a byte",
       launchLine(t + "0:00+01:00", 2, 1, "Chess", "ANN") +
           launchLine(t + "1:00+01:00", 1, 257, "Far", "BOB") +
           launchLine(t + "2:00+01:00", 257, 1, "Chess", "CY") +
           launchLine(t + "3:00+01:00", 1, 16383, "Last", "DEE") +
           endLine(t + "4:00+01:00", 2, 1, 60) + endLine(t + "5:00+01:00", 1, 16383, 70),
       {{"ANN", 60}, {"BOB", std::nullopt}, {"CY", std::nullopt}, {"DEE", 70}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const History history = historyOf(std::string(kJournalHeader) + c.lines, {}, nullptr);
    std::map<std::string, std::optional<long long>> seconds;
    for (const CallerHistory& caller : history.callers)
      seconds[caller.caller] = caller.secondsTotal;
    EXPECT_EQ(seconds, c.seconds);
  }
}

// An end whose launch does not count, left out by its day, goes to no
// earlier launch of that node and door.
TEST(History, AnEndOfALaunchLeftOutIsNobodysEnd) {
  const std::string journal = std::string(kJournalHeader) +
                              launchLine("2026-12-23T23:00:00+01:00", 1, 2, "Word Hunt", "BOB") +
                              launchLine("2026-12-24T00:30:00+01:00", 1, 2, "Word Hunt", "BOB") +
                              endLine("2026-12-24T00:40:00+01:00", 1, 2, 600);
  const History windowed =
      historyOf(journal, {DayWindow{"2026-12-23", "2026-12-23"}, {}, {}, {}}, nullptr);
  ASSERT_EQ(windowed.doors.size(), 1u);
  EXPECT_EQ(windowed.doors[0].launches, 1);
  EXPECT_EQ(windowed.doors[0].secondsTotal, std::nullopt);
  const History whole = historyOf(journal, {}, nullptr);
  ASSERT_EQ(whole.doors.size(), 1u);
  EXPECT_EQ(whole.doors[0].launches, 2);
  EXPECT_EQ(whole.doors[0].secondsTotal, 600);
  EXPECT_EQ(whole.doors[0].secondsLongest, 600);
}

TEST(History, GarbageIsCountedAndLeftOut) {
  const std::string journal = std::string(kJournalHeader) + "not a journal line\n" +
                              "2026-13-45T99:99:99+01:00\tlaunch\tone\t1\tChess\tANN\n" +
                              launchLine("2026-12-23T09:00:00+01:00", 1, 1, "Chess", "ANN") +
                              "2026-13-45T10:00:00+01:00\tlaunch\t1\t1\tChess\tANN\n" +
                              "\x01\x02\xFF\n" + "2026-12-23T09:00:00+01:00\tlaunch\t1";
  const History history = historyOf(journal, {}, nullptr);
  EXPECT_EQ(history.unreadLines, 4u);
  ASSERT_EQ(history.days.size(), 1u);
  EXPECT_EQ(history.totalLaunches, 1);
  EXPECT_EQ(history.since, std::nullopt);
  EXPECT_EQ(historyOf("", {}, nullptr).totalLaunches, 0);
  EXPECT_TRUE(historyOf("", {}, nullptr).days.empty());
}

// A launch that counted nothing is no launch of the history, and takes
// no end from its node; an event of a later version is passed over, not
// counted as unreadable.
TEST(History, FailedLaunchesAndLaterEventsCountNothing) {
  const std::string journal = std::string(kJournalHeader) +
                              launchLine("2026-12-23T09:00:00+01:00", 1, 1, "Chess", "ANN") +
                              "2026-12-23T09:05:00+01:00\tfailed\t1\t1\t9\t0001:0005\n" +
                              "2026-12-23T09:06:00+01:00\tfailed\t2\t7\t53\t0001:0003\n" +
                              "2026-12-23T09:07:00+01:00\tfuture\t1\t1\tChess\tANN\n" +
                              endLine("2026-12-23T09:10:00+01:00", 1, 1, 600);
  for (const HistoryQuery& query :
       {HistoryQuery{}, HistoryQuery{DayWindow{"2026-12-23", "2026-12-23"}, {}, {}, {}}}) {
    const History history = historyOf(journal, query, nullptr);
    EXPECT_EQ(history.totalLaunches, 1);
    EXPECT_EQ(history.unreadLines, 0u);
    ASSERT_EQ(history.doors.size(), 1u);
    EXPECT_EQ(history.doors[0].door, 1);
    EXPECT_EQ(history.doors[0].secondsTotal, 600);
    ASSERT_EQ(history.callers.size(), 1u);
    EXPECT_EQ(history.callers[0].launches, 1);
  }
}

TEST(History, CalendarDays) {
  for (const char* day : {"2026-12-24", "2024-02-29", "0001-01-01", "9999-12-31"}) {
    EXPECT_TRUE(isCalendarDay(day)) << day;
  }
  for (const char* text : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-12-32", "2026-1-01",
                           "2026/12/24", "26-12-24", "", "2026-12-24T10:00"}) {
    EXPECT_FALSE(isCalendarDay(text)) << text;
  }
  EXPECT_EQ(dayAfter("2026-12-24", -6), "2026-12-18");
  EXPECT_EQ(dayAfter("2026-03-01", -1), "2026-02-28");
  EXPECT_EQ(dayAfter("2024-12-31", 1), "2025-01-01");
  EXPECT_EQ(dayAfter("2026-12-24", 0), "2026-12-24");
  EXPECT_EQ(dayAfter("9999-12-31", 1), "");
  EXPECT_EQ(dayAfter("2026-1-1", 1), "");
  // A window's end that is no day lets nothing in, and makes no days.
  const History none =
      historyOf(kJournal, {DayWindow{"2026-12-99", std::nullopt}, {}, {}, {}}, nullptr);
  EXPECT_EQ(none.totalLaunches, 0);
  EXPECT_TRUE(none.days.empty());
  EXPECT_EQ(
      historyOf(kJournal, {DayWindow{std::nullopt, "soon"}, {}, {}, {}}, nullptr).totalLaunches, 0);
}

// An end belongs to the latest launch of its node and door: the views that
// show time in a door agree on it whatever else the node launched between.
TEST(History, EveryViewGivesAnEndToTheLaunchOfItsNodeAndDoor) {
  const std::string journal = std::string(kJournalHeader) +
                              launchLine("2026-12-24T10:00:00+01:00", 1, 3, "Trivia", "ANN") +
                              launchLine("2026-12-24T10:01:00+01:00", 1, 2, "Word Hunt", "ANN") +
                              endLine("2026-12-24T10:10:00+01:00", 1, 3, 600);
  const std::vector<RecentLaunch> recent = recentLaunches(journal, 10, nullptr);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].door, 2);
  EXPECT_EQ(recent[0].seconds, std::nullopt);
  EXPECT_EQ(recent[1].door, 3);
  EXPECT_EQ(recent[1].seconds, 600);
  const History history = historyOf(journal, {}, nullptr);
  EXPECT_EQ(doorHistoryOf(history, 3)->secondsTotal, 600);
  EXPECT_EQ(doorHistoryOf(history, 2)->secondsTotal, std::nullopt);
}

std::string countedLaunchLine(const std::string& time, int node, int door, const std::string& name,
                              const std::string& caller, int count) {
  std::string line = launchLine(time, node, door, name, caller);
  line.insert(line.size() - 1, "\t" + std::to_string(count));
  return line;
}

std::string failedLine(const std::string& time, int node, int door) {
  return time + "\tfailed\t" + std::to_string(node) + "\t" + std::to_string(door) +
         "\t9\t0001:0005\n";
}

std::string recentText(const std::vector<RecentLaunch>& launches) {
  std::string text;
  for (const RecentLaunch& launch : launches) {
    text += launch.time + " " + std::to_string(launch.node) + " " + std::to_string(launch.door) +
            " " + launch.name + " " + launch.caller + " " +
            (launch.seconds ? std::to_string(*launch.seconds) : "-") + " " +
            (launch.failure ? std::to_string(*launch.failure) : "-") + "\n";
  }
  return text;
}

// The latest launches read from the journal's end are those read from its
// start, for every number of them asked for, every door left out and with
// and without the statistics: a killed run followed by its door's next
// launch, a door's last line above the statistics that an end follows
// (which then belongs to the launch before it), a name given to a door's
// number, failed launches, ends of other nodes and a torn line, a door or
// a caller left out (whose launches take their ends all the same). A reset
// among the launches asked for sends the reading back to the start.
TEST(History, TheLatestLaunchesReadFromTheEndAreThoseReadFromTheStart) {
  const std::string t = "2026-12-24T10:";
  const std::string lines =
      countedLaunchLine(t + "00:00+01:00", 1, 1, "Chess", "ANN", 1) +
      endLine(t + "01:00+01:00", 1, 1, 60) +
      countedLaunchLine(t + "02:00+01:00", 2, 1, "Chess", "BOB", 2) +
      // Killed: the next launch of door 1 counts 2 again.
      countedLaunchLine(t + "03:00+01:00", 3, 2, "Quiz", "CY", 1) +
      countedLaunchLine(t + "04:00+01:00", 1, 1, "Chess", "ANN", 2) +
      endLine(t + "05:00+01:00", 1, 1, 180) + failedLine(t + "06:00+01:00", 2, 3) +
      countedLaunchLine(t + "07:00+01:00", 2, 2, "Quiz", "BOB", 2) +
      // Door 3 is renamed: its first name's line is counted.
      countedLaunchLine(t + "08:00+01:00", 4, 3, "Trivia", "DEE", 7) +
      countedLaunchLine(t + "09:00+01:00", 4, 3, "Trivia II", "DEE", 1) +
      endLine(t + "10:00+01:00", 4, 3, 120) +
      // Node 1's door 1 again, then a last line of door 1 that the
      // statistics' count of 3 leaves out, with an end after it.
      countedLaunchLine(t + "11:00+01:00", 1, 1, "Chess", "ANN", 3) +
      countedLaunchLine(t + "12:00+01:00", 1, 1, "Chess", "ANN", 4) +
      endLine(t + "13:00+01:00", 1, 1, 240) + endLine(t + "14:00+01:00", 3, 2, 300) +
      countedLaunchLine(t + "15:00+01:00", 2, 2, "Quiz", "BOB", 3) + "2026-12-24T10:16\n" +
      kTornNote + countedLaunchLine(t + "17:00+01:00", 3, 4, "Words", "CY", 1);
  StoredStatistics statistics(5);
  statistics[1] = StoredRecord{"Chess", "ANN", "12-24-2026", 3};
  statistics[2] = StoredRecord{"Quiz", "BOB", "12-24-2026", 3};
  statistics[3] = StoredRecord{"Trivia II", "DEE", "12-24-2026", 1};
  statistics[4] = StoredRecord{"Words", "CY", "12-24-2026", 1};
  const std::string earlier =
      countedLaunchLine("2026-12-23T10:00:00+01:00", 1, 1, "Chess", "EVE", 9) +
      endLine("2026-12-23T10:05:00+01:00", 1, 1, 300);
  const struct {
    const char* what;
    std::string journal;
    bool reset;
  } journals[] = {
      {"no reset", std::string(kJournalHeader) + lines, false},
      {"a reset before",
       std::string(kJournalHeader) + earlier + resetLine("2026-12-23T23:00:00+01:00") + lines,
       true},
  };
  for (const auto& journal : journals) {
    for (const StoredStatistics* after : {static_cast<const StoredStatistics*>(nullptr),
                                          static_cast<const StoredStatistics*>(&statistics)}) {
      for (const auto& [excluded, callers] :
           {std::pair<std::vector<int>, std::vector<std::string>>{{}, {}},
            std::pair<std::vector<int>, std::vector<std::string>>{{2}, {}},
            std::pair<std::vector<int>, std::vector<std::string>>{{}, {"ann"}}}) {
        for (const std::size_t limit : {1, 2, 3, 5, 8, 50}) {
          SCOPED_TRACE(std::string(journal.what) + ", limit " + std::to_string(limit) +
                       (after ? ", statistics" : "") + (excluded.empty() ? "" : ", door 2 out") +
                       (callers.empty() ? "" : ", ANN out"));
          const std::string bytes = journal.journal;
          const auto fromEnd = recentLaunchesFromEnd(
              readingFromEnd(bytes, 16), [after] { return after; }, limit, excluded, callers);
          const std::vector<RecentLaunch> fromStart =
              recentLaunches(bytes, limit, after, excluded, callers);
          if (journal.reset && limit == 50) {
            EXPECT_EQ(fromEnd, std::nullopt);
            EXPECT_EQ(fromStart.back().time, "2026-12-23T10:00:00+01:00");
          }
          // Only a reset sends the reading back; the latest few never.
          EXPECT_TRUE(fromEnd || (journal.reset && limit > 3));
          if (fromEnd) {
            EXPECT_EQ(recentText(*fromEnd), recentText(fromStart));
          }
        }
      }
    }
  }
}

}  // namespace
