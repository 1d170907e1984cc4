/*
 * Builds the report's door rows from the stored statistics, from the journal's history or from
 * both, then filters, sorts and shortens them. Journal texts and dates are first turned into the
 * stored form, code page 437 and month-day-year, so that rows of either source compare alike. The
 * builders give the rows in ascending door order, which the stable sort later relies on for ties.
 * The filters and arrangers take their list by value and return it changed, so they can be
 * chained.
 */
#include "tool/report/rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "common/cp437.h"
#include "common/textconv.h"
#include "tool/base/storedvalues.h"

namespace {

// The length of the date a journal time begins with, "2026-12-24".
constexpr std::size_t kDateLength = 10;

// The date as a number that sorts as the dates do; -1 for no date.
long dateKey(const Text& date) {
  const std::optional<std::string> iso = isoDateOf(date);
  if (!iso) return -1;
  // Joins year, month and day without the dashes: "1995-03-30" gives 19950330.
  return std::stol(iso->substr(0, 4) + iso->substr(5, 2) + iso->substr(8, 2));
}

// A door with a count of zero ranks as having no date, whatever date its record holds.
long launchDateKey(const ReportRow& row) { return neverLaunched(row) ? -1 : dateKey(row.lastDate); }

// The journal's UTF-8 as code page 437, the byte of each character the
// journal's conversion made of one; any other character as "?".
Text cp437Of(const std::string& utf8) {
  // Made once; 00h and the blank are both a blank, which stays the blank.
  static const std::map<std::string, char> bytes = [] {
    std::map<std::string, char> made;
    for (int byte = 0; byte <= 0xFF; ++byte) {
      // The bytes go upwards, so of two that convert to the same text the later one stays: 20h
      // replaces 00h.
      made[utf8FromCp437(std::string(1, static_cast<char>(byte)))] = static_cast<char>(byte);
    }
    return made;
  }();
  Text text;
  for (std::size_t k = 0; k < utf8.size();) {
    // One character is its first byte and the continuation bytes (10xxxxxx) after it, so C3 A9 is
    // looked up as one two-byte key. Starting at 1 makes the loop advance on malformed text too.
    std::size_t length = 1;
    while (k + length < utf8.size() &&
           (static_cast<unsigned char>(utf8[k + length]) & 0xC0) == 0x80) {
      ++length;
    }
    const auto found = bytes.find(utf8.substr(k, length));
    text.push_back(found == bytes.end() ? '?' : found->second);
    k += length;
  }
  return text;
}

// "12-24-2026" of "2026-12-24T16:07:35+01:00", as the statistics store a date.
Text storedDateOf(const std::string& time) {
  // A text too short to hold a date gives an empty one; without this test substr could throw.
  if (time.size() < kDateLength) return "";
  return time.substr(5, 2) + "-" + time.substr(8, 2) + "-" + time.substr(0, 4);
}

void addJournalFigures(ReportRow& row, const History& history) {
  // A door the history does not know gets unknown times but a known number of callers, 0.
  const DoorHistory* door = doorHistoryOf(history, row.door);
  row.secondsTotal = door ? door->secondsTotal : std::nullopt;
  row.secondsLongest = door ? door->secondsLongest : std::nullopt;
  row.callers = door ? door->callers : 0;
}

// Launches and dates put the greatest first, doors and names the smallest. Equal rows give false
// both ways, as a sort's comparison must, and with dates the key -1 puts doors without one last.
bool comesFirst(const ReportRow& a, const ReportRow& b, ReportOrder order) {
  switch (order) {
    case ReportOrder::door:
      return a.door < b.door;
    case ReportOrder::launches:
      return a.launches > b.launches;
    case ReportOrder::name:
      return upperCased(a.name) < upperCased(b.name);
    case ReportOrder::date:
      return launchDateKey(a) > launchDateKey(b);
  }
  return false;
}

}  // namespace

