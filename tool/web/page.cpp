#include "tool/web/page.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "tool/history/calendardays.h"
#include "tool/history/history.h"
#include "tool/web/htmltext.h"
#include "tool/web/policydigest.h"

namespace {

// The page's own look: no font, style or script from anywhere else, the
// reader's light or dark preference, and a single column that fits a
// phone of 360 pixels: names break anywhere, numbers and dates never, and
// a table wider than the screen all the same scrolls in a box of its own,
// whose edge shades where more of it lies (the shades scroll with the
// table and uncover the edge's shadow at its ends). Text sizes are the
// reader's, never scaled with the width. The text is the same on every
// page, so that one policy serves them all (see pagePolicy).
constexpr const char* kStyle =
    R"(:root{color-scheme:light dark;--bg:#fbfbf8;--fg:#1c1c1c;--muted:#595959;--bar:#2b62a8;--track:#e6e6e0;--line:#d2d2cc;--shade:rgba(0,0,0,.28)}
@media (prefers-color-scheme:dark){:root{--bg:#15171a;--fg:#e6e6e6;--muted:#a9a9a9;--bar:#6ea8f2;--track:#2a2d32;--line:#3a3e44;--shade:rgba(0,0,0,.7)}}
*{box-sizing:border-box}
body{margin:0 auto;padding:1rem;max-width:56rem;background:var(--bg);color:var(--fg);font:1rem/1.45 system-ui,sans-serif}
h1{font-size:1.5rem;margin:0 0 .3rem}
h2{font-size:1.15rem;margin:1.6rem 0 .5rem}
p{margin:.3rem 0}
.note{color:var(--muted);font-size:.92rem}
.scroll{overflow-x:auto;background:linear-gradient(to right,var(--bg) 30%,transparent) left/2rem 100% no-repeat local,linear-gradient(to left,var(--bg) 30%,transparent) right/2rem 100% no-repeat local,radial-gradient(farthest-side at 0 50%,var(--shade),transparent) left/.8rem 100% no-repeat scroll,radial-gradient(farthest-side at 100% 50%,var(--shade),transparent) right/.8rem 100% no-repeat scroll}
.scroll:focus-visible{outline:2px solid var(--bar);outline-offset:2px}
.tall{max-height:36rem;overflow-y:auto}
table{border-collapse:collapse;width:100%}
caption{text-align:left;color:var(--muted);font-size:.92rem;padding-bottom:.3rem}
th,td{padding:.3rem .4rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top;overflow-wrap:anywhere}
thead th{font-size:.92em;overflow-wrap:normal}
.n{text-align:right;font-variant-numeric:tabular-nums}
td.n{white-space:nowrap}
td.t{white-space:normal}
.bar{background:var(--track);height:.55rem;margin-top:.2rem;min-width:3rem;border-radius:.2rem}
.d{white-space:nowrap}
.bar div{background:var(--bar);height:100%;border-radius:.2rem}
tfoot th,tfoot td{font-weight:600;border-bottom:0}
.days td{width:70%}
.days .bar{display:inline-block;vertical-align:middle;width:calc(100% - 3.5rem);margin:0 0 0 .5rem}
details{margin-top:.5rem}
footer{margin-top:2rem}
@media (max-width:30rem){body{padding:.75rem}table{font-size:.86rem}th,td{padding:.25rem .2rem}.bar{min-width:2.5rem}}
)";

// What a section without the board's history says to its readers.
constexpr const char* kNoHistory = "No history is kept yet.";

// A window of more days than this scrolls in a box of its own height.
constexpr std::size_t kDaysShownWhole = 62;
constexpr const char* kUnknown = "-";  // a time nobody knows
constexpr long long kSecondsPerMinute = 60;
constexpr long long kSecondsPerHour = 3600;
constexpr std::size_t kDateLength = 10;  // "2026-12-24"
constexpr std::size_t kClockStart = 11;  // "16:07" in the ISO time
constexpr std::size_t kClockLength = 5;
constexpr std::size_t kYearLength = 4;  // "2026" of "2026-12-24"
constexpr std::size_t kMonthStart = 5;
constexpr std::size_t kDayStart = 8;
constexpr std::size_t kDaysPerWeek = 7;
constexpr long long kWholeBar = 100;
constexpr const char* kMinus = "\u2212";  // a loss, never taken for the dash of a time unknown
constexpr const char* kAllDoors = "All doors";

// A bar's length, in hundredths of its track, is a class of the style:
// an element's own style attribute is one the page's policy would have to
// let in.
std::string barWidthRules() {
  std::string rules;
  for (long long share = 0; share <= kWholeBar; ++share) {
    rules += fmt::format(".w{0}{{width:{0}%}}", share);
  }
  return rules + "\n";
}

// The text of the page's one style element.
const std::string& styleText() {
  static const std::string text = std::string("\n") + kStyle + barWidthRules();
  return text;
}

std::string countText(long long count) { return fmt::format("{}", count); }

std::string plural(long long count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// An ISO time as a reader takes it in: "2026-12-24 16:07", the full time
// kept for machines in the element's attribute.
std::string timeElement(const std::string& iso) {
  // The date and the clock each stay whole; a narrow column puts them on
  // two lines.
  std::string shown = "<span class=\"d\">" + htmlEscaped(iso.substr(0, kDateLength)) + "</span>";
  if (iso.size() >= kClockStart + kClockLength) {
    shown += " <span class=\"d\">" + htmlEscaped(iso.substr(kClockStart, kClockLength)) + "</span>";
  }
  return fmt::format("<time datetime=\"{}\">{}</time>", htmlEscaped(iso), shown);
}

// A bar of `count` against the largest, drawn for the eye only: the
// number stands beside it for everyone.
std::string barElement(long long count, long long largest) {
  const long long share = largest > 0 ? std::max(0LL, count) * kWholeBar / largest : 0;
  return fmt::format("<div class=\"bar\" aria-hidden=\"true\"><div class=\"w{}\"></div></div>",
                     share);
}

std::string headerRow(std::initializer_list<std::pair<const char*, bool>> columns) {
  std::string row = "<thead><tr>";
  for (const auto& [heading, numeric] : columns) {
    row += fmt::format("<th scope=\"col\"{}>{}</th>", numeric ? " class=\"n\"" : "", heading);
  }
  return row + "</tr></thead>\n";
}

// The start of a table's box, which scrolls sideways where the table is
// wider than the screen: reached by the keyboard, named for a screen
// reader. It is its section's landmark, named as the section's heading
// is; the section itself is left unnamed, so that a screen reader meets
// no two landmarks of one name, one inside the other. `more` adds
// classes.
std::string regionStart(const std::string& label, const char* more = "") {
  return fmt::format("<div class=\"scroll{}\" tabindex=\"0\" role=\"region\" aria-label=\"{}\">",
                     more, htmlEscaped(label));
}

// A day, "2026-12-24", kept on one line.
std::string dayElement(const std::string& day) {
  return "<span class=\"d\">" + htmlEscaped(day) + "</span>";
}

// The caller, and the day under it; nothing for a door nobody launched.
std::string lastLaunchText(const PageDoor& door) {
  std::string text = htmlOfName(door.lastCaller);
  if (!door.lastDate.empty()) {
    text += (text.empty() ? "" : "<br>") + dayElement(door.lastDate);
  }
  return text;
}

std::string doorsSection(const WebPage& page) {
  std::string html = "<section>\n<h2 id=\"doors\">Top doors</h2>\n";
  if (page.doors.empty()) return html + "<p class=\"note\">No door is set up.</p>\n</section>\n";
  const std::size_t shown = std::min(page.doors.size(), kPageDoorsShown);
  long long largest = 0;
  for (const PageDoor& door : page.doors) largest = std::max(largest, door.launches);
  html += regionStart("Top doors") + "<table>\n";
  html += fmt::format(
      "<caption>The {} most played of {}, counted since the counts were last reset</caption>\n",
      shown, plural(static_cast<long long>(page.doors.size()), "door", "doors"));
  html += headerRow({{"Door", false}, {"Launches", true}, {"Last launch", false}});
  html += "<tbody>\n";
  for (std::size_t k = 0; k < shown; ++k) {
    const PageDoor& door = page.doors[k];
    html += fmt::format("<tr><th scope=\"row\">{}</th><td class=\"n\">{}{}</td><td>{}</td></tr>\n",
                        htmlOfName(door.name), countText(door.launches),
                        barElement(door.launches, largest), lastLaunchText(door));
  }
  return html + "</tbody>\n</table></div>\n</section>\n";
}

// The window's launches against those of as many days before it: "+12",
// "\u22123", "0", and "new" for a door nobody played in those days. A
// difference reads in the launches beside it, where a share of a handful
// of launches would say more than they do.
std::string changeText(long long launches, long long earlier, bool door) {
  if (door && earlier == 0 && launches > 0) return "new";
  const long long change = launches - earlier;
  if (change > 0) return fmt::format("+{}", change);
  if (change < 0) return fmt::format("{}{}", kMinus, -change);
  return "0";
}

// Launches a day, "2.5", over the days the history covers; "-" when it
// covers none of them. A door played at all is never "0.0" a day.
std::string perDayText(long long launches, long long days) {
  if (days <= 0) return kUnknown;
  constexpr long long kTenths = 10;
  if (launches > 0 && launches * kTenths * 2 < days) return "&lt;0.1";
  return fmt::format("{:.1f}", static_cast<double>(launches) / static_cast<double>(days));
}

// A door's row, or the row of all doors (`door` false), whose players are
// the distinct callers of every door.
std::string windowDoorRow(const std::string& name, long long launches, long long earlier,
                          long long players, const WebPage& page, bool door) {
  std::string row =
      fmt::format("<tr><th scope=\"row\">{}</th><td class=\"n\">{}</td>", name, launches);
  if (page.earlierKnown) {
    row += fmt::format("<td class=\"n\">{}</td>", changeText(launches, earlier, door));
  }
  return row + fmt::format("<td class=\"n\">{}</td><td class=\"n\">{}</td></tr>\n",
                           perDayText(launches, page.daysCovered), players);
}

std::string windowDoorsTable(const WebPage& page) {
  std::string html = regionStart("Doors played") + "<table>\n";
  const std::string days = plural(page.days, "day", "days");
  html += fmt::format(
      "<caption>Each door's launches, launches a day and players, callers who "
      "played it; {}</caption>\n",
      page.earlierKnown ? "the change is against the " + days + " before"
                        : "the history is too short to set them against the " + days + " before");
  if (page.earlierKnown) {
    html += headerRow({{"Door", false},
                       {"Launches", true},
                       {"Change", true},
                       {"Per day", true},
                       {"Players", true}});
  } else {
    html += headerRow({{"Door", false}, {"Launches", true}, {"Per day", true}, {"Players", true}});
  }
  html += "<tbody>\n";
  long long launches = 0;
  long long earlier = 0;
  for (const PageWindowDoor& door : page.windowDoors) {
    html += windowDoorRow(htmlOfName(door.name), door.launches, door.earlierLaunches, door.players,
                          page, true);
    launches += door.launches;
    earlier += door.earlierLaunches;
  }
  html += "</tbody>\n<tfoot>\n" +
          windowDoorRow(kAllDoors, launches, earlier, page.players, page, false);
  return html + "</tfoot>\n</table></div>\n";
}

std::string windowDoorsSection(const WebPage& page) {
  std::string html = fmt::format("<section>\n<h2 id=\"played\">Doors played, the last {}</h2>\n",
                                 plural(page.days, "day", "days"));
  if (!page.journal) return html + "<p class=\"note\">" + kNoHistory + "</p>\n</section>\n";
  if (page.windowDoors.empty()) {
    return html + "<p class=\"note\">No launch in these days.</p>\n</section>\n";
  }
  return html + windowDoorsTable(page) + "</section>\n";
}

// "Thu", the day of the week of "2026-12-24"; "" for a text that is no
// day of the calendar.
std::string weekdayOf(const std::string& date) {
  static constexpr std::array<const char*, kDaysPerWeek> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                                      "Thu", "Fri", "Sat"};
  if (!isCalendarDay(date)) return "";
  const std::chrono::year_month_day day{
      std::chrono::year{std::stoi(date.substr(0, kYearLength))},
      std::chrono::month{static_cast<unsigned>(std::stoi(date.substr(kMonthStart, 2)))},
      std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(kDayStart, 2)))}};
  return kWeekdays[std::chrono::weekday{std::chrono::sys_days{day}}.c_encoding()];
}

