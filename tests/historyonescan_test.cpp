// The history gathered in the one scan of the journal, where a launch line
// joins the figures only once its verdict is in, held against the same
// figures counted plainly from the counted events in the order of the file
// (the accounting's own second scan): hand-made journals whose verdicts
// come late, then many random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/endpairing.h"
#include "common/journal.h"
#include "common/journalaccounting.h"
#include "tool/history/calendardays.h"
#include "tool/history/excludedcallers.h"
#include "tool/history/history.h"

namespace {

// --- The figures counted in the order of the file ------------------------------

struct PlainCaller {
  long long launches = 0;
  // Distinct door numbers in the order first played, exact repeats left out, so its size is the
  // caller's number of doors.
  std::vector<int> doors;
  // Empty until an end finds one of the caller's launches, which keeps "no end seen" apart from an
  // end of zero seconds.
  std::optional<long long> seconds;
  std::string lastTime;
};

// Running totals while the counted events go by. A launch adds to doors, callers and days and
// enters ends and kept; an end finds its way back through those two. They belong together: a
// number held in ends is an index into kept, so neither may be emptied without the other.
struct PlainFigures {
  long long launches = 0;
  std::map<int, DoorHistory> doors;
  std::map<int, std::vector<std::string>> doorCallers;
  std::map<std::string, PlainCaller> callers;
  std::map<std::string, std::pair<long long, std::vector<std::string>>> days;
  // Launches that fall in the query's earlier window, held apart from the totals above.
  std::map<int, EarlierDoorLaunches> earlier;
  EndPairing ends;
  // The launches kept, by the number pairing gives them: door and caller.
  std::vector<std::pair<int, std::string>> kept;
};

// Days compare as text, which agrees with the calendar because YYYY-MM-DD has fixed width. Both
// edges belong to the window, an absent edge is open, and no window at all admits any day. An edge
// that is no calendar day admits nothing, whatever the other edge says.
bool inDays(const std::optional<DayWindow>& window, const std::string& day) {
  if (!window) return true;
  if (window->firstDay && (!isCalendarDay(*window->firstDay) || day < *window->firstDay)) {
    return false;
  }
  return !window->lastDay || (isCalendarDay(*window->lastDay) && day <= *window->lastDay);
}

// Both conditions must hold: a door the query asks for is still refused when it also stands among
// the excluded ones.
bool doorTaken(const HistoryQuery& query, int door) {
  if (query.door && *query.door != door) return false;
  return std::find(query.excludedDoors.begin(), query.excludedDoors.end(), door) ==
         query.excludedDoors.end();
}

// Raises the count only at a caller's first appearance in met. The comparison is exact, so "BOB"
// and "bob" are two callers here, though leaving callers out disregards letter case.
void addOnce(std::vector<std::string>& met, const std::string& caller, long long& count) {
  if (std::find(met.begin(), met.end(), caller) != met.end()) return;
  met.push_back(caller);
  ++count;
}

// Files one launch under its door, caller and day, or leaves it out of the totals. Either way the
// pairing hears of it, because later ends depend on which launch came last at that node and door.
void plainLaunch(PlainFigures& figures, const HistoryQuery& query, const JournalEventView& event) {
  const std::string day(event.time.substr(0, 10));
  const std::string caller(event.caller);
  const bool taken =
      doorTaken(query, event.door) && !isExcludedCaller(query.excludedCallers, event.caller);
  if (!taken || !inDays(query.window, day)) {
    // Reached with a taken launch only when its day is outside the main window, so where the two
    // windows overlap the launch counts in the main one alone. A query without a main window
    // gathers no earlier launches.
    if (taken && query.earlierWindow && inDays(query.earlierWindow, day)) {
      EarlierDoorLaunches& door = figures.earlier[event.door];
      door.door = event.door;
      // Overwritten at each such launch, so a renamed door shows the name of its latest launch in
      // that window.
      door.name = event.doorName;
      ++door.launches;
    }
    // The launch is paired without a number. Its end then finds nothing to add to, instead of
    // being credited to an earlier kept launch of the same node and door.
    pairLaunch(figures.ends, event, std::nullopt);
    return;
  }
  // Must come before the entry is appended: the size at this moment is the index the entry is
  // about to get. With two launches kept, the new one is number 2 and lands in kept[2].
  pairLaunch(figures.ends, event, figures.kept.size());
  figures.kept.emplace_back(event.door, caller);
  ++figures.launches;
  DoorHistory& door = figures.doors[event.door];
  door.door = event.door;
  door.name = event.doorName;
  ++door.launches;
  door.lastCaller = caller;
  door.lastTime = event.time;
  addOnce(figures.doorCallers[event.door], caller, door.callers);
  PlainCaller& played = figures.callers[caller];
  ++played.launches;
  played.lastTime = event.time;
  if (std::find(played.doors.begin(), played.doors.end(), event.door) == played.doors.end()) {
    played.doors.push_back(event.door);
  }
  auto& [dayLaunches, dayCallers] = figures.days[day];
  ++dayLaunches;
  // The day's number of callers is read later from the size of its list, so the count addOnce
  // raises here is thrown away.
  long long ignored = 0;
  addOnce(dayCallers, caller, ignored);
}

// Credits an end's seconds to the door and caller of the launch it pairs with. The end's own day
// is not checked: a launch on the window's last day keeps its time even when the end is written
// the day after.
void plainEnd(PlainFigures& figures, const JournalEventView& event) {
  const std::optional<std::size_t> launch = pairEnd(figures.ends, event);
  if (!launch) return;
  const auto& [doorNumber, caller] = figures.kept[*launch];
  DoorHistory& door = figures.doors[doorNumber];
  // The first end turns the empty total into a number, so a single end of 0 seconds gives 0 and
  // not an empty value. Ends of 60 and 70 give a total of 130 and a longest of 70.
  door.secondsTotal = door.secondsTotal.value_or(0) + event.seconds;
  door.secondsLongest = std::max(door.secondsLongest.value_or(0), event.seconds);
  ++door.launchesEnded;
  PlainCaller& played = figures.callers[caller];
  played.seconds = played.seconds.value_or(0) + event.seconds;
}

// The history of the counted events taken one by one, as it was counted
// when the views read the journal a second time.
History plainHistoryOf(const std::string& journal, const HistoryQuery& query,
                       const StoredStatistics* statistics) {
  PlainFigures figures;
  History history;
  const JournalScan scan =
      scanCountedJournal(journal, statistics, [&](const JournalEventView& event, std::size_t) {
        // Taken from the first event handed over, of whatever kind, and untouched by later resets,
        // unlike the totals.
        if (!history.firstTime) history.firstTime = std::string(event.time);
        if (event.event == JournalEvent::reset) {
          history.since = std::string(event.time);
          // Without a window the history runs from the last counted reset, so the totals start
          // over. With a window the days decide, and a reset only moves the since time.
          if (!query.window) {
            PlainFigures again;
            again.earlier = std::move(figures.earlier);
            // Replacing the whole struct drops ends and kept together, so an end after the reset
            // cannot reach a launch from before it.
            figures = std::move(again);
          }
        } else if (event.event == JournalEvent::launch) {
          plainLaunch(figures, query, event);
        } else if (event.event == JournalEvent::end) {
          plainEnd(figures, event);
        }
      });
  history.totalLaunches = figures.launches;
  // The map hands the doors over in ascending order of their numbers.
  for (auto& [number, door] : figures.doors) history.doors.push_back(door);
  for (auto& [name, played] : figures.callers) {
    history.callers.push_back(CallerHistory{name, played.launches,
                                            static_cast<long long>(played.doors.size()),
                                            played.seconds, played.lastTime});
  }
  // The callers arrive sorted by name and the sort is stable, so those with equal launches stay in
  // name order. An unstable sort could make the text comparison fail on ties.
  std::stable_sort(
      history.callers.begin(), history.callers.end(),
      [](const CallerHistory& a, const CallerHistory& b) { return a.launches > b.launches; });
  std::optional<std::string> first;
  std::optional<std::string> last;
  if (query.window && query.window->firstDay) first = *query.window->firstDay;
  if (query.window && query.window->lastDay) last = *query.window->lastDay;
  // An edge the window leaves open is filled from the days that had launches; the map's text order
  // makes its first key the earliest day and its last key the latest.
  if (!figures.days.empty()) {
    if (!first) first = figures.days.begin()->first;
    if (!last) last = figures.days.rbegin()->first;
  }
  // With no first day the start is "~", which is no calendar day, so the loop does not run. It
  // also ends when dayAfter returns an empty string past 9999-12-31. A window from 2026-12-22 with
  // its end open and a last launch on the 24th gives the 22nd, 23rd and 24th.
  for (std::string day = first.value_or("~"); last && isCalendarDay(day) && day <= *last;
       day = dayAfter(day, 1)) {
    const auto found = figures.days.find(day);
    // A day within the range that had no launch still gets its entry, with zeros.
    history.days.push_back(found == figures.days.end()
                               ? DayHistory{day, 0, 0}
                               : DayHistory{day, found->second.first,
                                            static_cast<long long>(found->second.second.size())});
  }
  for (auto& [number, door] : figures.earlier) history.earlierDoors.push_back(door);
  history.unreadLines = scan.unreadLines.size();
  return history;
}

std::string textOf(const std::optional<long long>& value) {
  // The dash keeps an absent figure distinct from a real 0 when two histories are compared as
  // text.
  return value ? std::to_string(*value) : "-";
}

// Every figure of a history, one line each, for a difference that reads.
std::string historyText(const History& history) {
  std::ostringstream text;
  text << "since " << history.since.value_or("-") << " first " << history.firstTime.value_or("-")
       << " launches " << history.totalLaunches << " unread " << history.unreadLines << "\n";
  for (const DoorHistory& door : history.doors) {
    text << "door " << door.door << " " << door.name << " " << door.launches << " "
         << textOf(door.secondsTotal) << " " << textOf(door.secondsLongest) << " " << door.callers
         << " " << door.lastCaller << " " << door.lastTime << " " << door.launchesEnded << "\n";
  }
  for (const CallerHistory& caller : history.callers) {
    text << "caller " << caller.caller << " " << caller.launches << " " << caller.doors << " "
         << textOf(caller.secondsTotal) << " " << caller.lastTime << "\n";
  }
  for (const DayHistory& day : history.days) {
    text << "day " << day.day << " " << day.launches << " " << day.callers << "\n";
  }
  for (const EarlierDoorLaunches& door : history.earlierDoors) {
    text << "earlier " << door.door << " " << door.name << " " << door.launches << "\n";
  }
  return text.str();
}

// --- Journals ----------------------------------------------------------------------

std::string launch(const std::string& time, int node, int door, const std::string& name,
                   const std::string& caller, const std::string& count) {
  std::string line = time + "\tlaunch\t" + std::to_string(node) + "\t" + std::to_string(door) +
                     "\t" + name + "\t" + caller;
  // The count is passed as text so that a journal can hold odd forms of it. An empty one drops the
  // column together with its tab.
  if (!count.empty()) line += "\t" + count;
  return line + "\n";
}

std::string end(const std::string& time, int node, int door, long long seconds) {
  return time + "\tend\t" + std::to_string(node) + "\t" + std::to_string(door) + "\t" +
         std::to_string(seconds) + "\t0\n";
}

std::string reset(const std::string& time) { return time + "\treset\t\t\t3\n"; }

StoredStatistics statisticsOf(const std::vector<std::pair<std::string, float>>& records) {
  // Records are indexed by door number and entry 0 is a filler, so the first pair given becomes
  // door 1, the second door 2.
  StoredStatistics stored(1);
  for (const auto& [name, count] : records) stored.push_back(StoredRecord{name, "ANN", "", count});
  return stored;
}

// The queries every journal is counted for: each way a query treats a
// launch, a reset and a caller.
std::vector<HistoryQuery> queriesOf() {
  // Query 0 stays as constructed: no window and nothing left out, so it is the plain case in which
  // resets clear the totals.
  std::vector<HistoryQuery> queries(6);
  queries[1].window = DayWindow{"2026-12-23", "2026-12-24"};
  // Ends the day before query 1's main window begins, so launches on either side of that border
  // must land in the right set of figures.
  queries[1].earlierWindow = DayWindow{"2026-12-21", "2026-12-22"};
  // Written in lower case on purpose of the match: it leaves out "BOB" as well as "bob".
  queries[2].excludedCallers = {"bob"};
  queries[3].door = 2;
  queries[4].excludedDoors = {1};
  queries[4].window = DayWindow{"2026-12-22", std::nullopt};
  queries[5].window = DayWindow{std::nullopt, "2026-12-23"};
  queries[5].excludedCallers = {"ANN"};
  return queries;
}

void expectOneScanAsPlain(const std::string& journal, const StoredStatistics* statistics) {
  const std::vector<HistoryQuery> queries = queriesOf();
  // One call answers all the queries together, while the plain count below scans the journal anew
  // for each query.
  const std::vector<History> histories = historiesOf(journal, queries, statistics);
  // Stops here on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(histories.size(), queries.size());
  for (std::size_t k = 0; k < queries.size(); ++k) {
    SCOPED_TRACE("query " + std::to_string(k));
    EXPECT_EQ(historyText(histories[k]),
              historyText(plainHistoryOf(journal, queries[k], statistics)))
        << journal;
  }
}

// Lines of the same day share one timestamp in the cases below; their order in the journal alone
// says which came first.
constexpr const char* kDay22 = "2026-12-22T10:00:00+01:00";
constexpr const char* kDay23 = "2026-12-23T10:00:00+01:00";
constexpr const char* kDay24 = "2026-12-24T10:00:00+01:00";

struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::optional<StoredStatistics> statistics;
};

