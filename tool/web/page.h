// zalto web: the board's statistics page, one self-contained HTML5 file
// that a web server serves as it is. The figures come in a record of their
// own, so that the page does not care how they were counted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Every text is UTF-8 as the system's readers give it, display codes
// still in; the page takes the codes out and escapes each text itself.
struct PageDoor {
  int door = 0;
  std::string name;
  long long launches = 0;  // as ZALTO.STA counts them
  std::string lastCaller;
  std::string lastDate;  // "2026-12-24", or the stored text when it is no date
};

// The launches of one day of the window.
struct PageDay {
  std::string date;  // "2026-12-24"
  long long launches = 0;
};

struct PagePlay {
  std::string time;  // "2026-12-24T16:07:35+01:00"
  int node = 0;
  int door = 0;
  std::string name;
  std::string caller;
  std::optional<long long> seconds;  // when the door's end was journalled
};

struct PageCaller {
  std::string name;
  long long launches = 0;
  // In doors whose end was journalled; none when no launch of the caller's has one.
  std::optional<long long> seconds;
};

struct PageDoorTime {
  int door = 0;
  std::string name;
  long long launches = 0;       // in the window
  long long launchesEnded = 0;  // of those, the launches whose end was journalled
  long long secondsTotal = 0;
  long long secondsLongest = 0;
};

// A door played in the window or in as many days before it.
struct PageWindowDoor {
  int door = 0;
  std::string name;
  long long launches = 0;         // in the window
  long long players = 0;          // distinct callers in the window
  long long earlierLaunches = 0;  // in the days before it
};

struct WebPage {
  std::string title;
  std::string madeAt;  // "2026-12-24T16:07:35+01:00"
  int days = 30;       // the window of the journal's figures
  // The journal was read; without it the page shows what ZALTO.STA holds.
  bool journal = false;
  // The window, from its first day to today; and the latest reset, when
  // the journal has one.
  std::string windowStart;
  std::string windowEnd;
  std::optional<std::string> lastReset;
  // The day of the journal's first event; empty when it has none.
  std::string journalBegins;
  std::vector<PageDoor> doors;  // most launches first
  std::vector<PageDay> daily;   // every day of the window, the oldest first
  // The journal's latest launches, the newest first; without the journal,
  // each door's last launch as ZALTO.STA holds it, the latest first.
  std::vector<PagePlay> plays;
  std::vector<PageCaller> callers;      // most launches first
  std::vector<PageDoorTime> doorTimes;  // most time first
  // The doors played in the window or the days before it, most launches
  // first; and the window's distinct callers, of every door.
  std::vector<PageWindowDoor> windowDoors;
  long long players = 0;
  // The window's days that the history covers, which its launches a day
  // are taken over: a day before the history began is no quiet day.
  long long daysCovered = 0;
  // The history covers the days before the window as well, so that the
  // window's launches can be set against theirs.
  bool earlierKnown = false;
  // The page names callers; without names it gives counts alone.
  bool names = true;
  std::size_t unreadJournalLines = 0;
};

// How many rows of each list the page shows.
constexpr std::size_t kPageDoorsShown = 10;
constexpr std::size_t kPageCallersShown = 10;
constexpr std::size_t kPagePlaysShown = 20;

// The whole page, one string of UTF-8.
std::string webPageHtml(const WebPage& page);

// The content security policy every page carries in its head, which a web
// server may send with it as well: nothing from anywhere, and the page's
// one style element, named by its digest. The page has no script and no
// style attribute, so nothing else needs letting in; the digest changes
// only when the page's look does.
std::string pagePolicy();

// "1 h 02 min", "12 min 05 s", "45 s".
std::string durationText(long long seconds);