// The chart of the window's days: a bar for each, the latest first, its
// day and its count written beside it in the page's text, which needs no
// pointer to be read and keeps the reader's text size at any width.
std::string dailyChart(const WebPage& page) {
  long long largest = 0;
  long long total = 0;
  for (const PageDay& day : page.daily) {
    largest = std::max(largest, day.launches);
    total += day.launches;
  }
  const bool tall = page.daily.size() > kDaysShownWhole;
  std::string html = regionStart("Launches per day", tall ? " tall" : "");
  html += "<table class=\"days\">\n";
  html += fmt::format("<caption>{} in all, at most {} a day; the latest day first{}</caption>\n",
                      plural(total, "launch", "launches"), countText(largest),
                      tall ? ", scroll for the earlier days" : "");
  html += headerRow({{"Day", false}, {"Launches", true}});
  html += "<tbody>\n";
  for (auto day = page.daily.rbegin(); day != page.daily.rend(); ++day) {
    const std::string weekday = weekdayOf(day->date);
    html +=
        fmt::format("<tr><th scope=\"row\" class=\"d\">{}{}</th><td class=\"n\">{}{}</td></tr>\n",
                    weekday.empty() ? "" : weekday + " ", htmlEscaped(day->date),
                    countText(day->launches), barElement(day->launches, largest));
  }
  return html + "</tbody>\n</table></div>\n";
}

