#include "tool/bulletin/bulletin.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "common/cp437.h"
#include "tool/base/displaycodes.h"
#include "tool/report/formats.h"

namespace {

constexpr const char* kTitle = "Door statistics";
constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kWidth = 79;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kBarWidth = 40;
constexpr char kCodeMark = '@';
constexpr char kUnprintable = '?';
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
// Code page 437's horizontal line and full block; ASCII for plain.
constexpr char kRule = '\xC4';
constexpr char kBlock = '\xDB';
constexpr char kPlainRule = '-';
constexpr char kPlainBlock = '#';
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// What a piece of a line is, which gives its colours.
enum class Role { text, title, heading, rule, columns, name, figure, bar };

// The colours of each role: the host's display code, background and
// foreground as the DOS screen numbers them, and the same as ANSI SGR.
struct RoleColours {
  Role role;
  const char* code;
  const char* sgr;
};

constexpr std::array<RoleColours, 8> kColours = {{
    {Role::text, "@07@", "\x1B[0m"},           // grey on black
    {Role::title, "@1F@", "\x1B[0;1;37;44m"},  // white on blue
    {Role::heading, "@0E@", "\x1B[0;1;33m"},   // yellow
    {Role::rule, "@03@", "\x1B[0;36m"},        // cyan
    {Role::columns, "@0B@", "\x1B[0;1;36m"},   // light cyan
    {Role::name, "@0A@", "\x1B[0;1;32m"},      // light green
    {Role::figure, "@0F@", "\x1B[0;1;37m"},    // white
    {Role::bar, "@0C@", "\x1B[0;1;31m"},       // light red
}};

const RoleColours& coloursOf(Role role) {
  return *std::find_if(kColours.begin(), kColours.end(),
                       [role](const RoleColours& colours) { return colours.role == role; });
}

// The bulletin as it is made: its bytes and the colours in force, which
// a piece sets only when they change.
struct Writing {
  BulletinFormat format = BulletinFormat::ansi;
  std::string bytes;
  std::optional<Role> inForce;
};

void put(Writing& writing, Role role, const std::string& text) {
  if (writing.format != BulletinFormat::plain && writing.inForce != role) {
    const RoleColours& colours = coloursOf(role);
    writing.bytes += writing.format == BulletinFormat::ansi ? colours.sgr : colours.code;
    writing.inForce = role;
  }
  writing.bytes += text;
}

// Every line ends in the plain colours, so that no colour runs on past a
// line as the host's screen scrolls, and a host that shows a part of the
// bulletin leaves the caller's screen as it found it.
void endLine(Writing& writing) {
  if (writing.inForce && *writing.inForce != Role::text) put(writing, Role::text, "");
  writing.bytes += kLineEnd;
}

// A name of the history as the bulletin's bytes, cut to `width`.
std::string shownName(const std::string& name, BulletinFormat format, std::size_t width) {
  std::string bytes = cp437FromUtf8(withoutDisplayCodes(name));
  for (char& byte : bytes) {
    if (byte == kCodeMark) byte = ' ';
    const bool ascii = byte >= kFirstPrintable && byte <= kLastPrintable;
    if (format == BulletinFormat::plain && !ascii) byte = kUnprintable;
  }
  if (bytes.size() > width) bytes.resize(width);
  return bytes;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string plural(long long count, const char* one, const char* more) {
  return fmt::format("{} {}", count, count == 1 ? one : more);
}

std::string weekdayOf(const std::string& day) {
  const int year = std::stoi(day.substr(0, 4));
  const auto month = static_cast<unsigned>(std::stoi(day.substr(5, 2)));
  const auto date = static_cast<unsigned>(std::stoi(day.substr(8, 2)));
  const std::chrono::sys_days days{std::chrono::year_month_day{
      std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{date}}};
  return kWeekdays[std::chrono::weekday{days}.c_encoding()];
}

void titleLines(Writing& writing, const History& history) {
  std::string title = kTitle;
  if (!history.days.empty()) {
    const std::string& first = history.days.front().day;
    const std::string& last = history.days.back().day;
    title += first == last ? ", " + first : ", " + first + " to " + last;
  }
  // The title's background runs across the screen where it has one.
  title = " " + title;
  put(writing, Role::title,
      writing.format == BulletinFormat::plain ? title : padded(title, kWidth));
  endLine(writing);
  endLine(writing);
  std::optional<long long> seconds;
  for (const DoorHistory& door : history.doors) {
    if (door.secondsTotal) seconds = seconds.value_or(0) + *door.secondsTotal;
  }
  std::string summary =
      fmt::format(" {} by {}", plural(history.totalLaunches, "launch", "launches"),
                  plural(static_cast<long long>(history.callers.size()), "player", "players"));
  if (seconds) summary += ", " + tableDurationText(seconds) + " in the doors";
  put(writing, Role::text, summary);
  endLine(writing);
}

void sectionHead(Writing& writing, const char* heading, std::size_t width) {
  endLine(writing);
  put(writing, Role::heading, std::string(" ") + heading);
  endLine(writing);
  const char rule = writing.format == BulletinFormat::plain ? kPlainRule : kRule;
  put(writing, Role::rule, " " + std::string(width - 1, rule));
  endLine(writing);
}

// "  #  Door ... Launches  Players  Time in door", and a row of figures
// under it: the table of the top doors and that of the top players.
constexpr const char* kRowLayout = "{:>3}  {:<30}  {:>8}  {:>7}  {:>14}";
constexpr std::size_t kRowWidth = 3 + 2 + kNameWidth + 2 + 8 + 2 + 7 + 2 + 14;

struct TableRow {
  std::size_t rank = 0;
  std::string name;  // UTF-8
  long long launches = 0;
  long long second = 0;  // players of a door, doors of a player
  std::optional<long long> seconds;
};

void tableLines(Writing& writing, const char* heading, const char* nameHead, const char* secondHead,
                const std::vector<TableRow>& rows) {
  sectionHead(writing, heading, kRowWidth);
  put(writing, Role::columns,
      fmt::format(fmt::runtime(kRowLayout), "#", nameHead, "Launches", secondHead, "Time in door"));
  endLine(writing);
  for (const TableRow& row : rows) {
    put(writing, Role::figure, fmt::format("{:>3}  ", row.rank));
    put(writing, Role::name, padded(shownName(row.name, writing.format, kNameWidth), kNameWidth));
    put(writing, Role::figure,
        fmt::format("  {:>8}  {:>7}  {:>14}", row.launches, row.second,
                    tableDurationText(row.seconds)));
    endLine(writing);
  }
}

// Most launches first, ties in door order, as report --sort launches
// orders them.
std::vector<TableRow> topDoors(const History& history, std::size_t top) {
  std::vector<DoorHistory> doors = history.doors;
  std::stable_sort(doors.begin(), doors.end(), [](const DoorHistory& a, const DoorHistory& b) {
    return a.launches > b.launches;
  });
  std::vector<TableRow> rows;
  for (const DoorHistory& door : doors) {
    if (rows.size() == top) break;
    rows.push_back(
        TableRow{rows.size() + 1, door.name, door.launches, door.callers, door.secondsTotal});
  }
  return rows;
}

// The history's own order of callers, most launches first.
std::vector<TableRow> topPlayers(const History& history, std::size_t top) {
  std::vector<TableRow> rows;
  for (const CallerHistory& caller : history.callers) {
    if (rows.size() == top) break;
    rows.push_back(TableRow{rows.size() + 1, caller.caller, caller.launches, caller.doors,
                            caller.secondsTotal});
  }
  return rows;
}

// The bar of a day against the busiest day shown: none for no launch, at
// least one block for any.
std::size_t barLength(long long launches, long long most) {
  if (launches <= 0 || most <= 0) return 0;
  const long long length = (launches * static_cast<long long>(kBarWidth) + most / 2) / most;
  return static_cast<std::size_t>(std::max(1LL, length));
}

void dayLines(Writing& writing, const History& history) {
  const std::size_t shown = std::min(history.days.size(), kBulletinDaysShown);
  const auto first = history.days.end() - static_cast<std::ptrdiff_t>(shown);
  const std::vector<DayHistory> days(first, history.days.end());
  const std::size_t width = 2 + 14 + 2 + kBarWidth + 2 + 8;
  sectionHead(writing, "Launches per day", width);
  put(writing, Role::columns, fmt::format("  {:<14}  {:<40}  {:>8}", "Day", "", "Launches"));
  endLine(writing);
  long long most = 0;
  for (const DayHistory& day : days) most = std::max(most, day.launches);
  const char block = writing.format == BulletinFormat::plain ? kPlainBlock : kBlock;
  for (const DayHistory& day : days) {
    put(writing, Role::figure, fmt::format("  {} {}  ", weekdayOf(day.day), day.day));
    put(writing, Role::bar, padded(std::string(barLength(day.launches, most), block), kBarWidth));
    put(writing, Role::figure, fmt::format("  {:>8}", day.launches));
    endLine(writing);
  }
}

}  // namespace

std::string bulletinBytes(const History& history, const BulletinRequest& request) {
  Writing writing;
  writing.format = request.format;
  titleLines(writing, history);
  if (history.totalLaunches == 0) {
    endLine(writing);
    put(writing, Role::text, " No door was launched in these days.");
    endLine(writing);
  } else {
    tableLines(writing, "Top doors", "Door", "Players", topDoors(history, request.top));
    tableLines(writing, "Top players", "Player", "Doors", topPlayers(history, request.top));
    dayLines(writing, history);
  }
  return writing.bytes;
}
