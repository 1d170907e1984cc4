// zalto web: the names on the page taken as text, the page put in place
// as a web server must find it, and the page itself, run as an operator
// runs it and rendered in a real browser.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/cp437.h"
#include "common/journal.h"
#include "platform/linux_platform.h"
#include "platform/linux_published.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/displaycodes.h"
#include "tool/base/publishedfile.h"
#include "tool/history/calendardays.h"
#include "tool/history/history.h"
#include "tool/web/figures.h"
#include "tool/web/htmltext.h"
#include "tool/web/page.h"
#include "tool/web/policydigest.h"

namespace fs = std::filesystem;

namespace {

const std::string kScreenshotFolder = ZALTO_SCREENSHOT_DIR;

// --- Names as page text -------------------------------------------------------

struct NameCase {
  const char* given;  // UTF-8, or code page 437 where `cp437`
  bool cp437;
  const char* shown;  // the HTML
};

TEST(PageText, NamesAreTextWithoutDisplayCodes) {
  const std::vector<NameCase> cases = {
      {"<script>alert(1)</script>", false, "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & Jerry's \"Door\"", false, "Tom &amp; Jerry&#39;s &quot;Door&quot;"},
      {"&amp;", false, "&amp;amp;"},
      {"@0C@Red @1f@Door", false, "Red Door"},
      {"@CLS@Clear", false, "Clear"},
      // Not a code: kept as the host shows it.
      {"@ZZ@ me@0C x@", false, "@ZZ@ me@0C x@"},
      {"@0<@", false, "@0&lt;@"},
      // A code cannot be made by taking another out.
      {"@0@0C@C@", false, "@0C@"},
      {"\xC9\xCD\xBB Box \xC8\xCD\xBC", true, "╔═╗ Box ╚═╝"},
      {"@0E@\xDB\xB2\xB1", true, "█▓▒"},
      // Control bytes of code page 437 are its graphic forms.
      {"\x1B[2J\x01", true, "←[2J☺"},
      {"Caf\xC3\xA9 \xE2\x99\xA5", false, "Café ♥"},
      // A journal edited by hand: no UTF-8, or control characters.
      {"bad \xFF\xC3 end", false, "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"over\xC0\xAFlong", false, "over\xEF\xBF\xBD\xEF\xBF\xBDlong"},
      {"ring\x07\x1B[0m", false, "ring\xEF\xBF\xBD\xEF\xBF\xBD[0m"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // C1 controls, U+0080 to U+009F (NEL, CSI), are controls too; U+00A0
      // and DEL's neighbour "~" are text.
      {"a\xC2\x80"
       "b\xC2\x85"
       "c\xC2\x9B"
       "2J\xC2\x9F"
       "d",
       false,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"
       "2J\xEF\xBF\xBD"
       "d"},
      {"no\xC2\xA0"
       "break~\x7F",
       false,
       "no\xC2\xA0"
       "break~\xEF\xBF\xBD"},
  };
  for (const NameCase& name : cases) {
    const std::string utf8 = name.cp437 ? utf8FromCp437(name.given) : name.given;
    EXPECT_EQ(htmlOfName(utf8), name.shown) << name.given;
  }
}

TEST(PageText, DisplayCodesTakenOutOfAnyBytes) {
  const std::map<std::string, std::string> cases = {
      {"@0C@", ""},     {"A@CLS@@CLS@B", "AB"}, {"@cls@", "@cls@"}, {"\xC9@1F@\xBB", "\xC9\xBB"},
      {"@@0C@@", "@@"}, {"@0C", "@0C"},
  };
  for (const auto& [given, left] : cases) EXPECT_EQ(withoutDisplayCodes(given), left) << given;
}

// --- The page from its figures ------------------------------------------------

WebPage hostilePage() {
  WebPage page;
  page.title = "<Board> & \"friends\"";
  page.madeAt = "2026-12-24T16:07:35+01:00";
  page.days = 3;
  page.journal = true;
  page.windowStart = "2026-12-22";
  page.windowEnd = "2026-12-24";
  page.journalBegins = "2026-12-23";
  page.doors = {
      {1, "@0C@<script>alert(1)</script>", 7, "<img src=x onerror=alert(1)>", "2026-12-24"},
      {2, "\xE2\x95\x94\xE2\x95\x90 Box", 2, "O'Hara", "2026-12-23"}};
  page.daily = {{"2026-12-22", 0}, {"2026-12-23", 2}, {"2026-12-24", 7}};
  page.plays = {{"2026-12-24T16:00:00+01:00", 1, 1, "@0C@<script>alert(1)</script>",
                 "<img src=x onerror=alert(1)>", 754}};
  page.callers = {{"<img src=x onerror=alert(1)>", 7, 754}};
  page.doorTimes = {{1, "@0C@<script>alert(1)</script>", 7, 2, 754, 600}};
  page.windowDoors = {{1, "@0C@<script>alert(1)</script>", 7, 1, 1}, {2, "Box", 2, 1, 0}};
  page.players = 1;
  page.daysCovered = 2;
  return page;
}

// The name of every element the page holds.
std::set<std::string> elementsOf(const std::string& html) {
  std::set<std::string> names;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t end = at + 1;
    if (end < html.size() && (html[end] == '/' || html[end] == '!')) ++end;
    const std::size_t start = end;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) != 0) ++end;
    names.insert(html.substr(start, end - start));
  }
  return names;
}