std::string dailySection(const WebPage& page) {
  std::string html = fmt::format("<section>\n<h2 id=\"daily\">Launches per day, the last {}</h2>\n",
                                 plural(page.days, "day", "days"));
  if (!page.journal) return html + "<p class=\"note\">" + kNoHistory + "</p>\n</section>\n";
  if (page.daily.empty()) return html + "</section>\n";
  return html + dailyChart(page) + "</section>\n";
}

// A time in its cell, "-" when nobody knows it. The number and the unit
// of each part stay together, and a narrow column puts the parts on lines
// of their own: "25 h" over "01 min". `bar` follows the time.
std::string timeCell(std::optional<long long> seconds, const std::string& bar = "") {
  if (!seconds) return std::string("<td class=\"n t\">") + kUnknown + bar + "</td>";
  const std::string text = durationText(*seconds);
  std::string html = "<td class=\"n t\">";
  std::size_t start = 0;
  int spaces = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && (text[at] != ' ' || ++spaces % 2 != 0)) continue;
    if (start > 0) html += ' ';
    html += "<span class=\"d\">" + text.substr(start, at - start) + "</span>";
    start = at + 1;
  }
  return html + bar + "</td>";
}

// The play's caller, in a column of its own on a page that names callers.
std::string callerCell(const WebPage& page, const PagePlay& play) {
  return page.names ? "<td>" + htmlOfName(play.caller) + "</td>" : "";
}