std::vector<ReportRow> reportRowsOf(const StoredStatistics& stored) {
  std::vector<ReportRow> rows;
  // A record's index is its door number, and index 0 is passed over as no door.
  for (std::size_t k = 1; k < stored.size(); ++k) {
    const StoredRecord& record = stored[k];
    ReportRow row;
    row.door = static_cast<int>(k);
    row.name = record.storedName;
    row.launches = record.useCount;
    row.lastCaller = record.lastUser;
    row.lastDate = record.lastDate;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ReportRow> withJournalFigures(std::vector<ReportRow> rows, const History& history) {
  for (ReportRow& row : rows) addJournalFigures(row, history);
  return rows;
}

std::vector<ReportRow> journalRowsOf(const StoredStatistics& stored, const History& history) {
  // Keyed by door number, so that stored and journal doors merge into one row each and come out in
  // door order.
  std::map<int, ReportRow> rows;
  for (std::size_t k = 1; k < stored.size(); ++k) {
    ReportRow& row = rows[static_cast<int>(k)];
    row.door = static_cast<int>(k);
    row.name = stored[k].storedName;
  }
  for (const DoorHistory& door : history.doors) {
    ReportRow& row = rows[door.door];
    // A door still 0 means the lookup has just made this row, as no stored record has that number.
    // Only then does the name come from the journal; otherwise the stored name stays.
    if (row.door == 0) {
      row.door = door.door;
      row.name = cp437Of(door.name);
    }
    row.launches = static_cast<float>(door.launches);
    row.lastCaller = cp437Of(door.lastCaller);
    row.lastDate = storedDateOf(door.lastTime);
  }
  std::vector<ReportRow> ordered;
  ordered.reserve(rows.size());
  for (auto& entry : rows) {
    addJournalFigures(entry.second, history);
    ordered.push_back(std::move(entry.second));
  }
  return ordered;
}

bool neverLaunched(const ReportRow& row) { return row.launches == 0; }

std::vector<ReportRow> withoutDoors(std::vector<ReportRow> rows, const std::vector<int>& doors) {
  std::erase_if(rows, [&doors](const ReportRow& row) {
    return std::find(doors.begin(), doors.end(), row.door) != doors.end();
  });
  return rows;
}

std::vector<ReportRow> rowsOfDoor(std::vector<ReportRow> rows, int door) {
  std::erase_if(rows, [door](const ReportRow& row) { return row.door != door; });
  return rows;
}

std::vector<ReportRow> playedRows(std::vector<ReportRow> rows) {
  std::erase_if(rows, neverLaunched);
  return rows;
}

double launchesOf(const std::vector<ReportRow>& rows) {
  double launches = 0;
  for (const ReportRow& row : rows) launches += row.launches;
  return launches;
}

std::vector<ReportRow> arrangedRows(std::vector<ReportRow> rows, ReportOrder order,
                                    std::optional<std::size_t> top) {
  // The rows come in door order, so a stable sort leaves ties in it.
  std::stable_sort(rows.begin(), rows.end(), [order](const ReportRow& a, const ReportRow& b) {
    return comesFirst(a, b, order);
  });
  // Cut only after sorting, so that the rows kept are the first in the chosen order. A `top` of 0
  // leaves none, and one beyond the number of rows leaves them all.
  if (top && *top < rows.size()) rows.resize(*top);
  return rows;
}

// Only name and date sort here; any other order leaves the callers as they came, and ties keep
// that order too.
std::vector<CallerHistory> arrangedCallers(std::vector<CallerHistory> callers, ReportOrder order,
                                           std::optional<std::size_t> top) {
  // The history lists them by launches, ties by name.
  if (order == ReportOrder::name) {
    std::stable_sort(callers.begin(), callers.end(),
                     [](const CallerHistory& a, const CallerHistory& b) {
                       return upperCased(a.caller) < upperCased(b.caller);
                     });
  } else if (order == ReportOrder::date) {
    std::stable_sort(
        callers.begin(), callers.end(),
        [](const CallerHistory& a, const CallerHistory& b) { return a.lastTime > b.lastTime; });
  }
  if (top && *top < callers.size()) callers.resize(*top);
  return callers;
}

std::vector<DayHistory> arrangedDays(std::vector<DayHistory> days, ReportOrder order,
                                     std::optional<std::size_t> top) {
  if (order == ReportOrder::launches) {
    std::stable_sort(days.begin(), days.end(), [](const DayHistory& a, const DayHistory& b) {
      return a.launches > b.launches;
    });
  } else if (order == ReportOrder::date) {
    // This turns the list round without comparing dates, so the newest day comes first only if the
    // days arrive oldest first.
    std::reverse(days.begin(), days.end());
  }
  if (top && *top < days.size()) days.resize(*top);
  return days;
}