TEST(Page, HostileNamesNeverBecomeMarkup) {
  const std::string html = webPageHtml(hostilePage());
  // Only the page's own elements, whatever the names hold.
  const std::set<std::string> own = {
      "DOCTYPE", "html", "head", "meta",    "title", "style", "body",    "header", "h1",
      "h2",      "p",    "main", "section", "div",   "table", "caption", "thead",  "tbody",
      "tfoot",   "tr",   "th",   "td",      "br",    "span",  "time",    "footer"};
  for (const std::string& name : elementsOf(html)) EXPECT_EQ(own.count(name), 1U) << name;
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("@0C@"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(html.find("<title>&lt;Board&gt; &amp; &quot;friends&quot;</title>"), std::string::npos);
  EXPECT_NE(html.find("╔═ Box"), std::string::npos);
  EXPECT_NE(html.find("O&#39;Hara"), std::string::npos);
}

TEST(Page, StandsAloneForEveryReader) {
  const std::string html = webPageHtml(hostilePage());
  for (const char* part :
       {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "name=\"viewport\"",
        "prefers-color-scheme:dark", "<caption>", "<th scope=\"col\"", "<th scope=\"row\"",
        "<span class=\"d\">12 min</span> <span class=\"d\">34 s</span>",
        "<span class=\"d\">10 min</span> <span class=\"d\">00 s</span>",
        "<time datetime=\"2026-12-24T16:07:35+01:00\">",
        "The history begins on <span class=\"d\">2026-12-23</span>.",
        // Every day with its weekday and its count, the latest first.
        "<caption>9 launches in all, at most 7 a day; the latest day first</caption>",
        "<th scope=\"row\" class=\"d\">Thu 2026-12-24</th><td class=\"n\">7<div",
        "<th scope=\"row\" class=\"d\">Tue 2026-12-22</th><td class=\"n\">0<div",
        "<div class=\"scroll\" tabindex=\"0\" role=\"region\" aria-label=\"Recent plays\">"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_LT(html.find("Thu 2026-12-24"), html.find("Tue 2026-12-22"));
  // Each table in a box of its own that a keyboard reaches.
  std::size_t tables = 0;
  std::size_t regions = 0;
  for (std::size_t at = html.find("<table"); at != std::string::npos;
       at = html.find("<table", at + 1)) {
    ++tables;
    const std::size_t line = html.rfind('\n', at) + 1;
    if (html.substr(line, at - line).find("tabindex=\"0\" role=\"region\" aria-label=\"") !=
        std::string::npos) {
      ++regions;
    }
  }
  EXPECT_EQ(tables, 6U);
  EXPECT_EQ(regions, tables);
  // Nothing fetched from elsewhere, nothing run.
  for (const char* part : {"http:", "https:", "<link", "<script", "@import", "url("}) {
    EXPECT_EQ(html.find(part), std::string::npos) << part;
  }
}

TEST(Page, WithoutTheJournalSaysWhatItNeeds) {
  WebPage page = hostilePage();
  page.journal = false;
  page.daily.clear();
  page.callers.clear();
  page.doorTimes.clear();
  const std::string html = webPageHtml(page);
  EXPECT_EQ(html.find("class=\"days\""), std::string::npos);
  // The doors played, the daily chart, the plays, the callers and the time
  // in door each say so, in a reader's words: no file and no command of
  // the operator's.
  std::size_t notes = 0;
  for (std::size_t at = html.find("No history is kept yet."); at != std::string::npos;
       at = html.find("No history is kept yet.", at + 1)) {
    ++notes;
  }
  EXPECT_EQ(notes, 5U);
  for (const char* word : {"ZALTO.", "journal", "zalto launch"}) {
    EXPECT_EQ(html.find(word), std::string::npos) << word;
  }
  EXPECT_NE(html.find("each door's last launch"), std::string::npos);
}

// A launch whose end is not known, and a caller none of whose launches
// has one, show "-", as zalto report does; a time that is known, even
// none at all, shows it.
TEST(Page, UnknownTimesAreADash) {
  WebPage page = hostilePage();
  page.plays = {{"2026-12-24T16:00:00+01:00", 1, 1, "Chess", "ANN", std::nullopt},
                {"2026-12-24T15:00:00+01:00", 1, 1, "Chess", "BOB", 0}};
  page.callers = {{"ANN", 1, std::nullopt}, {"BOB", 1, 0}};
  const std::string html = webPageHtml(page);
  for (const char* row : {"<td>ANN</td><td class=\"n t\">-</td>",
                          "<td>BOB</td><td class=\"n t\"><span class=\"d\">0 s</span></td>",
                          "<th scope=\"row\">ANN</th><td class=\"n\">1<div",
                          "</div></td><td class=\"n t\">-</td></tr>\n<tr><th scope=\"row\">BOB"}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(html.find("<td class=\"n t\"></td>"), std::string::npos);
}

TEST(Page, DurationsAsAReaderTakesThemIn) {
  const std::map<long long, std::string> cases = {
      {0, "0 s"},           {59, "59 s"},           {60, "1 min 00 s"}, {754, "12 min 34 s"},
      {3600, "1 h 00 min"}, {90061, "25 h 01 min"}, {-5, "0 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

// Each door's launches in the window against the days before it, with
// its launches a day and its players, and the row of all doors, whose
// players are the distinct callers of every door.
TEST(Page, DoorsPlayedSetAgainstTheDaysBefore) {
  WebPage page = hostilePage();
  page.earlierKnown = true;
  page.daysCovered = 25;
  page.windowDoors = {{1, "Chess", 7, 3, 5},
                      {2, "Trivia", 2, 1, 0},
                      {3, "Same", 3, 2, 3},
                      {5, "Rare", 1, 1, 2},
                      {4, "Gone", 0, 0, 12}};
  page.players = 4;
  const std::string html = webPageHtml(page);
  for (const char* row :
       {"<th scope=\"col\">Door</th><th scope=\"col\" class=\"n\">Launches</th><th scope=\"col\" "
        "class=\"n\">Change</th><th scope=\"col\" class=\"n\">Per day</th><th scope=\"col\" "
        "class=\"n\">Players</th>",
        "<th scope=\"row\">Chess</th><td class=\"n\">7</td><td class=\"n\">+2</td><td "
        "class=\"n\">0.3</td><td class=\"n\">3</td>",
        "<th scope=\"row\">Trivia</th><td class=\"n\">2</td><td class=\"n\">new</td><td "
        "class=\"n\">0.1</td><td class=\"n\">1</td>",
        "<th scope=\"row\">Same</th><td class=\"n\">3</td><td class=\"n\">0</td>",
        // A door played at all is played more than 0.0 times a day.
        "<th scope=\"row\">Rare</th><td class=\"n\">1</td><td class=\"n\">\u22121</td><td "
        "class=\"n\">&lt;0.1</td>",
        // A loss is a minus sign, never the dash of a time nobody knows.
        "<th scope=\"row\">Gone</th><td class=\"n\">0</td><td class=\"n\">\u221212</td><td "
        "class=\"n\">0.0</td><td class=\"n\">0</td>",
        "<tfoot>\n<tr><th scope=\"row\">All doors</th><td class=\"n\">13</td><td "
        "class=\"n\">\u22129</td><td class=\"n\">0.5</td><td class=\"n\">4</td></tr>\n</tfoot>",
        "the change is against the 3 days before"}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
  // Without the days before, no change; with no day of the window
  // covered, no launches a day.
  page.earlierKnown = false;
  page.daysCovered = 0;
  const std::string shorter = webPageHtml(page);
  EXPECT_EQ(shorter.find("Change"), std::string::npos);
  EXPECT_EQ(shorter.find(">new<"), std::string::npos);
  EXPECT_NE(shorter.find("<th scope=\"row\">Chess</th><td class=\"n\">7</td><td "
                         "class=\"n\">-</td><td class=\"n\">3</td>"),
            std::string::npos);
  EXPECT_NE(shorter.find("the history is too short to set them against the 3 days before"),
            std::string::npos);
}

// The time a play takes, over the plays whose end is known, rounded to
// the second; the row of all doors adds them up, and its longest play is
// the longest of all.
TEST(Page, TimePerPlayOverThePlaysWithAnEnd) {
  WebPage page = hostilePage();
  page.doorTimes = {{1, "Chess", 5, 2, 1801, 1500}, {2, "Trivia", 3, 3, 90, 40}};
  const std::string html = webPageHtml(page);
  for (const char* row :
       {"<th scope=\"row\">Chess</th><td class=\"n t\"><span class=\"d\">30 min</span> <span "
        "class=\"d\">01 s</span><div class=\"bar\" aria-hidden=\"true\"><div "
        "class=\"w100\"></div></div></td><td class=\"n t\"><span class=\"d\">15 min</span> "
        "<span class=\"d\">01 s</span></td><td class=\"n t\"><span class=\"d\">25 min</span> "
        "<span class=\"d\">00 s</span></td><td class=\"n\">5</td>",
        "<th scope=\"row\">Trivia</th><td class=\"n t\"><span class=\"d\">1 min</span> <span "
        "class=\"d\">30 s</span><div class=\"bar\" aria-hidden=\"true\"><div "
        "class=\"w4\"></div></div></td><td class=\"n t\"><span class=\"d\">30 s</span></td>",
        "<tfoot>\n<tr><th scope=\"row\">All doors</th><td class=\"n t\"><span class=\"d\">31 "
        "min</span> <span class=\"d\">31 s</span></td><td class=\"n t\"><span class=\"d\">6 "
        "min</span> <span class=\"d\">18 s</span></td><td class=\"n t\"><span class=\"d\">25 "
        "min</span> <span class=\"d\">00 s</span></td><td class=\"n\">8</td></tr>\n</tfoot>"}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
}

// --- The figures from the files -----------------------------------------------

StoredStatistics storedDoors(const std::vector<StoredRecord>& records) {
  StoredStatistics stored(1);
  stored.insert(stored.end(), records.begin(), records.end());
  return stored;
}

std::string journalOf(const std::vector<JournalEntry>& entries) {
  std::string bytes = kJournalHeader;
  for (const JournalEntry& entry : entries) bytes += journalLine(entry);
  return bytes;
}

JournalEntry launchAt(const std::string& time, int node, int door, const std::string& caller) {
  JournalEntry entry;
  entry.time = time;
  entry.node = node;
  entry.door = door;
  entry.doorName = "Door " + std::to_string(door);
  entry.caller = caller;
  return entry;
}

JournalEntry endAt(const std::string& time, int node, int door, long long seconds) {
  JournalEntry entry;
  entry.event = JournalEvent::end;
  entry.time = time;
  entry.node = node;
  entry.door = door;
  entry.seconds = seconds;
  return entry;
}

WebRequest requestOn(int year, int month, int day, int days, std::vector<int> excluded = {}) {
  LocalTime now;
  now.date = CalendarDate{year, month, day};
  now.hour = 9;
  return WebRequest{"", days, std::move(excluded), now, {}};
}

TEST(Figures, DoorsLeftOutAreInNoFigure) {
  const StoredStatistics stored = storedDoors({{"Chess", "ANN", "12-24-2026", 5},
                                               {"Hidden", "BEN", "12-24-2026", 9},
                                               {"Never", "PELVARIN SOFTWARE", "", 0}});
  const std::string journal = journalOf({launchAt("2026-12-23T10:00:00+00:00", 1, 1, "ANN"),
                                         launchAt("2026-12-24T08:00:00+00:00", 2, 2, "BEN"),
                                         endAt("2026-12-24T08:30:00+00:00", 2, 2, 1800),
                                         launchAt("2026-12-24T08:40:00+00:00", 1, 1, "CID"),
                                         endAt("2026-12-24T08:50:00+00:00", 1, 1, 600)});
  const WebPage page = webPageOf(stored, journal, requestOn(2026, 12, 24, 2, {2}), &stored);
  ASSERT_EQ(page.doors.size(), 2U);
  EXPECT_EQ(page.doors[0].name, "Chess");
  // A door nobody launched shows no caller of its own.
  EXPECT_EQ(page.doors[1].lastCaller, "");
  ASSERT_EQ(page.daily.size(), 2U);
  EXPECT_EQ(page.daily[0].date, "2026-12-23");
  EXPECT_EQ(page.daily[1].launches, 1);
  ASSERT_EQ(page.plays.size(), 2U);
  EXPECT_EQ(page.plays[0].caller, "CID");
  EXPECT_EQ(page.plays[0].seconds, 600);
  for (const PageCaller& caller : page.callers) EXPECT_NE(caller.name, "BEN");
  ASSERT_EQ(page.doorTimes.size(), 1U);
  EXPECT_EQ(page.doorTimes[0].secondsTotal, 600);
  EXPECT_EQ(page.title, kDefaultPageTitle);
  EXPECT_EQ(page.windowStart, "2026-12-23");
  EXPECT_EQ(page.journalBegins, "2026-12-23");
}

// A board's launches over nine days, as a list to count from.
struct BoardLaunch {
  const char* day;
  int door;
  const char* caller;
  std::optional<long long> seconds;  // an end, when the door's end was journalled
};

const std::vector<BoardLaunch> kNineDays = {
    {"2026-12-18", 1, "ANN", std::nullopt},  // before both windows
    {"2026-12-19", 1, "ANN", std::nullopt},  // the first day before the window
    {"2026-12-19", 2, "BOB", 300},
    {"2026-12-21", 1, "CID", std::nullopt},  // the last day before it
    {"2026-12-21", 4, "DAN", std::nullopt},  // a door not played since
    {"2026-12-22", 1, "ANN", std::nullopt},  // the window's first day
    {"2026-12-22", 1, "ANN", 60},
    {"2026-12-22", 1, "BOB", std::nullopt},
    {"2026-12-22", 2, "BOB", 120},
    {"2026-12-22", 3, "EVE", std::nullopt},  // a door new to the window
    {"2026-12-24", 1, "CID", std::nullopt},
    {"2026-12-24", 3, "EVE", 600},
    {"2026-12-24", 3, "FAY", 1200},
    {"2026-12-24", 3, "FAY", std::nullopt},
    {"2026-12-25", 1, "GUS", std::nullopt},  // a clock set ahead: after the window
};

std::string journalOfLaunches(const std::vector<BoardLaunch>& launches) {
  std::vector<JournalEntry> entries;
  int minute = 0;
  for (const BoardLaunch& launch : launches) {
    const std::string time = fmt::format("{}T10:{:02}:00+00:00", launch.day, minute++);
    entries.push_back(launchAt(time, 1, launch.door, launch.caller));
    if (launch.seconds) {
      entries.push_back(endAt(fmt::format("{}T10:{:02}:30+00:00", launch.day, minute - 1), 1,
                              launch.door, *launch.seconds));
    }
  }
  return journalOf(entries);
}

// The window's doors, their players and the days before it, against a
// count of the launches made here, with a door left out or none.
TEST(Figures, PlayersAndTheDaysBeforeAgainstACountOfTheLaunches) {
  const StoredStatistics stored = storedDoors({{"Door 1", "ANN", "12-24-2026", 9},
                                               {"Door 2", "BOB", "12-22-2026", 2},
                                               {"Door 3", "FAY", "12-24-2026", 4},
                                               {"Door 4", "DAN", "12-21-2026", 1}});
  const std::string journal = journalOfLaunches(kNineDays);
  for (const std::vector<int>& excluded : {std::vector<int>{}, std::vector<int>{2}}) {
    SCOPED_TRACE(excluded.empty() ? "every door" : "door 2 left out");
    const auto counted = [&](const BoardLaunch& launch, const char* first, const char* last) {
      return std::find(excluded.begin(), excluded.end(), launch.door) == excluded.end() &&
             std::string(launch.day) >= first && std::string(launch.day) <= last;
    };
    // Each door's launches, launches before the window and players.
    std::map<int, std::tuple<long long, long long, std::set<std::string>>> doors;
    std::set<std::string> everyPlayer;
    std::map<int, std::pair<long long, long long>> ended;  // launches, seconds
    for (const BoardLaunch& launch : kNineDays) {
      if (counted(launch, "2026-12-22", "2026-12-24")) {
        ++std::get<0>(doors[launch.door]);
        std::get<2>(doors[launch.door]).insert(launch.caller);
        everyPlayer.insert(launch.caller);
        if (launch.seconds) {
          ++ended[launch.door].first;
          ended[launch.door].second += *launch.seconds;
        }
      } else if (counted(launch, "2026-12-19", "2026-12-21")) {
        ++std::get<1>(doors[launch.door]);
      }
    }
    std::map<int, std::tuple<long long, long long, long long>> counts;
    for (const auto& [door, figures] : doors) {
      const auto& [launches, earlier, players] = figures;
      counts[door] = {launches, earlier, static_cast<long long>(players.size())};
    }

    const WebPage page = webPageOf(stored, journal, requestOn(2026, 12, 24, 3, excluded), &stored);
    std::map<int, std::tuple<long long, long long, long long>> shown;
    for (const PageWindowDoor& door : page.windowDoors) {
      shown[door.door] = {door.launches, door.earlierLaunches, door.players};
    }
    EXPECT_EQ(shown, counts);
    EXPECT_EQ(page.players, static_cast<long long>(everyPlayer.size()));
    // Most launches first; a door played only before the window is last.
    for (std::size_t k = 1; k < page.windowDoors.size(); ++k) {
      EXPECT_GE(page.windowDoors[k - 1].launches, page.windowDoors[k].launches);
    }
    ASSERT_FALSE(page.windowDoors.empty());
    EXPECT_EQ(page.windowDoors.back().door, 4);
    EXPECT_TRUE(page.earlierKnown);
    EXPECT_EQ(page.daysCovered, 3);
    std::map<int, std::pair<long long, long long>> shownEnded;
    for (const PageDoorTime& door : page.doorTimes) {
      shownEnded[door.door] = {door.launchesEnded, door.secondsTotal};
      EXPECT_EQ(door.launches, std::get<0>(counts[door.door])) << door.door;
    }
    EXPECT_EQ(shownEnded, ended);
  }
}

// The history covers the days from its first event on: launches a day
// are taken over the window's days it covers, and the days before the
// window are set against only when it covers them all.
TEST(Figures, TheDaysTheHistoryCovers) {
  const StoredStatistics stored = storedDoors({{"Door 1", "ANN", "12-24-2026", 9}});
  const struct {
    std::string journal;
    bool earlierKnown;
    long long daysCovered;
  } cases[] = {
      {journalOfLaunches({{"2026-12-19", 1, "ANN", std::nullopt}}), true, 3},
      {journalOfLaunches({{"2026-12-20", 1, "ANN", std::nullopt}}), false, 3},
      {journalOfLaunches({{"2026-12-22", 1, "ANN", std::nullopt}}), false, 3},
      {journalOfLaunches({{"2026-12-24", 1, "ANN", std::nullopt}}), false, 1},
      {journalOfLaunches({{"2026-12-25", 1, "ANN", std::nullopt}}), false, 0},
      // A reset is an event of the history too; a journal of none covers
      // every day and has nothing to set against.
      {journalOf({[] {
         JournalEntry reset;
         reset.event = JournalEvent::reset;
         reset.time = "2026-12-10T09:00:00+00:00";
         return reset;
       }()}),
       true, 3},
      {journalOf({}), false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const WebPage page = webPageOf(stored, c.journal, requestOn(2026, 12, 24, 3), &stored);
    EXPECT_EQ(page.earlierKnown, c.earlierKnown);
    EXPECT_EQ(page.daysCovered, c.daysCovered);
  }
}

TEST(Figures, AJournalOfGarbageGivesWhatCanBeRead) {
  const StoredStatistics stored = storedDoors({{"Chess", "ANN", "12-24-2026", 5}});
  const std::string journal = std::string(kJournalHeader) + "\x01\x02 garbage\n\xFF\xFE\n" +
                              journalLine(launchAt("2026-12-24T08:00:00+00:00", 1, 1, "ANN")) +
                              "2026-12-24T09:00:00+00:00\tlaunch\tx\ty\n" + "torn\tlast";
  const WebPage page = webPageOf(stored, journal, requestOn(2026, 12, 24, 30), &stored);
  EXPECT_TRUE(page.journal);
  EXPECT_EQ(page.unreadJournalLines, 3U);
  ASSERT_EQ(page.plays.size(), 1U);
  EXPECT_EQ(page.daily.back().launches, 1);
  EXPECT_NE(webPageHtml(page).find("3 lines of the history could not be read"), std::string::npos);
}

TEST(Figures, WithoutTheJournalTheLastLaunchOfEachDoor) {
  const StoredStatistics stored = storedDoors({{"Chess", "ANN", "12-20-2026", 5},
                                               {"Trivia", "BEN", "12-24-2026", 1},
                                               {"Never", "PELVARIN SOFTWARE", "", 0}});
  const WebPage page = webPageOf(stored, std::nullopt, requestOn(2026, 12, 24, 30), &stored);
  EXPECT_FALSE(page.journal);
  ASSERT_EQ(page.plays.size(), 2U);
  EXPECT_EQ(page.plays[0].name, "Trivia");
  EXPECT_EQ(page.plays[0].time, "2026-12-24");
  EXPECT_TRUE(page.daily.empty());
}

// The names and callers ZALTO.STA stores are code page 437: the page shows
// each byte as the character a DOS screen shows, 80h to 9Fh letters and
// signs, never the C1 controls those numbers are elsewhere.
TEST(Figures, StoredNamesAreCodePage437) {
  const std::string highBytes =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
      "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F";
  const std::string shownHighBytes =
      "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC"
      "\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2"
      "\u00A3\u00A5\u20A7\u0192";
  const StoredStatistics stored =
      storedDoors({{"\xC9\xCD\xBB " + highBytes, "J\x94RG \xE1\xFF", "12-24-2026", 5}});
  const std::string name = "\u2554\u2550\u2557 " + shownHighBytes;
  const std::string caller = "J\u00F6RG \u00DF\u00A0";
  for (const std::optional<std::string>& journal :
       {std::optional<std::string>(), std::optional<std::string>(journalOf({}))}) {
    SCOPED_TRACE(journal ? "with the journal" : "without it");
    const WebPage page = webPageOf(stored, journal, requestOn(2026, 12, 24, 30), &stored);
    ASSERT_EQ(page.doors.size(), 1U);
    EXPECT_EQ(page.doors[0].name, name);
    EXPECT_EQ(page.doors[0].lastCaller, caller);
    const std::string html = webPageHtml(page);
    EXPECT_NE(html.find(name), std::string::npos);
    EXPECT_NE(html.find(caller), std::string::npos);
    if (!journal) {
      ASSERT_EQ(page.plays.size(), 1U);
      EXPECT_EQ(page.plays[0].name, name);
      EXPECT_EQ(page.plays[0].caller, caller);
    }
  }
}

// Anyone who may write the journal may put any characters in it: the C1
// controls of its names never reach the page, which shows U+FFFD.
TEST(Figures, ControlsOfTheJournalNeverReachThePage) {
  const StoredStatistics stored = storedDoors({{"Chess", "ANN", "12-24-2026", 5}});
  JournalEntry launch = launchAt("2026-12-24T08:00:00+00:00", 1, 1,
                                 "ANN\xC2\x9B"
                                 "2J");
  launch.doorName = "Chess\xC2\x85\xC2\x80";
  const WebPage page = webPageOf(stored, journalOf({launch}), requestOn(2026, 12, 24, 30), &stored);
  const std::string html = webPageHtml(page);
  EXPECT_NE(html.find("ANN\xEF\xBF\xBD"
                      "2J"),
            std::string::npos);
  EXPECT_NE(html.find("Chess\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  for (char32_t point = 0x80; point <= 0x9F; ++point) {
    const std::string c1 = {'\xC2', static_cast<char>(point)};
    EXPECT_EQ(html.find(c1), std::string::npos) << std::hex << static_cast<int>(point);
  }
}

// --- Putting the page in place ----------------------------------------------

class PageFile : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = "/tmp/zwebXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    page = folder / "Stats.html";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Every entry of the folder with its kind, mode and bytes.
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
      struct stat status {};
      lstat(entry.path().c_str(), &status);
      entries[entry.path().filename()] =
          std::to_string(status.st_mode) + " " + fileBytes(entry.path()).value_or("");
    }
    return entries;
  }

  std::string write(const std::string& bytes) const {
    LinuxPlatform platform(0, nullptr);
    try {
      writePublishedFile(page.string(), bytes, "page", platform);
    } catch (const PublishRefused& refused) {
      return refused.text;
    }
    return "";
  }

  fs::path temporary() const { return folder / publishedTemporaryName(page.filename()); }

  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
  }

  fs::path folder;
  fs::path page;
};

TEST_F(PageFile, NewPageReadableByTheWebServerLessTheUmask) {
  for (const auto& [mask, mode] : std::map<mode_t, mode_t>{{022, 0644}, {002, 0644}, {027, 0640}}) {
    fs::remove(page);
    const mode_t saved = umask(mask);
    const std::string refusal = write("<p>new</p>");
    umask(saved);
    ASSERT_EQ(refusal, "");
    EXPECT_EQ(fileBytes(page), "<p>new</p>");
    EXPECT_EQ(modeOf(page), mode) << std::oct << mask;
    // Named as spelled, letter case and all, and no temporary left.
    EXPECT_EQ(state().size(), 1U);
    EXPECT_EQ(state().count("Stats.html"), 1U);
  }
}

TEST_F(PageFile, ReplacedPageKeepsItsModeAndIsANewFile) {
  writeFile(page, "old");
  ASSERT_EQ(chmod(page.c_str(), 0604), 0);
  struct stat before {};
  stat(page.c_str(), &before);
  // A reader that holds the old page keeps reading the old page whole.
  const int reader = open(page.c_str(), O_RDONLY);
  ASSERT_EQ(write("new page"), "");
  EXPECT_EQ(fileBytes(page), "new page");
  EXPECT_EQ(modeOf(page), 0604U);
  char old[8] = {};
  EXPECT_EQ(read(reader, old, sizeof old), 3);
  EXPECT_EQ(std::string(old), "old");
  close(reader);
  struct stat after {};
  stat(page.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(state().size(), 1U);
}

// The access control list of a file as the kernel keeps it; none when
// it has none.
std::optional<std::string> accessListOf(const fs::path& path) {
  std::string list(65536, '\0');
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size());
  if (size < 0) return std::nullopt;
  list.resize(static_cast<std::size_t>(size));
  return list;
}

// A page keeps its own list; a list the folder hands down to every new
// file is no part of a page that had none.
TEST_F(PageFile, ReplacedPageKeepsItsAccessListAndTakesNoneFromTheFolder) {
  writeFile(page, "old");
  const fs::path plain = folder / "plain.html";
  writeFile(plain, "old");
  if (std::system("command -v setfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl is not installed (apt-get install acl)";
  }
  if (std::system(("setfacl -m u:4343:r '" + page.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the file system of " << folder << " keeps no access control lists";
  }
  ASSERT_EQ(std::system(("setfacl -d -m u:4242:rw '" + folder.string() + "'").c_str()), 0);
  const std::optional<std::string> listed = accessListOf(page);
  ASSERT_TRUE(listed.has_value());
  ASSERT_FALSE(accessListOf(plain).has_value());

  ASSERT_EQ(write("new page"), "");
  EXPECT_EQ(fileBytes(page), "new page");
  EXPECT_EQ(accessListOf(page), listed);
  page = plain;
  ASSERT_EQ(write("new plain"), "");
  EXPECT_EQ(fileBytes(plain), "new plain");
  EXPECT_FALSE(accessListOf(plain).has_value());
}

TEST_F(PageFile, LinkOfTheUserIsFollowedAndStays) {
  fs::create_directory(folder / "www");
  writeFile(folder / "www" / "real.html", "old");
  fs::create_symlink("www/real.html", page);
  ASSERT_EQ(write("through the link"), "");
  EXPECT_TRUE(fs::is_symlink(page));
  EXPECT_EQ(fileBytes(folder / "www" / "real.html"), "through the link");
  EXPECT_FALSE(fs::exists(folder / "www" / publishedTemporaryName("real.html")));
}

TEST_F(PageFile, RefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::function<void(PageFile&)> plant;
    const char* refusal;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"a link at the temporary's place",
       [](PageFile& test) {
         writeFile(test.folder / "victim", "victim");
         fs::create_symlink(test.folder / "victim", test.temporary());
       },
       "is in the place of its temporary"},
      {"a link to nowhere at the temporary's place",
       [](PageFile& test) { fs::create_symlink(test.folder / "nowhere", test.temporary()); },
       "is in the place of its temporary"},
      {"a folder at the temporary's place",
       [](PageFile& test) { fs::create_directory(test.temporary()); },
       "is in the place of its temporary"},
      {"a second name of another file at the temporary's place",
       [](PageFile& test) {
         writeFile(test.folder / "victim", "victim");
         fs::create_hard_link(test.folder / "victim", test.temporary());
       },
       "is in the place of its temporary"},
      {"the page a folder", [](PageFile& test) { fs::create_directory(test.page); }, "is a folder"},
      {"the page a FIFO", [](PageFile& test) { ASSERT_EQ(mkfifo(test.page.c_str(), 0644), 0); },
       "is no regular file"},
      {"the page a link to a folder",
       [](PageFile& test) {
         fs::create_directory(test.folder / "sub");
         fs::create_symlink("sub/", test.page);
       },
       "leads to a folder"},
      {"a file in the place of a folder on the way",
       [](PageFile& test) {
         writeFile(test.folder / "file", "file");
         test.page = test.folder / "file" / "page.html";
       },
       "file is no folder"},
      {"a folder on the way that is not there",
       [](PageFile& test) { test.page = test.folder / "missing" / "page.html"; }, "missing of "},
      {"the page a link to a folder that is not there",
       [](PageFile& test) { fs::create_symlink("gone/page.html", test.page); },
       "No such file or directory"},
      {"the page a link to itself",
       [](PageFile& test) { fs::create_symlink(test.page.filename(), test.page); },
       "too many links on the way"},
  };
  for (const Case& refused : cases) {
    // Each case on a folder of its own; the fixture removes the last.
    TearDown();
    SetUp();
    refused.plant(*this);
    const auto before = state();
    const std::string refusal = write("<p>page</p>");
    EXPECT_NE(refusal.find(refused.refusal), std::string::npos) << refused.what << ": " << refusal;
    EXPECT_EQ(state(), before) << refused.what;
  }
}

// A page whose folder is not there names the first folder missing on its
// way, and what to make.
TEST_F(PageFile, AMissingFolderIsNamed) {
  const struct {
    fs::path page;
    std::string refusal;  // "{F}" the test's folder
  } cases[] = {
      {"www/page.html",
       "the folder {F}/www of {F}/www/page.html does not exist; make it and give it to the "
       "board's user"},
      {"var/www/html/page.html",
       "the folder {F}/var of {F}/var/www/html/page.html does not exist; make {F}/var/www/html "
       "and give it to the board's user"},
  };
  for (const auto& missing : cases) {
    page = folder / missing.page;
    std::string expected = missing.refusal;
    for (std::size_t at = expected.find("{F}"); at != std::string::npos;
         at = expected.find("{F}", at)) {
      expected.replace(at, 3, folder.string());
    }
    EXPECT_EQ(write("<p>page</p>"), expected);
    EXPECT_TRUE(state().empty());
  }
  // A link to a folder that is not there is no folder missing on the
  // page's way: the platform says what it met.
  fs::create_symlink("gone", folder / "www");
  page = folder / "www" / "page.html";
  EXPECT_EQ(write("<p>page</p>").find("does not exist"), std::string::npos);
}

TEST_F(PageFile, TemporaryAKilledWriterLeftIsReplaced) {
  writeFile(temporary(), "half a pa");
  ASSERT_EQ(write("whole page"), "");
  EXPECT_EQ(fileBytes(page), "whole page");
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(PageFile, WritersOfOneFolderTakeTurns) {
  writeFile(page, "old");
  // Another writer's turn, held on a handle of its own.
  const int other = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  FakePlatform clock;
  const auto before = state();
  // The Linux platform's writer, on the fake's clock.
  const std::string refusal = writePublishedFile(page.string(), "new", clock);
  EXPECT_NE(refusal.find("for 10 seconds"), std::string::npos) << refusal;
  EXPECT_GE(clock.sleptMilliseconds, 10000);
  EXPECT_LE(clock.sleptMilliseconds, 10100);
  EXPECT_EQ(state(), before);
  close(other);
  ASSERT_EQ(write("new"), "");
  EXPECT_EQ(fileBytes(page), "new");
}

TEST_F(PageFile, LinksOfOtherUsersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  const uid_t nobody = 65534;
  fs::create_directory(folder / "www");
  writeFile(folder / "www" / "real.html", "old");
  fs::create_symlink("www/real.html", page);
  ASSERT_EQ(lchown(page.c_str(), nobody, nobody), 0);
  fs::create_directory_symlink("www", folder / "way");
  ASSERT_EQ(lchown((folder / "way").c_str(), nobody, nobody), 0);
  const auto before = state();
  EXPECT_NE(write("page").find("belongs to another user"), std::string::npos);
  page = folder / "way" / "other.html";
  EXPECT_NE(write("page").find("belongs to another user"), std::string::npos);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(fileBytes(folder / "www" / "real.html"), "old");
}

TEST_F(PageFile, ImmutablePageIsRefused) {
  writeFile(page, "old");
  if (!setImmutable(page.string())) {
    GTEST_SKIP() << immutableFlagRefusal(page.string());
  }
  const std::string refusal = write("new");
  EXPECT_TRUE(clearImmutable(page.string()));
  EXPECT_NE(refusal.find("may not be written"), std::string::npos) << refusal;
  EXPECT_EQ(fileBytes(page), "old");
}

// --- zalto web as an operator runs it ------------------------------------------

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

// Runs a program, found on PATH, in `directory` with standard input from
// /dev/null; a program still running at `seconds` is killed.
Outcome runProgram(const std::vector<std::string>& command, const fs::path& directory,
                   int seconds = 60) {
  ProgramRun run = programRun(command, directory);
  run.searchPath = true;
  run.timeLimit = std::chrono::seconds(seconds);
  return ::runProgram(run);
}

bool commandExists(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The digest the page's policy names its style by, against openssl's,
// at the lengths on each side of the ends of SHA-256's blocks of 64 bytes
// and of the 9 bytes its padding takes at least.
TEST(PagePolicy, DigestIsOpensslsSha256) {
  EXPECT_EQ(sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  if (!commandExists("openssl"))
    GTEST_SKIP() << "openssl is not installed (apt-get install openssl)";
  const fs::path folder = fs::temp_directory_path() / ("zdigest" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const std::size_t length : {1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
    std::string bytes;
    for (std::size_t k = 0; k < length; ++k) bytes += static_cast<char>(k * 37 + length);
    writeFile(folder / "bytes", bytes);
    const Outcome digest =
        runProgram({"sh", "-c", "openssl dgst -sha256 -binary bytes | base64"}, folder);
    ASSERT_EQ(digest.status, 0) << digest.err;
    EXPECT_EQ(sha256Base64(bytes) + "\n", digest.out) << length;
  }
  fs::remove_all(folder);
}

// Twelve doors whose names and callers are made to break a page, a
// journal begun after the initializer's reset, launches on two nodes, and
// doors run through zalto launch for their time.
class WebBoard : public ::testing::Test {
 public:
  void SetUp() override {
    folders = layOutBoard(
        {.prefix = "zw", .doors = kDoorNames, .callers = {"<b>&\"'x", "\xC9\xCD\xBB BOX"}});
    root = folders.root;
  }
  void TearDown() override { removeBoard(folders); }

  void launchSome() const {
    for (const auto& [node, door] : std::vector<std::pair<const char*, const char*>>{{"01", "1"},
                                                                                     {"02", "1"},
                                                                                     {"01", "2"},
                                                                                     {"01", "3"},
                                                                                     {"02", "3"},
                                                                                     {"01", "3"},
                                                                                     {"02", "5"},
                                                                                     {"01", "7"},
                                                                                     {"02", "8"},
                                                                                     {"01", "12"},
                                                                                     {"02", "12"},
                                                                                     {"01", "1"}}) {
      ASSERT_EQ(runProgram({kRecorder, node, door}, root).status, 0);
    }
    ASSERT_EQ(runProgram({kTool, "launch", "1", "4", "--", "true"}, root).status, 0);
    ASSERT_EQ(runProgram({kTool, "launch", "2", "6", "--", "true"}, root).status, 0);
  }

  // A launch line the journal could hold after a hand edit: its texts
  // are not what a run writes.
  void appendHostileLine() const {
    JournalEntry entry;
    entry.time = isoTimeText(LinuxPlatform(0, nullptr).localTime());
    entry.node = 3;
    entry.door = 9;
    entry.doorName = "@0C@<img src=x onerror=alert(1)>";
    entry.caller = "</td></tr></table><script>alert(2)</script>";
    const std::string bytes = bytesOf(root / "ZALTO.LOG") + journalLine(entry);
    writeFile(root / "ZALTO.LOG", bytes);
  }

  // The widest figures: names no space breaks, a day in the door, and a
  // history that reaches back past the days before the window, which
  // gives each door its change.
  void appendWideLines() const {
    JournalEntry wide;
    wide.time = isoTimeText(LinuxPlatform(0, nullptr).localTime());
    wide.node = 4;
    wide.door = 10;
    wide.doorName = std::string(90, 'W');
    wide.caller = std::string(60, 'X');
    JournalEntry dayLong = wide;
    dayLong.event = JournalEvent::end;
    dayLong.seconds = 90061;
    JournalEntry old = wide;
    old.time = dayAfter(wide.time.substr(0, 10), -61) + "T10:00:00+00:00";
    const std::string journal = bytesOf(root / "ZALTO.LOG");
    ASSERT_EQ(journal.rfind(kJournalHeader, 0), 0U);
    writeFile(root / "ZALTO.LOG", kJournalHeader + journalLine(old) +
                                      journal.substr(std::string(kJournalHeader).size()) +
                                      journalLine(wide) + journalLine(dayLong));
  }

  Outcome web(const std::vector<std::string>& more) const {
    std::vector<std::string> command = {kTool, "web"};
    command.insert(command.end(), more.begin(), more.end());
    return runProgram(command, root);
  }

  static const std::vector<std::string> kDoorNames;
  HostFolders folders;
  fs::path root;
};

const std::vector<std::string> WebBoard::kDoorNames = {
    "<script>alert(1)</script>", "Tom & Jerry's \"Door\"",
    "@0C@Red @1F@Dragon",        "\xC9\xCD\xBB Box \xC8\xCD\xBC",
    "@CLS@Clear Skies",          "Trade Wars 2002",
    "Legend of the Red Dragon",  "Usurper",
    "Barren Realms Elite",       "Global War",
    "Land of Devastation",       "\xDB\xB2\xB1 Galactic Empire \xB1\xB2\xDB",
};

// One line, "zalto: ...", and nothing written.
void expectUsageRefusal(const Outcome& outcome, const std::string& part) {
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind("zalto: ", 0), 0U) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err;
}

TEST_F(WebBoard, CommandLineMistakes) {
  const struct {
    std::vector<std::string> arguments;
    const char* part;
  } cases[] = {
      {{"--days", "0", "page.html"}, "--days"},
      {{"--days", "-3", "page.html"}, "--days"},
      {{"--days", "2147483647", "page.html"}, "--days must be a number of days from 1 to 3660"},
      {{"--exclude", "13", "page.html"}, "--exclude 13: no such door, ZALTO.STA has 12"},
      {{"--exclude", "1,99", "page.html"}, "--exclude 99"},
      {{"--exclude", "x", "page.html"}, "--exclude"},
  };
  for (const auto& mistake : cases) {
    expectUsageRefusal(web(mistake.arguments), mistake.part);
    EXPECT_FALSE(fs::exists(root / "page.html"));
  }
}

TEST_F(WebBoard, WithoutAJournalThePageShowsTheStatistics) {
  // The initializer begins a journal with its reset; a board set up before
  // there was one has none.
  fs::remove(root / "ZALTO.LOG");
  ASSERT_EQ(runProgram({kRecorder, "01", "6"}, root).status, 0);
  const Outcome made = web({"--title", "Board & <Co>", "page.html"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string html = bytesOf(root / "page.html");
  EXPECT_NE(html.find("<h1>Board &amp; &lt;Co&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("No history is kept yet."), std::string::npos);
  EXPECT_NE(html.find("Trade Wars 2002"), std::string::npos);
  EXPECT_EQ(html.find("class=\"days\""), std::string::npos);
  // A page named from elsewhere is found from where zalto was started.
  fs::create_directory(root / "site");
  const Outcome fromSite =
      runProgram({kTool, "--dir", root.string(), "web", "Doors.html"}, root / "site");
  ASSERT_EQ(fromSite.status, 0) << fromSite.err;
  EXPECT_EQ(bytesOf(root / "site" / "Doors.html").substr(0, 15), "<!DOCTYPE html>");
}

TEST_F(WebBoard, AJournalOfGarbageStillMakesThePage) {
  launchSome();
  writeFile(root / "ZALTO.LOG", bytesOf(root / "ZALTO.LOG") + "\x01garbage\xFF\n\n\tlaunch\t\t\n" +
                                    std::string(300, '\xFE') + "\nno end");
  const Outcome made = web({"page.html"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string html = bytesOf(root / "page.html");
  EXPECT_NE(html.find("<table class=\"days\">"), std::string::npos);
  EXPECT_NE(html.find("of the history could not be read"), std::string::npos);
  EXPECT_NE(html.find("Trade Wars 2002"), std::string::npos);
}

// zalto web run by a user who may not write the page's folder, here one
// of root's: the folder is named with the cause, whether or not the page
// there is the user's own, as the new page is made in the folder. A folder
// that is not there is named as well; both end as a page that cannot be
// written does.
TEST_F(WebBoard, AFolderThePageCannotBeMadeInIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run zalto as another user";
  constexpr uid_t kBoardUser = 4343;
  ASSERT_EQ(std::system(("chown -R 4343:4343 '" + root.string() + "'").c_str()), 0);
  const fs::path site = root / "site";
  fs::create_directory(site);
  const fs::path page = site / "doors.html";
  const auto webAsBoardUser = [&](const fs::path& file) {
    ProgramRun run = programRun({kTool, "web", file.string()}, root.string());
    run.identity = Identity{kBoardUser, kBoardUser};
    return ::runProgram(run);
  };
  const std::string refusal =
      "zalto: the folder " + site.string() + " of " + page.string() +
      " may not be written by user 4343 (Permission denied): the new page is made in it before "
      "it takes the old one's place; give the folder to user 4343 or let user 4343 write it\n";
  for (const bool pageOfTheUser : {false, true}) {
    SCOPED_TRACE(pageOfTheUser ? "the page the user's own" : "no page yet");
    if (pageOfTheUser) {
      writeFile(page, "old");
      ASSERT_EQ(chown(page.c_str(), kBoardUser, kBoardUser), 0);
    }
    const Outcome refused = webAsBoardUser(page);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, refusal);
    EXPECT_EQ(fileBytes(page), pageOfTheUser ? std::optional<std::string>("old") : std::nullopt);
  }
  // Given to the user, the folder takes the page.
  ASSERT_EQ(chown(site.c_str(), kBoardUser, kBoardUser), 0);
  EXPECT_EQ(webAsBoardUser(page).status, 0);
  EXPECT_EQ(bytesOf(page).substr(0, 15), "<!DOCTYPE html>");

  const Outcome missing = webAsBoardUser(root / "www" / "html" / "doors.html");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zalto: the folder " + (root / "www").string() + " of " +
                             (root / "www" / "html" / "doors.html").string() +
                             " does not exist; make " + (root / "www" / "html").string() +
                             " and give it to the board's user\n");
}

// --- In a real browser ----------------------------------------------------------

// Chromium headless as CI runs it: as root it needs --no-sandbox; a
// profile of its own in a fresh folder; and a bound on its time, kept by
// timeout for the whole of its process group.
Outcome chromium(const fs::path& folder, const std::vector<std::string>& more) {
  const fs::path profile = folder / ".profile";
  // A container's /dev/shm may be too small for its shared memory.
  std::vector<std::string> command = {"timeout",
                                      "-k",
                                      "5",
                                      "60",
                                      "chromium",
                                      "--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--disable-dev-shm-usage"};
  command.push_back("--user-data-dir=" + profile.string());
  command.insert(command.end(), more.begin(), more.end());
  Outcome outcome = runProgram(command, folder, 90);
  std::error_code ignored;
  fs::remove_all(profile, ignored);
  return outcome;
}

TEST_F(WebBoard, ChromiumShowsTheNamesAsTextAndDrawsThePage) {
  if (!commandExists("chromium"))
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  launchSome();
  appendHostileLine();
  ASSERT_EQ(web({"page.html"}).status, 0);
  const std::string url = "file://" + (root / "page.html").string();

  const Outcome dom = chromium(root, {"--dump-dom", url});
  ASSERT_EQ(dom.status, 0) << dom.err;
  // The browser's own serialisation of what it built: every hostile name
  // is a text node, none an element.
  EXPECT_EQ(dom.out.find("<script"), std::string::npos);
  EXPECT_EQ(dom.out.find("<img"), std::string::npos);
  EXPECT_EQ(dom.out.find("<b>"), std::string::npos);
  EXPECT_EQ(dom.out.find("@0C@"), std::string::npos);
  EXPECT_EQ(dom.out.find("@CLS@"), std::string::npos);
  for (const char* text :
       {"&lt;script&gt;alert(1)&lt;/script&gt;", "Tom &amp; Jerry's \"Door\"", "Red Dragon",
        "╔═╗ Box ╚═╝", "Clear Skies", "&lt;b&gt;&amp;\"'x", "╔═╗ BOX",
        "&lt;img src=x onerror=alert(1)&gt;",
        "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;alert(2)&lt;/script&gt;",
        "█▓▒ Galactic Empire ▒▓█", "Top doors", "Launches per day", "Recent plays", "Top callers",
        "Time in door"}) {
    EXPECT_NE(dom.out.find(text), std::string::npos) << text;
  }
  // Twelve doors, the ten most launched in the chart of the top doors.
  EXPECT_NE(dom.out.find("The 10 most played of 12 doors"), std::string::npos);

  // As a phone shows it, kept for a person to look at.
  fs::create_directories(kScreenshotFolder);
  const fs::path shot = fs::path(kScreenshotFolder) / "board-12-doors.png";
  fs::remove(shot);
  const Outcome drawn =
      chromium(root, {"--screenshot=" + shot.string(), "--window-size=360,800", url});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  writeFile(root / "blank.html", "<!DOCTYPE html><html lang=\"en\"><title>b</title></html>");
  const fs::path blankShot = root / "blank.png";
  const Outcome blank =
      chromium(root, {"--screenshot=" + blankShot.string(), "--window-size=360,800",
                      "file://" + (root / "blank.html").string()});
  ASSERT_EQ(blank.status, 0) << blank.err;
  ASSERT_TRUE(fs::exists(shot));
  ASSERT_TRUE(fs::exists(blankShot));
  // A picture of one colour compresses to almost nothing; text, bars and
  // a chart do not.
  EXPECT_GT(fs::file_size(shot), 8 * fs::file_size(blankShot));
  // A reader who prefers dark gets the dark colours.
  const fs::path darkShot = fs::path(kScreenshotFolder) / "board-12-doors-dark.png";
  fs::remove(darkShot);
  const Outcome dark = chromium(root, {"--force-dark-mode", "--screenshot=" + darkShot.string(),
                                       "--window-size=360,800", url});
  ASSERT_EQ(dark.status, 0) << dark.err;
  ASSERT_TRUE(fs::exists(darkShot));
  EXPECT_NE(bytesOf(darkShot), bytesOf(shot));
  EXPECT_GT(fs::file_size(darkShot), 8 * fs::file_size(blankShot));
  std::printf("The page of a 12-door board as a phone shows it: %s (light), %s (dark)\n",
              shot.c_str(), darkShot.c_str());
}

// A document as the value of an attribute in double quotes.
std::string attributeText(const std::string& html) {
  std::string quoted;
  for (const char byte : html) {
    if (byte == '&') {
      quoted += "&amp;";
    } else if (byte == '"') {
      quoted += "&quot;";
    } else {
      quoted += byte;
    }
  }
  return quoted;
}

// The page shown in a frame of a given width (a headless window is never
// narrower than 500 pixels), whose document a script of the frame's parent
// looks at once it is loaded: `findings`, the body of a function of the
// frame's window `win` and document `doc`, gives back a list of lines,
// which the parent writes into its own document for --dump-dom to give
// back. The page itself runs no script.
std::string framedPage(const std::string& html, const std::string& width,
                       const std::string& findings) {
  return R"js(<!DOCTYPE html><html lang="en"><title>measured</title><body style="margin:0">
<script>
function findingsOf(win, doc) {
)js" + findings +
         R"js(
}
function measure(frame) {
  const shown = document.createElement('pre');
  shown.id = 'measured';
  shown.textContent = findingsOf(frame.contentWindow, frame.contentDocument).join('\n');
  document.body.append(shown);
}
</script>
<iframe onload="measure(this)" style="border:0;width:)js" +
         width + R"js(px;height:800px" srcdoc=")js" + attributeText(html) +
         R"js("></iframe></body></html>)js";
}

// What the page measures of itself in a window of a given width. A
// finding is a table wider than its box or not in a box a keyboard
// reaches, the page wider than the frame, or a day on more than one line;
// the frame's width and the size of the days' labels are written too.
std::string measuringPage(const std::string& html, const std::string& width) {
  return framedPage(html, width, R"js(
  const found = ['width ' + win.innerWidth];
  const page = doc.documentElement;
  if (page.scrollWidth > page.clientWidth) found.push('page wider than the window');
  for (const table of doc.querySelectorAll('table')) {
    const box = table.parentElement;
    const name = table.caption ? table.caption.textContent.slice(0, 30) : '';
    if (!(box.classList.contains('scroll') && box.tabIndex === 0 &&
          box.getAttribute('role') === 'region' && box.getAttribute('aria-label'))) {
      found.push('no region a keyboard reaches: ' + name);
    }
    if (table.scrollWidth > box.clientWidth) found.push('wider than its box: ' + name);
  }
  for (const day of doc.querySelectorAll('.d')) {
    const text = doc.createRange();
    text.selectNodeContents(day);
    if (text.getClientRects().length > 1) found.push('wraps: ' + day.textContent);
  }
  const label = doc.querySelector('.days tbody th');
  if (label) found.push('day labels ' + win.getComputedStyle(label).fontSize);
  return found;)js");
}

// The measurer's lines from the document Chromium dumped.
std::vector<std::string> measuredLines(const std::string& dom) {
  const std::string start = "<pre id=\"measured\">";
  const std::size_t from = dom.find(start);
  const std::size_t to = dom.find("</pre>", from);
  if (from == std::string::npos || to == std::string::npos) return {"no measurement in " + dom};
  std::vector<std::string> lines;
  std::string rest = dom.substr(from + start.size(), to - from - start.size());
  for (std::size_t end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
    lines.push_back(rest.substr(0, end));
    rest.erase(0, end + 1);
  }
  lines.push_back(rest);
  return lines;
}

// A phone's 360 pixels and a laptop's 1366: every table fits its box and
// every day stays on one line, with names no space breaks and a window of
// days long enough to scroll on its own; the days' labels keep their size.
TEST_F(WebBoard, ChromiumFitsEveryTableToAPhone) {
  if (!commandExists("chromium"))
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  launchSome();
  appendHostileLine();
  appendWideLines();
  ASSERT_EQ(web({"page.html"}).status, 0);
  for (const char* part : {"<th scope=\"col\" class=\"n\">Change</th>",
                           "<span class=\"d\">25 h</span> <span class=\"d\">01 min</span>"}) {
    ASSERT_NE(bytesOf(root / "page.html").find(part), std::string::npos) << part;
  }
  ASSERT_EQ(web({"--days", "400", "year.html"}).status, 0);
  for (const char* page : {"page.html", "year.html"}) {
    for (const char* width : {"360", "1366"}) {
      SCOPED_TRACE(std::string(page) + " at " + width + " px");
      writeFile(root / "measured.html", measuringPage(bytesOf(root / page), width));
      const Outcome dom = chromium(root, {"--dump-dom", "--window-size=1400,900",
                                          "file://" + (root / "measured.html").string()});
      ASSERT_EQ(dom.status, 0) << dom.err;
      const std::vector<std::string> found = measuredLines(dom.out);
      // The labels are as large as the page's table text there.
      const std::string labels =
          std::string("day labels ") + (std::string(width) == "360" ? "13.76px" : "16px");
      EXPECT_EQ(found, (std::vector<std::string>{std::string("width ") + width, labels}));
    }
  }
}

// The page carries its policy: nothing from anywhere but its one style
// element, named by its digest (computed here by openssl), so that a
// browser runs no script and takes no style the page did not bring,
// whatever a name holds. Under the policy its tables keep their look and
// each bar is as long as its share, while a style or a script put into
// the page is refused; without the policy the same are taken, which shows
// they would be.
TEST_F(WebBoard, ChromiumHoldsThePageToItsPolicy) {
  if (!commandExists("chromium"))
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  launchSome();
  appendHostileLine();
  ASSERT_EQ(web({"page.html"}).status, 0);
  const std::string html = bytesOf(root / "page.html");
  const std::size_t styleStart = html.find("<style>");
  const std::size_t styleEnd = html.find("</style>");
  ASSERT_NE(styleEnd, std::string::npos);
  EXPECT_EQ(html.find("<style", styleStart + 1), std::string::npos);
  writeFile(root / "style.css", html.substr(styleStart + 7, styleEnd - styleStart - 7));
  const Outcome digest =
      runProgram({"sh", "-c", "openssl dgst -sha256 -binary style.css | base64"}, root);
  ASSERT_EQ(digest.status, 0) << "openssl: " << digest.err;
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; style-src 'sha256-" +
      digest.out.substr(0, digest.out.find('\n')) + "'\">\n";
  EXPECT_NE(html.find(policy), std::string::npos) << policy;
  EXPECT_LT(html.find(policy), styleStart);
  for (const char* part : {" style=", "<script"}) {
    EXPECT_EQ(html.find(part), std::string::npos) << part;
  }

  const std::string intruders =
      "<p id=\"inline\" style=\"color:rgb(1, 2, 3)\">i</p><style>#added{color:rgb(4, 5, "
      "6)}</style><p id=\"added\">a</p><script>document.documentElement.dataset.ran = "
      "'yes'</script>\n";
  std::string guarded = html;
  guarded.insert(guarded.find("<main>\n") + 7, intruders);
  std::string open = guarded;
  open.erase(open.find(policy), policy.size());
  const std::string findings = R"js(
  const found = [];
  found.push('table ' + win.getComputedStyle(doc.querySelector('table')).borderCollapse);
  let bars = 0;
  for (const bar of doc.querySelectorAll('.bar > div')) {
    const share = Number(bar.className.slice(1));
    const drawn = 100 * bar.getBoundingClientRect().width /
                  bar.parentElement.getBoundingClientRect().width;
    if (Math.abs(drawn - share) > 1) found.push('bar ' + share + ' drawn at ' + drawn);
    ++bars;
  }
  found.push(bars > 20 ? 'bars' : 'few bars: ' + bars);
  found.push('inline ' + win.getComputedStyle(doc.getElementById('inline')).color);
  found.push('added ' + win.getComputedStyle(doc.getElementById('added')).color);
  found.push('script ' + (doc.documentElement.dataset.ran || 'none'));
  return found;)js";
  const struct {
    const std::string* page;
    std::vector<std::string> found;
  } cases[] = {
      {&guarded,
       {"table collapse", "bars", "inline rgb(28, 28, 28)", "added rgb(28, 28, 28)",
        "script none"}},
      {&open,
       {"table collapse", "bars", "inline rgb(1, 2, 3)", "added rgb(4, 5, 6)", "script yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page == &guarded ? "under the policy" : "without it");
    writeFile(root / "framed.html", framedPage(*c.page, "360", findings));
    const Outcome dom = chromium(root, {"--dump-dom", "--window-size=1400,900",
                                        "file://" + (root / "framed.html").string()});
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(measuredLines(dom.out), c.found);
  }
}

// --- Checked by axe-core ----------------------------------------------------------

const std::string kAxeCore = ZALTO_AXE_CORE;
const std::string kAxeCoreVersion = ZALTO_AXE_CORE_VERSION;

// The page as axe-core checks it, in a frame of a given width: every rule
// axe runs unless told otherwise (WCAG 2 A and AA, and its best
// practices), on the page as a reader's browser draws it. The copy leaves
// out the page's policy, which refuses every script and so axe's as well:
// this looks at what a reader gets, ChromiumHoldsThePageToItsPolicy at
// the policy. The frame writes into its parent one line saying that axe
// ran, in the light or the dark colours, or how few rules the page passed,
// then a line for each violation,
// "rule impact: the elements", for --dump-dom to give back.
std::string axePage(std::string html, const std::string& width) {
  const std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
  if (policy != std::string::npos) html.erase(policy, html.find(">\n", policy) + 2 - policy);
  const std::string run = R"js(<script src="file://)js" + kAxeCore + R"js("></script>
<script>
function report(lines) {
  const shown = parent.document.createElement('pre');
  shown.id = 'measured';
  shown.textContent = lines.join('\n');
  parent.document.body.append(shown);
}
axe.run(document).then(function (results) {
  const scheme = matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  const lines = ['axe ' + axe.version + (results.passes.length > 20 ? ' ran, ' + scheme :
                 ' passed only ' + results.passes.length + ' rules')];
  for (const violation of results.violations) {
    const elements = violation.nodes.slice(0, 5).map(function (node) {
      return node.target.join(' ');
    });
    lines.push(violation.id + ' ' + violation.impact + ': ' + elements.join(', '));
  }
  report(lines);
}, function (error) { report(['axe failed: ' + error]); });
</script>
)js";
  const std::size_t end = html.rfind("</body>");
  if (end != std::string::npos) html.insert(end, run);
  return framedPage(html, width, "return [];");
}

// What axe finds in `html` at `width` pixels, from Chromium's document;
// the first line says that axe ran.
std::vector<std::string> axeFindings(const fs::path& folder, const std::string& html,
                                     const std::string& width, bool dark = false) {
  writeFile(folder / "checked.html", axePage(html, width));
  // The frame's script runs axe after the frame has loaded; the budget
  // of virtual time lets it finish before the document is dumped.
  std::vector<std::string> flags = {"--dump-dom", "--window-size=1400,900",
                                    "--virtual-time-budget=60000"};
  if (dark) flags.emplace_back("--force-dark-mode");
  flags.push_back("file://" + (folder / "checked.html").string());
  const Outcome dom = chromium(folder, flags);
  if (dom.status != 0) return {"chromium failed: " + dom.err};
  std::vector<std::string> lines = measuredLines(dom.out);
  // framedPage's own line, written once the frame loaded, comes first
  // when it is empty.
  lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
  return lines;
}

// The pages of a board that names its callers, of one that leaves some of
// them and some doors out, of one without names, of a year that scrolls
// on its own and of a board without a journal: at a phone's 360 pixels
// and a laptop's 1366, in light colours and in dark, axe finds nothing. A
// page with faults axe knows shows that its findings come through.
TEST_F(WebBoard, AxeCoreFindsNoViolation) {
  if (!commandExists("chromium"))
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  if (!fs::exists(kAxeCore)) {
    GTEST_SKIP() << "axe-core " << kAxeCoreVersion << " is not in " << kAxeCore
                 << " (make test-deps fetches it)";
  }
  launchSome();
  appendHostileLine();
  appendWideLines();
  const std::vector<std::vector<std::string>> runs = {
      {"page.html"},
      {"--exclude-caller", "<b>&\"'x", "--exclude", "1,3", "excluded.html"},
      {"--no-names", "nonames.html"},
      {"--days", "400", "year.html"},
  };
  for (const std::vector<std::string>& run : runs) ASSERT_EQ(web(run).status, 0) << run.back();
  fs::remove(root / "ZALTO.LOG");
  ASSERT_EQ(web({"nojournal.html"}).status, 0);
  const std::vector<std::string> ran = {"axe " + kAxeCoreVersion + " ran, light"};
  for (const char* page :
       {"page.html", "excluded.html", "nonames.html", "year.html", "nojournal.html"}) {
    for (const char* width : {"360", "1366"}) {
      SCOPED_TRACE(std::string(page) + " at " + width + " px");
      EXPECT_EQ(axeFindings(root, bytesOf(root / page), width), ran);
    }
  }
  // The colours a reader who prefers dark gets.
  EXPECT_EQ(axeFindings(root, bytesOf(root / "page.html"), "360", true),
            (std::vector<std::string>{"axe " + kAxeCoreVersion + " ran, dark"}));
  // Without its language, and with the days' box out of the keyboard's
  // reach while it scrolls, the year's page is found at fault twice.
  std::string faulty = bytesOf(root / "year.html");
  faulty.replace(faulty.find("<html lang=\"en\">"), 16, "<html>");
  const std::size_t days = faulty.find("<div class=\"scroll tall\" tabindex=\"0\"");
  ASSERT_NE(days, std::string::npos);
  faulty.erase(faulty.find(" tabindex", days), 13);
  EXPECT_EQ(axeFindings(root, faulty, "360"),
            (std::vector<std::string>{ran[0], "html-has-lang serious: html",
                                      "scrollable-region-focusable serious: .tall"}));
}

// A board that does not say who plays: the page without names keeps
// every count and holds no caller's name in any of its bytes, neither the
// journal's nor, without the journal, the last callers ZALTO.STA holds.
// The page with names shows each of them, so the test finds what it looks
// for.
TEST_F(WebBoard, WithoutNamesThePageHoldsNoCallersName) {
  launchSome();
  appendHostileLine();
  JournalEntry plain;
  plain.time = isoTimeText(LinuxPlatform(0, nullptr).localTime());
  plain.node = 5;
  plain.door = 2;
  plain.doorName = "Tom & Jerry's \"Door\"";
  plain.caller = "MARGOLIS QUAYLE";
  writeFile(root / "ZALTO.LOG", bytesOf(root / "ZALTO.LOG") + journalLine(plain));
  const std::vector<std::string> journalCallers = {"<b>&\"'x", utf8FromCp437("\xC9\xCD\xBB BOX"),
                                                   "</td></tr></table><script>alert(2)</script>",
                                                   "MARGOLIS QUAYLE"};
  const auto expectNoCaller = [](const std::string& named, const std::string& bare,
                                 const std::vector<std::string>& callers) {
    for (const std::string& caller : callers) {
      EXPECT_NE(named.find(htmlOfName(caller)), std::string::npos) << caller;
      for (const std::string& form : {caller, htmlOfName(caller), htmlEscaped(caller)}) {
        EXPECT_EQ(bare.find(form), std::string::npos) << form;
      }
    }
  };
  ASSERT_EQ(web({"named.html"}).status, 0);
  ASSERT_EQ(web({"--no-names", "bare.html"}).status, 0);
  const std::string bare = bytesOf(root / "bare.html");
  expectNoCaller(bytesOf(root / "named.html"), bare, journalCallers);
  // The counts stay: the doors' launches and players, the days, the plays
  // and their times.
  for (const char* part : {"<th scope=\"col\" class=\"n\">Players</th>", "<table class=\"days\">",
                           "<h2 id=\"plays\">Recent plays</h2>", "<h2 id=\"time\">",
                           "<th scope=\"row\">Trade Wars 2002</th><td class=\"n\">1</td>"}) {
    EXPECT_NE(bare.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(bare.find("Top callers"), std::string::npos);
  EXPECT_EQ(bare.find(">Caller<"), std::string::npos);

  fs::remove(root / "ZALTO.LOG");
  ASSERT_EQ(web({"stored.html"}).status, 0);
  ASSERT_EQ(web({"--no-names", "storedbare.html"}).status, 0);
  expectNoCaller(bytesOf(root / "stored.html"), bytesOf(root / "storedbare.html"),
                 {"<b>&\"'x", utf8FromCp437("\xC9\xCD\xBB BOX")});
  EXPECT_NE(bytesOf(root / "storedbare.html").find("each door's last launch"), std::string::npos);
}

TEST_F(WebBoard, TidyFindsNoFault) {
  if (!commandExists("tidy")) GTEST_SKIP() << "tidy is not installed (apt-get install tidy)";
  launchSome();
  appendHostileLine();
  ASSERT_EQ(web({"page.html"}).status, 0);
  ASSERT_EQ(web({"--exclude", "1,3", "bare.html"}).status, 0);
  ASSERT_EQ(web({"--no-names", "nonames.html"}).status, 0);
  fs::remove(root / "ZALTO.LOG");
  ASSERT_EQ(web({"--days", "1", "nojournal.html"}).status, 0);
  for (const char* page : {"page.html", "bare.html", "nonames.html", "nojournal.html"}) {
    // Exit status 0 is neither an error nor a warning.
    const Outcome checked = runProgram({"tidy", "-errors", "-q", page}, root);
    EXPECT_EQ(checked.status, 0) << page << ": " << checked.err;
    EXPECT_EQ(checked.err, "") << page;
  }
}

}  // namespace