std::string playsFromJournal(const WebPage& page) {
  std::string html = regionStart("Recent plays") + "<table>\n";
  html += fmt::format("<caption>The latest {}, the newest first</caption>\n",
                      plural(static_cast<long long>(page.plays.size()), "launch", "launches"));
  if (page.names) {
    html +=
        headerRow({{"When", false}, {"Door", false}, {"Caller", false}, {"Time in door", true}});
  } else {
    html += headerRow({{"When", false}, {"Door", false}, {"Time in door", true}});
  }
  html += "<tbody>\n";
  for (const PagePlay& play : page.plays) {
    html +=
        fmt::format("<tr><td>{}</td><th scope=\"row\">{}</th>{}{}</tr>\n", timeElement(play.time),
                    htmlOfName(play.name), callerCell(page, play), timeCell(play.seconds));
  }
  return html + "</tbody>\n</table></div>\n";
}

std::string playsFromStatistics(const WebPage& page) {
  std::string html = std::string("<p class=\"note\">") + kNoHistory +
                     " Here is each door's last launch.</p>\n" + regionStart("Recent plays") +
                     "<table>\n";
  html += "<caption>Each door's last launch, the latest first</caption>\n";
  if (page.names) {
    html += headerRow({{"Day", false}, {"Door", false}, {"Caller", false}});
  } else {
    html += headerRow({{"Day", false}, {"Door", false}});
  }
  html += "<tbody>\n";
  for (const PagePlay& play : page.plays) {
    html += fmt::format("<tr><td class=\"d\">{}</td><th scope=\"row\">{}</th>{}</tr>\n",
                        htmlEscaped(play.time), htmlOfName(play.name), callerCell(page, play));
  }
  return html + "</tbody>\n</table></div>\n";
}