// A launch line's count tells whether it stood. In the first case BOB's launch on node 1 shows 6,
// and a later one on node 2 shows 6 again, so BOB's was never counted. It drops out, and its end
// of 60 seconds goes to ANN's launch with count 5. The other cases delay that verdict further,
// through resets, renames or the statistics.
TEST(HistoryOneScan, LateVerdictsGiveTheFiguresOfTheCountedEvents) {
  const std::vector<Case> cases = {
      {"a killed launch's end goes to the launch it came after",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), launch(kDay23, 1, 1, "Chess", "BOB", "6"),
        end(kDay23, 1, 1, 60), launch(kDay24, 2, 1, "Chess", "ANN", "6")},
       std::nullopt},
      {"a killed launch decided only by the statistics, its end held until then",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), launch(kDay23, 1, 1, "Chess", "BOB", "6"),
        end(kDay24, 1, 1, 70), end(kDay24, 1, 1, 80)},
       statisticsOf({{"Chess", 5}})},
      {"a reset without effect and no window: the figures before it go on",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), reset(kDay23), end(kDay23, 1, 1, 90),
        launch(kDay23, 2, 2, "Darts", "BOB", "1"), launch(kDay24, 1, 1, "Chess", "BOB", "6")},
       std::nullopt},
      {"a reset decided by the statistics alone, with ends after it",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), reset(kDay23), end(kDay23, 1, 1, 90),
        launch(kDay23, 1, 2, "Darts", "BOB", "1"), end(kDay24, 1, 2, 15)},
       statisticsOf({{"Chess", 5}, {"Darts", 1}})},
      {"a rename across an undecided reset: two undecided launches at one node's door",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), reset(kDay23),
        launch(kDay23, 1, 1, "Chess II", "BOB", "1"), end(kDay23, 1, 1, 40),
        launch(kDay24, 2, 1, "Chess", "ANN", "5"), launch(kDay24, 2, 1, "Chess II", "BOB", "1")},
       statisticsOf({{"Chess II", 1}})},
      {"a launch left out over an undecided one: that one is open again at its node's door",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), reset(kDay23),
        launch(kDay23, 1, 1, "Chess II", "BOB", "1"), launch(kDay23, 2, 1, "Chess II", "CY", "1"),
        launch(kDay24, 2, 1, "Chess", "ANN", "6"), end(kDay24, 1, 1, 25)},
       statisticsOf({{"Chess", 6}})},
      {"the first line left out: the journal begins with the next",
       {launch(kDay22, 1, 1, "Chess", "ANN", "5"), launch(kDay23, 2, 1, "Chess", "BOB", "5")},
       statisticsOf({{"Chess", 5}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string journal = kJournalHeader;
    for (const std::string& line : c.lines) journal += line;
    expectOneScanAsPlain(journal, c.statistics ? &*c.statistics : nullptr);
  }
}

// A random journal of few nodes, doors and callers, so that every line
// meets another of its door: kills, restarts, renames, names given back,
// ends of launches left out, resets with and without effect, lines of
// earlier builds and torn ones.
std::string randomJournal(std::mt19937& random) {
  const std::vector<std::string> names = {"Chess", "Chess II"};
  const std::vector<std::string> callers = {"ANN", "BOB", "bob", "CY"};
  const std::vector<std::string> days = {"2026-12-21", "2026-12-22", "2026-12-23", "2026-12-24"};
  // Last count by door and name. A new pair starts at 0, so its first launch normally shows 1, and
  // a door given back an old name resumes that name's count.
  std::map<std::pair<int, std::string>, int> counts;
  std::string journal = kJournalHeader;
  const int lines = std::uniform_int_distribution<int>(1, 60)(random);
  std::size_t day = 0;
  for (int k = 0; k < lines; ++k) {
    const auto pick = [&random](int most) {
      return std::uniform_int_distribution<int>(0, most - 1)(random);
    };
    // The day moves on about once in eight lines and never back, then stays at the last one, so
    // times in the journal never decrease.
    if (pick(8) == 0 && day + 1 < days.size()) ++day;
    const std::string time = days[day] + "T10:00:00+01:00";
    const int node = 1 + pick(2);
    const int door = 1 + pick(3);
    // Out of 20 draws, 0 to 8 write a launch, 9 to 14 an end, 15 a failed launch, 16 and 17 a
    // reset, 18 a torn line with its note, and 19 an unreadable line.
    const int what = pick(20);
    if (what < 9) {
      const std::string name = door == 1 ? names[static_cast<std::size_t>(pick(2))] : "Darts";
      int& count = counts[{door, name}];
      const int step = pick(10);
      // Step 0 repeats the last count, as after a killed run; step 1 starts again at 1; the others
      // go up by one.
      count = step == 0 ? count : step == 1 ? 1 : count + 1;
      // Only the written text changes for steps 2 and 3, while the stored count has still gone up.
      // After a count of 4, step 2 writes none but stores 5, and an ordinary launch next shows 6.
      const std::string shown = step == 2 ? "" : step == 3 ? "1E+07" : std::to_string(count);
      journal += launch(time, node, door, name, callers[static_cast<std::size_t>(pick(4))], shown);
    } else if (what < 15) {
      // Node and door are drawn without regard to open launches, so some ends match no launch at
      // all.
      journal += end(time, node, door, pick(1000));
    } else if (what < 16) {
      journal += time + "\tfailed\t" + std::to_string(node) + "\t" + std::to_string(door) +
                 "\t5\t0001:0006\n";
    } else if (what < 18) {
      journal += reset(time);
      // Half of the resets also restart the counts, as a reset that took effect would; after the
      // rest the counts run on as if it had not happened.
      if (pick(2) == 0) counts.clear();
    } else if (what < 19) {
      journal += time + "\tlaunch\t1\t1\tChess\tAN\n" + "#torn\tthe line above was cut short\n";
    } else {
      journal += "not a line\n";
    }
  }
  return journal;
}

TEST(HistoryOneScan, RandomJournalsGiveTheFiguresOfTheCountedEvents) {
  // The fixed seed repeats the same journals from run to run with one standard library. The
  // distributions may draw differently in another, so a failing run number need not carry over.
  std::mt19937 random(36);
  // Doors 1, 2 and 3 in that order. The same records serve for random journals, so their counts
  // may agree with a journal's last lines or lie below or above them.
  const StoredStatistics stored = statisticsOf({{"Chess", 3}, {"Darts", 2}, {"Darts", 9}});
  for (int run = 0; run < 20000; ++run) {
    const std::string journal = randomJournal(random);
    // Every third run, beginning with the first, goes without statistics, so verdicts there rest
    // on the journal's lines alone.
    expectOneScanAsPlain(journal, run % 3 == 0 ? nullptr : &stored);
    // Stops at the first journal that differs, which the failure message prints in full, before
    // thousands more can bury it.
    if (HasFailure()) break;
  }
}

}  // namespace