std::string playsSection(const WebPage& page) {
  std::string html = "<section>\n<h2 id=\"plays\">Recent plays</h2>\n";
  if (page.plays.empty()) {
    return html + "<p class=\"note\">No launch yet.</p>\n</section>\n";
  }
  return html + (page.journal ? playsFromJournal(page) : playsFromStatistics(page)) +
         "</section>\n";
}

std::string callersSection(const WebPage& page) {
  // A page without names has no callers to show; its doors count players.
  if (!page.names) return "";
  std::string html = fmt::format("<section>\n<h2 id=\"callers\">Top callers, the last {}</h2>\n",
                                 plural(page.days, "day", "days"));
  if (!page.journal) return html + "<p class=\"note\">" + kNoHistory + "</p>\n</section>\n";
  if (page.callers.empty()) {
    return html + "<p class=\"note\">No launch in these days.</p>\n</section>\n";
  }
  const std::size_t shown = std::min(page.callers.size(), kPageCallersShown);
  long long largest = 0;
  for (const PageCaller& caller : page.callers) largest = std::max(largest, caller.launches);
  html += regionStart("Top callers") + "<table>\n";
  html += fmt::format("<caption>The {} with the most launches</caption>\n",
                      plural(static_cast<long long>(shown), "caller", "callers"));
  html += headerRow({{"Caller", false}, {"Launches", true}, {"Time in doors", true}});
  html += "<tbody>\n";
  for (std::size_t k = 0; k < shown; ++k) {
    const PageCaller& caller = page.callers[k];
    html += fmt::format("<tr><th scope=\"row\">{}</th><td class=\"n\">{}{}</td>{}</tr>\n",
                        htmlOfName(caller.name), caller.launches,
                        barElement(caller.launches, largest), timeCell(caller.seconds));
  }
  return html + "</tbody>\n</table></div>\n</section>\n";
}

// The time of a play, over the plays whose end is known.
long long secondsPerPlay(const PageDoorTime& door) {
  if (door.launchesEnded <= 0) return 0;
  return (door.secondsTotal + door.launchesEnded / 2) / door.launchesEnded;
}

std::string doorTimeRow(const std::string& name, const PageDoorTime& door, const std::string& bar) {
  return fmt::format("<tr><th scope=\"row\">{}</th>{}{}{}<td class=\"n\">{}</td></tr>\n", name,
                     timeCell(door.secondsTotal, bar), timeCell(secondsPerPlay(door)),
                     timeCell(door.secondsLongest), door.launches);
}

std::string timeSection(const WebPage& page) {
  std::string html = fmt::format("<section>\n<h2 id=\"time\">Time in door, the last {}</h2>\n",
                                 plural(page.days, "day", "days"));
  if (!page.journal) return html + "<p class=\"note\">" + kNoHistory + "</p>\n</section>\n";
  if (page.doorTimes.empty()) {
    return html + "<p class=\"note\">No time in doors is known for these days.</p>\n</section>\n";
  }
  PageDoorTime all{0, kAllDoors, 0, 0, 0, 0};
  for (const PageDoorTime& door : page.doorTimes) {
    all.launches += door.launches;
    all.launchesEnded += door.launchesEnded;
    all.secondsTotal += door.secondsTotal;
    all.secondsLongest = std::max(all.secondsLongest, door.secondsLongest);
  }
  long long largest = 0;
  for (const PageDoorTime& door : page.doorTimes) largest = std::max(largest, door.secondsTotal);
  html += regionStart("Time in door") + "<table>\n";
  html +=
      "<caption>Doors by the time callers spent in them; per play over the plays whose time "
      "is known</caption>\n";
  html += headerRow(
      {{"Door", false}, {"In all", true}, {"Per play", true}, {"Longest", true}, {"Plays", true}});
  html += "<tbody>\n";
  for (const PageDoorTime& door : page.doorTimes) {
    html += doorTimeRow(htmlOfName(door.name), door, barElement(door.secondsTotal, largest));
  }
  html += "</tbody>\n<tfoot>\n" + doorTimeRow(all.name, all, "") + "</tfoot>\n";
  return html + "</table></div>\n</section>\n";
}

std::string periodText(const WebPage& page) {
  std::string text = "Door counts since they were last reset";
  if (page.lastReset) text += ", on " + timeElement(*page.lastReset);
  text += ".";
  if (page.journal) {
    text += fmt::format(" Plays and callers from {} to {}.", dayElement(page.windowStart),
                        dayElement(page.windowEnd));
    // Days before the history began count nothing, which is no quiet time.
    if (!page.journalBegins.empty() && page.journalBegins > page.windowStart) {
      text += fmt::format(" The history begins on {}.", dayElement(page.journalBegins));
    }
  }
  return text;
}

std::string footerText(const WebPage& page) {
  std::string html = "<footer class=\"note\">\n";
  html += "<p>Made " + timeElement(page.madeAt) + " by zalto web.</p>\n";
  if (page.unreadJournalLines > 0) {
    html += fmt::format("<p>{} of the history could not be read and are left out.</p>\n",
                        plural(static_cast<long long>(page.unreadJournalLines), "line", "lines"));
  }
  return html + "</footer>\n";
}

}  // namespace

std::string durationText(long long seconds) {
  seconds = std::max(0LL, seconds);
  if (seconds >= kSecondsPerHour) {
    return fmt::format("{} h {:02} min", seconds / kSecondsPerHour,
                       seconds % kSecondsPerHour / kSecondsPerMinute);
  }
  if (seconds >= kSecondsPerMinute) {
    return fmt::format("{} min {:02} s", seconds / kSecondsPerMinute, seconds % kSecondsPerMinute);
  }
  return fmt::format("{} s", seconds);
}

std::string pagePolicy() {
  return "default-src 'none'; style-src 'sha256-" + sha256Base64(styleText()) + "'";
}

std::string webPageHtml(const WebPage& page) {
  const std::string title = htmlEscaped(page.title);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + pagePolicy() + "\">\n";
  html += "<title>" + title + "</title>\n<style>" + styleText() + "</style>\n</head>\n<body>\n";
  html += "<header>\n<h1>" + title + "</h1>\n<p class=\"note\">" + periodText(page) +
          "</p>\n</header>\n<main>\n";
  html += doorsSection(page) + windowDoorsSection(page) + dailySection(page) + playsSection(page) +
          callersSection(page) + timeSection(page);
  html += "</main>\n" + footerText(page) + "</body>\n</html>\n";
  return html;
}
